#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

// What alerts and action sheets share: a title, a row of buttons answered by index, a dimmed
// cover over the key window while shown, and the list of shown panels the driver reads.
// A panel is kept alive while it is shown; make it with std::make_shared.
class OverlayPanel : public View {
public:
    OverlayPanel();

    std::optional<std::string> title() const { return title_; }
    void setTitle(std::optional<std::string> title);

    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    // The empty text for an index without a button.
    std::string buttonTitleAtIndex(long index) const;
    // -1 when there is no cancel button.
    long cancelButtonIndex() const { return cancelIndex_; }
    // Adds a button after the others; answers its index.
    virtual long addButtonWithTitle(const std::string& title);
    std::shared_ptr<Button> buttonAtIndex(long index) const;

    bool isVisible() const { return visible_; }
    // The player's tap on a button: the delegate hears clickedButtonAtIndex, then the panel
    // goes (and the delegate hears didDismissWithButtonIndex). The driver's `alert N`.
    void clickButtonAtIndex(long index);
    // Dismissal from code: the panel goes with that index, without clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(long index, bool animated);

    // The shown panels, in the order shown (the front one last).
    static std::vector<std::shared_ptr<OverlayPanel>> visiblePanels();
    // Tests: takes every shown panel away without telling any delegate.
    static void removeAllPanelsForTesting();

    std::string displayedText() const override { return title_.value_or(""); }

protected:
    // Puts the panel over the key window (or just into the shown list when there is none).
    void present();
    virtual void answerClicked(long index) = 0;
    virtual void answerDismissed(long index) = 0;
    // The box that holds the labels and buttons.
    std::shared_ptr<View> box() const { return box_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
    void insertButton(size_t position, const std::string& title);
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    static std::shared_ptr<Label> makeLabel(double fontSize, bool bold);

private:
    void rebuildButtonActions();
    void removeFromScreen();

    std::optional<std::string> title_;
    std::vector<std::string> buttonTitles_;
    std::vector<std::shared_ptr<Button>> buttons_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace platform
