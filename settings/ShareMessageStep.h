#pragma once

#include <memory>

#include "platform/sdk/MessageComposeViewController.h"
#include "platform/ui/ViewController.h"

// The text-message target of the share panel, handled the same way by every screen that opens
// the panel: the owner's shareView:didSelectAtIndex: and the composer's result call these.
class ShareMessageStep {
public:
    // For index 3, when this device can send texts: presents a composer with the share text
    // from `owner`, reporting to `composerDelegate`. Anything else does nothing.
    static void didSelectAtIndex(platform::ViewController& owner,
                                 std::weak_ptr<platform::MessageComposeViewControllerDelegate> composerDelegate,
                                 long index);
    // Dismisses the composer and logs how it ended.
    static void didFinishWithResult(platform::MessageComposeViewController& composer, int result);
};
