#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/OverlayPanel.h"

namespace platform {

// An alert in the middle of the screen: a title, a message and buttons. With a cancel button
// it has index 0 and the other buttons follow from 1; without one the others count from 0.
// The delegate is a non-owning link; an alert without one just closes.
class AlertView : public OverlayPanel {
public:
    AlertView(std::optional<std::string> title, std::optional<std::string> message,
              std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
              const std::vector<std::string>& otherButtonTitles = {});

    std::optional<std::string> message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    std::weak_ptr<AlertViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Puts the alert over the key window.
    void show();

    // The alerts on screen, in the order shown.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    void layoutSubviews() override;
    std::string className() const override { return "AlertView"; }

    static constexpr double kWidth = 270;

protected:
    void answerClicked(long index) override;
    void answerDismissed(long index) override;

private:
    std::optional<std::string> message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::shared_ptr<Label> messageLabel_;
};

}  // namespace platform
