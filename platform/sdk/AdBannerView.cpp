/*
 * Banner view that logs each loadRequest and counts as loaded whenever an ad unit identifier is
 * set. When loaded, it draws the placeholder text centred in a light grey bar. configure reads the
 * identifier from storyboard attributes after View handles its own keys.
 */
#include "platform/sdk/AdBannerView.h"

#include "platform/sdk/SdkCallLog.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"

namespace platform {

AdBannerView::AdBannerView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white(0.92f));
    setClipsToBounds(true);
}

void AdBannerView::loadRequest(const AdRequest& request) {
    SdkCallLog::record("Ads", "bannerLoadRequest",
                       {adUnitID_, rootViewController_.lock() ? "rootViewController" : "noRootViewController"});
    // The request itself is not consulted. An empty identifier clears loaded_ even after an
    // earlier successful load.
    loaded_ = !adUnitID_.empty();
    setNeedsDisplay();
}

void AdBannerView::drawContent(cairo_t* cr) const {
    if (!loaded_) return;
    Font font = Font::systemFontOfSize(12);
    TextLayout::Options options;
    options.width = bounds().width();
    options.alignment = TextAlignment::Center;
    // Centres one line vertically: a 50-high bar with a 14-high line gives a top of 18.
    double top = (bounds().height() - font.lineHeight()) / 2;
    TextLayout::draw(cr, kPlaceholderText, font, Color::white(0.45f), Rect(0, top, bounds().width(), font.lineHeight()),
                     options);
}

void AdBannerView::configure(const Value& attributes) {
    View::configure(attributes);
    if (auto id = attributes["adUnitID"].stringValue()) adUnitID_ = *id;
}

}  // namespace platform
