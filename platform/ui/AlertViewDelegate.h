#pragma once

namespace platform {

class AlertView;

// Hears which button of an alert the player chose.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alertView, long buttonIndex) {}
    virtual void didDismissWithButtonIndex(AlertView& alertView, long buttonIndex) {}
};

}  // namespace platform
