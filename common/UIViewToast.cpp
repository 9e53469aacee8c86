/*
 * Shows short message boxes over a host view: viewForMessage builds a box, and showToast centres
 * it by position, fades it in and, once it has faded in, starts a one-shot timer that hides it. A
 * tap on the box stops that timer, runs the caller's tap callback and fades the box out. The timer
 * and the callback ride on the box as associated values that handleToastTapped reads back, and the
 * timer reaches the host only through a shared holder that firing or stopping empties.
 */
#include "common/UIViewToast.h"

#include <strings.h>

#include "common/UIColorZentri.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

using platform::GestureRecognizer;
using platform::Point;
using platform::Timer;
using platform::View;

namespace {

// What the display timer holds until it fires or is stopped: the host (its target) and the
// box (its user information). The box keeps only a weak link to the timer, so a box and its
// timer never keep each other alive; the run loop owns the timer while it is scheduled.
struct ToastTargets {
    std::shared_ptr<View> host;
    std::shared_ptr<View> toast;
};

// Kept on the box; both links are weak, so holding it keeps neither the timer nor the targets
// alive.
struct ToastDisplayTimer {
    std::weak_ptr<Timer> timer;
    std::weak_ptr<ToastTargets> targets;

    void stop() const {
        if (auto t = timer.lock()) t->invalidate();
        // Emptying the holder drops the host and box references now, not when the timer would have
        // fired.
        if (auto held = targets.lock()) *held = {};
    }
};

// Case-insensitive, so "Top" and "CENTER" both match.
bool equalsIgnoringCase(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

void startDisplayTimer(View& host, const std::shared_ptr<View>& toast, double duration, ToastTapCallback tapCallback) {
    auto targets = std::make_shared<ToastTargets>(ToastTargets{host.shared_from_this(), toast});
    // One-shot; the closure owns the holder, and the box keeps only a weak link to it.
    auto timer = Timer::scheduledTimer(duration, false, [targets] {
        // Moved out and cleared before the call, so host and box are released after this one run.
        ToastTargets held = std::move(*targets);
        *targets = {};
        if (held.host) toastTimerDidFinish(*held.host, held.toast);
    });
    // The box holds the timer and the tap callback under their own keys for handleToastTapped.
    toast->setAssociatedValue(kZentriToastTimerKey, ToastDisplayTimer{timer, targets});
    toast->setAssociatedValue(kZentriToastViewKey, std::move(tapCallback));
}

}  // namespace

void makeToast(View& host, const OptionalText& message) {
    // Only this form drops invalid messages; the longer forms go straight to viewForMessage.
    if (!isValid(message)) return;
    makeToast(host, message, kToastDefaultDuration, ToastPosition{});
}

void makeToast(View& host, const OptionalText& message, double duration, const ToastPosition& position) {
    makeToast(host, message, duration, position, std::nullopt, nullptr);
}

void makeToast(View& host, const OptionalText& message, double duration, const ToastPosition& position,
               const OptionalText& title) {
    makeToast(host, message, duration, position, title, nullptr);
}

void makeToast(View& host, const OptionalText& message, double duration, const ToastPosition& position,
               const std::shared_ptr<platform::Image>& image) {
    makeToast(host, message, duration, position, std::nullopt, image);
}

void makeToast(View& host, const OptionalText& message, double duration, const ToastPosition& position,
               const OptionalText& title, const std::shared_ptr<platform::Image>& image) {
    auto toast = viewForMessage(message, title, image);
    // No message, title or image means no box, and nothing is shown.
    if (toast) showToast(host, toast, duration, position);
}

void showToast(View& host, const std::shared_ptr<View>& toast) {
    showToast(host, toast, kToastDefaultDuration, ToastPosition{});
}

void showToast(View& host, const std::shared_ptr<View>& toast, double duration, const ToastPosition& position) {
    showToast(host, toast, duration, position, ToastTapCallback{});
}

void showToast(View& host, const std::shared_ptr<View>& toast, double duration, const ToastPosition& position,
               ToastTapCallback tapCallback) {
    if (!toast) return;
    toast->setCenter(centerPointForPosition(host, position, *toast));
    toast->setAlpha(0);

    toast->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(handleToastTapped));
    toast->setUserInteractionEnabled(true);
    toast->setExclusiveTouch(true);

