#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/OverlayPanel.h"

namespace platform {

// A sheet of buttons at the bottom of the screen. Indices: the destructive button first (when
// there is one), then the others in order, then the cancel button last.
class ActionSheet : public OverlayPanel {
public:
    ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                const std::vector<std::string>& otherButtonTitles = {});

    std::weak_ptr<ActionSheetDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    long destructiveButtonIndex() const { return destructiveIndex_; }
    // Added buttons go before the cancel button.
    long addButtonWithTitle(const std::string& title) override;

    // Shows the sheet over the key window (the view only says where it was asked from).
    void showInView(View* view);

    // The sheets on screen, in the order shown.
    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

    void layoutSubviews() override;
    std::string className() const override { return "ActionSheet"; }

protected:
    void answerClicked(long index) override;
    void answerDismissed(long index) override;

private:
    std::weak_ptr<ActionSheetDelegate> delegate_;
    long destructiveIndex_ = -1;
};

}  // namespace platform
