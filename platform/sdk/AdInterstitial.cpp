/*
 * Simulated interstitial ad. loadRequest, honoured once per object, reads StandIn settings and
 * answers on the main queue, where answerLoad sets readiness and tells the weakly held delegate.
 * Presenting consumes readiness and shows a placeholder page whose close callback leads to
 * pageClosed, which reports dismissal. Objects come only from create, since shared_from_this and
 * weak_from_this need a shared owner.
 */
#include "platform/sdk/AdInterstitial.h"

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/sdk/AdInterstitialViewController.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"

namespace platform {

std::shared_ptr<AdInterstitial> AdInterstitial::create(std::string adUnitID) {
    SdkCallLog::record("Ads", "interstitialCreate", {adUnitID});
    // Plain new because the constructor is private and make_shared could not reach it.
    return std::shared_ptr<AdInterstitial>(new AdInterstitial(std::move(adUnitID)));
}

void AdInterstitial::loadRequest(const AdRequest& request) {
    SdkCallLog::record("Ads", "interstitialLoadRequest", {adUnitID_});
    if (requested_) {
        DebugConsole::log("AdInterstitial: an interstitial object loads only once");
        return;
    }
    requested_ = true;
    bool received = StandInSettings::boolAnswer("AdvertisementReady", true) && !adUnitID_.empty();
    bool expired = StandInSettings::boolAnswer("AdvertisementExpired", false);
    // The queued block holds a strong reference, so the object lives until the answer runs.
    auto self = shared_from_this();
    DispatchQueue::main().async([self, received, expired] { self->answerLoad(received, expired); });
}

void AdInterstitial::answerLoad(bool received, bool expired) {
    // An expired ad still reports received but is not ready: received true with expired true gives
    // ready_ false.
    ready_ = received && !expired;
    auto listener = delegate_.lock();
    if (!listener) return;
    if (received)
        listener->interstitialDidReceiveAd(*this);
    else
        listener->didFailToReceiveAdWithError(*this, {1, "Request Error: No ad to show."});
}

void AdInterstitial::presentFromRootViewController(const std::shared_ptr<ViewController>& root) {
    SdkCallLog::record("Ads", "interstitialPresent", {adUnitID_});
    if (!ready_ || !root) {
        DebugConsole::log("AdInterstitial: not ready to be shown");
        return;
    }
    // Clearing readiness means one load allows at most one showing.
    ready_ = false;
    used_ = true;
    std::weak_ptr<AdInterstitial> weak = weak_from_this();
    // Captured weakly: if the ad is gone when the page closes, nothing is reported.
    auto page = std::make_shared<AdInterstitialViewController>([weak] {
        if (auto self = weak.lock()) self->pageClosed();
    });
    page_ = page;
    root->presentViewController(page, true);
}

void AdInterstitial::pageClosed() {
    SdkCallLog::record("Ads", "interstitialDismissed", {adUnitID_});
    if (auto listener = delegate_.lock()) listener->interstitialDidDismissScreen(*this);
}

}  // namespace platform