    host.addSubview(toast);

    // The host is kept alive until the fade-in ends, and the display time counts from then: a 3 s
    // duration shows the box for the fade time plus 3 s before it fades out.
    auto hostRef = host.shared_from_this();
    View::animate(
        kToastFadeDuration, 0, platform::AnimationOptionCurveEaseOut | platform::AnimationOptionAllowUserInteraction,
        [&] { toast->setAlpha(1.0); },
        [hostRef, toast, duration, tapCallback = std::move(tapCallback)](bool) mutable {
            startDisplayTimer(*hostRef, toast, duration, std::move(tapCallback));
        });
}

void hideToast(View& host, const std::shared_ptr<View>& toast) {
    if (!toast) return;
    // Fades from the current alpha and removes the box once it has faded.
    View::animate(
        kToastFadeDuration, 0, platform::AnimationOptionCurveEaseIn | platform::AnimationOptionBeginFromCurrentState,
        [&] { toast->setAlpha(0); }, [toast](bool) { toast->removeFromSuperview(); });
}

void toastTimerDidFinish(View& host, const std::shared_ptr<View>& toast) {
    // Turns interaction back on for the host before hiding the box.
    host.setUserInteractionEnabled(true);
    hideToast(host, toast);
}

void handleToastTapped(GestureRecognizer& recognizer) {
    View* box = recognizer.view();
    if (!box) return;
    auto toast = box->shared_from_this();

    std::any timer = toast->associatedValue(kZentriToastTimerKey);
    // Stopping first keeps the timer from hiding the box a second time.
    if (auto* display = std::any_cast<ToastDisplayTimer>(&timer)) display->stop();

    std::any callback = toast->associatedValue(kZentriToastViewKey);
    // An empty callback is skipped.
    if (auto* tap = std::any_cast<ToastTapCallback>(&callback); tap && *tap) (*tap)();

    // The box is passed as its own host; hiding works on the box alone.
    hideToast(*toast, toast);
}

Point centerPointForPosition(const View& host, const ToastPosition& position, const View& toast) {
    const double width = host.bounds().width();
    const double height = host.bounds().height();
    const double toastHeight = toast.frame().height();
    if (auto* text = std::get_if<std::string>(&position)) {
        // For a 320-by-480 host and a 60-tall box, top gives (160, 30 + margin), center (160,
        // 240), and any other text the bottom, (160, 450 - margin).
        if (equalsIgnoringCase(*text, "top")) return {width / 2, toastHeight / 2 + kToastVerticalMargin};
        if (equalsIgnoringCase(*text, "center")) return {width / 2, height / 2};
    }
    // A point is used as the centre itself.
    if (auto* point = std::get_if<Point>(&position)) return *point;
    return {width / 2, height - toastHeight / 2 - kToastVerticalMargin};
}

std::shared_ptr<View> viewForMessage(const OptionalText& message, const OptionalText& title,
                                     const std::shared_ptr<platform::Image>& image) {
    if (!message && !title && !image) return nullptr;

    // Leaves 40 points on each side of the screen's width.
    const double width = platform::Screen::mainScreen().bounds().width() - 80;
    auto toast = View::make(platform::Rect(40, 0, width, kToastHeight));
    toast->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
                               platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
    toast->setBackgroundColor(colorWithHex("fff6ef"));
    toast->layer().setBorderColor(colorWithHex("ffd79d"));
    toast->layer().setBorderWidth(1);

    if (message) {
        auto label = View::make<platform::Label>(platform::Rect(0, 0, width, kToastHeight));
        label->setText(message);
        label->setTextColor(colorWithHex("ff8f21"));
        label->setBackgroundColor(platform::Color::clearColor());
        label->setAlpha(1.0);
        label->setFont(platform::Font::systemFontOfSize(16));
        // Wraps at words with no line limit, inside the box's fixed height.
        label->setNumberOfLines(0);
        label->setLineBreakMode(platform::LineBreakMode::WordWrap);
        label->setTextAlignment(platform::TextAlignment::Center);
        toast->addSubview(label);
    }
    return toast;
}
