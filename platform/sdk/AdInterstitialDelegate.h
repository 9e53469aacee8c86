#pragma once

#include "platform/sdk/AdRequestError.h"

namespace platform {

class AdInterstitial;

// What a full-screen advertisement reports, on the main thread.
class AdInterstitialDelegate {
public:
    virtual ~AdInterstitialDelegate() = default;
    virtual void interstitialDidReceiveAd(AdInterstitial& ad) {}
    virtual void didFailToReceiveAdWithError(AdInterstitial& ad, const AdRequestError& error) {}
    virtual void interstitialDidDismissScreen(AdInterstitial& ad) {}
};

}  // namespace platform
