/*
 * Simulated text-message composer. canSendText and the outcome of send both come from StandIn
 * settings. loadView builds a toolbar with cancel and send buttons over a wrapping body label.
 * Both buttons end in finish, which reports a result to the weakly held delegate. setBody updates
 * the label too once the view exists.
 */
#include "platform/sdk/MessageComposeViewController.h"

#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ToolBar.h"

namespace platform {

namespace {
constexpr double kBarTop = 20;
constexpr double kBarHeight = 44;
constexpr double kMargin = 12;
}  // namespace

bool MessageComposeViewController::canSendText() { return StandInSettings::boolAnswer("CanSendText", true); }

void MessageComposeViewController::setBody(std::optional<std::string> body) {
    body_ = std::move(body);
    if (bodyLabel_) bodyLabel_->setText(body_);
}

void MessageComposeViewController::loadView() {
    const Rect screen = Screen::mainScreen().bounds();
    auto page = View::make(screen);
    page->setBackgroundColor(Color::whiteColor());

    auto bar = View::make<ToolBar>(Rect(0, kBarTop, screen.width(), kBarHeight), std::string("新信息"));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Turns a member function into a button action holding only a weak reference, so the buttons
    // keep nothing alive and do nothing after the controller is gone.
    auto with = [weak](void (MessageComposeViewController::*step)()) {
        return [weak, step] {
            if (auto self = std::dynamic_pointer_cast<MessageComposeViewController>(weak.lock())) (self.get()->*step)();
        };
    };
    bar->setLeftButton(kCancelTitle, with(&MessageComposeViewController::cancel));
    bar->setRightButton(kSendTitle, with(&MessageComposeViewController::send));
    page->addSubview(bar);

    // The body starts below the bar plus a margin: 20 + 44 + 12 = 76.
    const double top = kBarTop + kBarHeight + kMargin;
    // The label's height ends at mid-screen: on a 568-high screen it is 284 − 76 = 208.
    bodyLabel_ = View::make<Label>(Rect(kMargin, top, screen.width() - 2 * kMargin, screen.height() / 2 - top));
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setLineBreakMode(LineBreakMode::CharWrap);
    bodyLabel_->setFont(Font::systemFontOfSize(16));
    bodyLabel_->setText(body_);
    page->addSubview(bodyLabel_);
    setView(page);
}

void MessageComposeViewController::send() {
    // A missing body is logged as empty text.
    SdkCallLog::record("Message", "send", {body_.value_or("")});
    finish(StandInSettings::boolAnswer("SendTextFails", false) ? MessageComposeResultFailed : MessageComposeResultSent);
}

void MessageComposeViewController::cancel() { finish(MessageComposeResultCancelled); }

void MessageComposeViewController::finish(int result) {
    // Nothing here dismisses the page; that is left to whoever receives the result.
    if (auto delegate = delegate_.lock()) delegate->didFinishWithResult(*this, result);
}

}  // namespace platform
