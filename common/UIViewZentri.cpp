/*
 * Gives any view three kinds of helper: a rotation animation, text measuring, and a blank
 * placeholder. The rotation is added to the view's layer under kRotationAnimationKey, so
 * stopRotateAnimation removes it by that same key. The placeholder is stored on the host view as
 * an associated value under kZentriBlankViewKey. That stored value is how showBlankViewWithMessage
 * finds one already shown, and how hideBlankView finds the one to remove.
 */
#include "common/UIViewZentri.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using platform::Size;
using platform::View;

namespace {

constexpr double kBlankLabelHeight = 30;

// The pointer form of std::any_cast gives null when nothing or a value of another type is stored,
// so this returns nullptr instead of throwing.
std::shared_ptr<View> blankViewOf(const View& view) {
    std::any stored = view.associatedValue(kZentriBlankViewKey);
    auto* blank = std::any_cast<std::shared_ptr<View>>(&stored);
    return blank ? *blank : nullptr;
}

std::shared_ptr<View> makeBlankView(const View& view, const std::string& message) {
    const platform::Rect bounds = view.bounds();
    // The placeholder sits at the host's origin with the host's full size, and the flexible width
    // and height keep it covering the host when the host resizes.
    auto blank = View::make(platform::Rect(0, 0, bounds.width(), bounds.height()));
    blank->setBackgroundColor(platform::Color::rgba(1, 1, 0));
    blank->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);

    auto picture = View::make<platform::ImageView>(platform::Image::imageNamed("blank_bg"));
    picture->setCenter({bounds.width() / 2, bounds.height() / 2});
    blank->addSubview(picture);

    // The label spans the host's full width and starts at the picture's bottom edge.
    auto label =
        View::make<platform::Label>(platform::Rect(0, picture->frame().maxY(), bounds.width(), kBlankLabelHeight));
    label->setText(message);
    label->setTextColor(platform::Color::grayColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    blank->addSubview(label);
    return blank;
}

}  // namespace

void startRotateAnimation(View& view) {
    platform::LayerAnimation rotation;
    rotation.keyPath = "transform.rotation.z";
    rotation.toValue = -2 * std::numbers::pi;
    rotation.duration = 0.5;
    rotation.cumulative = true;
    rotation.repeatCount = std::pow(2.0, 31);
    rotation.beginTime = platform::RunLoop::main().now();
    view.layer().addAnimation(rotation, kRotationAnimationKey);
}

void stopRotateAnimation(View& view) { view.layer().removeAnimationForKey(kRotationAnimationKey); }

Size calculateSizeWithText(const std::string& text) {
    return platform::TextLayout::measure(text, platform::Font::boldSystemFontOfSize(14), 200);
}

Size sizeForString(const std::string& text, const platform::Font& font, Size constrainedToSize,
                   platform::LineBreakMode lineBreakMode) {
    platform::TextLayout::Options options;
    options.width = constrainedToSize.width;
    options.height = constrainedToSize.height;
    options.lineBreakMode = lineBreakMode;
    Size measured = platform::TextLayout::measure(text, font, options);
    // Each dimension is rounded up separately, so a measured 37.2 by 16.7 comes back as 38 by 17.
    return {std::ceil(measured.width), std::ceil(measured.height)};
}

void showBlankViewWithMessage(View& view, const std::string& message) {
    // The reused placeholder keeps the message it was built with; the new message is not applied.
    if (auto existing = blankViewOf(view)) {
        view.bringSubviewToFront(existing.get());
        return;
    }
    auto blank = makeBlankView(view, message);
    view.addSubview(blank);
    // Storing it here is what lets a later show reuse it and a later hide find it.
    view.setAssociatedValue(kZentriBlankViewKey, blank);
}

void hideBlankView(View& view) {
    if (auto blank = blankViewOf(view)) blank->removeFromSuperview();
    // The key is cleared even when nothing was shown, so the next show always builds a fresh
    // placeholder.
    view.setAssociatedValue(kZentriBlankViewKey, std::any{});
}
