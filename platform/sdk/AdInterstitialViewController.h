#pragma once

#include <functional>

#include "platform/ui/ViewController.h"

namespace platform {

// The full-screen advertisement as shown: a placeholder page with a close button. Closing
// dismisses it; once it has gone (however it was dismissed) `onClosed` runs.
class AdInterstitialViewController : public ViewController {
public:
    explicit AdInterstitialViewController(std::function<void()> onClosed);

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    // The page is dark up to the top edge: the clock must be drawn light to be read.
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
    std::string className() const override { return "AdInterstitialViewController"; }

    static constexpr const char* kCloseTitle = "关闭";

private:
    void close();

    std::function<void()> onClosed_;
};

}  // namespace platform
