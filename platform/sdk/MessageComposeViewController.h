#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/sdk/MessageComposeViewControllerDelegate.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace platform {

// The text-message composer: a screen that shows the message body with "取消" and "发送".
// Nothing is sent anywhere: a send is recorded in SdkCallLog. Whether this device can send
// texts is the setting StandIn/CanSendText; StandIn/SendTextFails makes every send fail.
class MessageComposeViewController : public ViewController {
public:
    static bool canSendText();

    std::optional<std::string> body() const { return body_; }
    void setBody(std::optional<std::string> body);
    std::weak_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate() const { return delegate_; }
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The player's two buttons.
    void send();
    void cancel();

    void loadView() override;
    std::string className() const override { return "MessageComposeViewController"; }

    static constexpr const char* kSendTitle = "发送";
    static constexpr const char* kCancelTitle = "取消";

private:
    void finish(int result);

    std::optional<std::string> body_;
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
    std::shared_ptr<Label> bodyLabel_;
};

}  // namespace platform
