#pragma once

#include <memory>
#include <string>

#include "platform/sdk/AdRequest.h"
#include "platform/ui/View.h"

namespace platform {

class ViewController;

// A banner advertisement: given its unit identifier, the screen that presents it and a
// request, it shows a small placeholder bar (nothing is fetched here). Loads are recorded in
// SdkCallLog. Storyboard class "AdBannerView"; key "adUnitID", plus View's.
class AdBannerView : public View {
public:
    explicit AdBannerView(Rect frame = {});

    const std::string& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::string id) { adUnitID_ = std::move(id); }
    std::weak_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::weak_ptr<ViewController> controller) {
        rootViewController_ = std::move(controller);
    }

    void loadRequest(const AdRequest& request);
    // Whether a request has been made and answered with the placeholder.
    bool hasAd() const { return loaded_; }

    void drawContent(cairo_t* cr) const override;
    std::string displayedText() const override { return loaded_ ? kPlaceholderText : std::string(); }
    std::string className() const override { return "AdBannerView"; }
    void configure(const Value& attributes) override;

    static constexpr const char* kPlaceholderText = "广告";

private:
    std::string adUnitID_;
    std::weak_ptr<ViewController> rootViewController_;
    bool loaded_ = false;
};

}  // namespace platform
