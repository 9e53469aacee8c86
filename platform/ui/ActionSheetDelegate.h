#pragma once

namespace platform {

class ActionSheet;

// Hears which button of an action sheet the player chose.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& actionSheet, long buttonIndex) {}
    virtual void didDismissWithButtonIndex(ActionSheet& actionSheet, long buttonIndex) {}
};

}  // namespace platform
