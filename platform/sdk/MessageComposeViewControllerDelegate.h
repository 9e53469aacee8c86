#pragma once

namespace platform {

class MessageComposeViewController;

// How the text-message composer ended, as the platform numbers it.
enum MessageComposeResult : int {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

// Hears how the composer ended; the delegate dismisses it.
class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void didFinishWithResult(MessageComposeViewController& controller, int result) = 0;
};

}  // namespace platform
