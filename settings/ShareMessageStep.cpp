/*
 * Handles the text-message target for every screen with a share panel. Choosing that target
 * presents a composer holding the share text. The composer's result then dismisses it and logs how
 * it ended.
 */
#include "settings/ShareMessageStep.h"

#include "platform/foundation/DebugConsole.h"
#include "platform/ui/Application.h"
#include "settings/UIShareView.h"

void ShareMessageStep::didSelectAtIndex(platform::ViewController& owner,
                                        std::weak_ptr<platform::MessageComposeViewControllerDelegate> composerDelegate,
                                        long index) {
    // Other share targets, and devices that cannot send texts, return before anything is created.
    if (index != UIShareView::kMessageTargetIndex) return;
    if (!platform::MessageComposeViewController::canSendText()) return;
    auto composer = std::make_shared<platform::MessageComposeViewController>();
    platform::Application::sharedApplication().setStatusBarStyle(platform::StatusBarStyle::Default);
    composer->setMessageComposeDelegate(std::move(composerDelegate));
    composer->setBody(shareTextWithLink());
    owner.presentViewController(composer, true);
}

void ShareMessageStep::didFinishWithResult(platform::MessageComposeViewController& composer, int result) {
    // The composer is dismissed first, for every result. Results other than the three known ones
    // are not logged.
    composer.dismissViewControllerAnimated(true);
    switch (result) {
    case platform::MessageComposeResultCancelled: platform::DebugConsole::log("发短信取消"); break;
    case platform::MessageComposeResultSent: platform::DebugConsole::log("发短信成功"); break;
    case platform::MessageComposeResultFailed: platform::DebugConsole::log("发短信失败"); break;
    default: break;
    }
}
