#pragma once

#include <memory>
#include <string>

#include "platform/sdk/AdInterstitialDelegate.h"
#include "platform/sdk/AdRequest.h"

namespace platform {

class ViewController;

// A full-screen advertisement, good for one showing. The load answers on the main queue:
// received when the setting StandIn/AdvertisementReady is true (ready, unless
// StandIn/AdvertisementExpired is true), failed otherwise. Presenting it shows a placeholder
// page with a close button; its closing is reported as dismissed.
class AdInterstitial : public std::enable_shared_from_this<AdInterstitial> {
public:
    static std::shared_ptr<AdInterstitial> create(std::string adUnitID);

    const std::string& adUnitID() const { return adUnitID_; }
    void setDelegate(std::weak_ptr<AdInterstitialDelegate> delegate) { delegate_ = std::move(delegate); }
    std::weak_ptr<AdInterstitialDelegate> delegate() const { return delegate_; }

    void loadRequest(const AdRequest& request);
    bool isReady() const { return ready_; }
    bool hasBeenUsed() const { return used_; }
    void presentFromRootViewController(const std::shared_ptr<ViewController>& root);
    // The page while it is presented, else none.
    std::shared_ptr<ViewController> presentedViewController() const { return page_.lock(); }

private:
    explicit AdInterstitial(std::string adUnitID) : adUnitID_(std::move(adUnitID)) {}
    void answerLoad(bool received, bool expired);
    void pageClosed();

    std::string adUnitID_;
    std::weak_ptr<AdInterstitialDelegate> delegate_;
    bool requested_ = false;
    bool ready_ = false;
    bool used_ = false;
    std::weak_ptr<ViewController> page_;
};

}  // namespace platform
