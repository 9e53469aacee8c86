#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "common/NSStringZentri.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

// The toast: a short text in a small box shown on a host view for a while, fading in and out;
// a tap takes it away at once. What a shown toast needs is attached to its box; the host keeps
// no record of the toasts it shows, and toasts on one host are independent of each other.

// Where the box's centre goes: "top" or "center" (any case), a point, or anything else (the
// bottom).
using ToastPosition = std::variant<std::monostate, std::string, platform::Point>;
using ToastTapCallback = std::function<void()>;

// Keys of the values attached to a shown box: its display timer and its tap callback.
inline constexpr const char* kZentriToastTimerKey = "Zentri_ToastTimer_Key";
inline constexpr const char* kZentriToastViewKey = "Zentri_ToastView_Key";

inline constexpr double kToastDefaultDuration = 2.0;
inline constexpr double kToastFadeDuration = 0.2;
inline constexpr double kToastHeight = 35;
inline constexpr double kToastVerticalMargin = 50;

// Nothing for a text that is not valid; else two seconds at the bottom.
void makeToast(platform::View& host, const OptionalText& message);
// Shows the text as it is (the empty text gives an empty box).
void makeToast(platform::View& host, const OptionalText& message, double duration, const ToastPosition& position);
void makeToast(platform::View& host, const OptionalText& message, double duration, const ToastPosition& position,
               const OptionalText& title);
void makeToast(platform::View& host, const OptionalText& message, double duration, const ToastPosition& position,
               const std::shared_ptr<platform::Image>& image);
void makeToast(platform::View& host, const OptionalText& message, double duration, const ToastPosition& position,
               const OptionalText& title, const std::shared_ptr<platform::Image>& image);

void showToast(platform::View& host, const std::shared_ptr<platform::View>& toast);
void showToast(platform::View& host, const std::shared_ptr<platform::View>& toast, double duration,
               const ToastPosition& position);
// Fades the box in on top of the host; its display timer starts when the fade-in ends.
void showToast(platform::View& host, const std::shared_ptr<platform::View>& toast, double duration,
               const ToastPosition& position, ToastTapCallback tapCallback);

// Fades the box out and removes it.
void hideToast(platform::View& host, const std::shared_ptr<platform::View>& toast);
// The display timer's end: the host takes touches again and the box goes.
void toastTimerDidFinish(platform::View& host, const std::shared_ptr<platform::View>& toast);
// A tap on a box (the recogniser's view): stops its timer, runs its callback, hides it.
void handleToastTapped(platform::GestureRecognizer& recognizer);

platform::Point centerPointForPosition(const platform::View& host, const ToastPosition& position,
                                       const platform::View& toast);
// Nothing when message, title and image are all missing; the title and the image only count
// for that test.
std::shared_ptr<platform::View> viewForMessage(const OptionalText& message, const OptionalText& title,
                                               const std::shared_ptr<platform::Image>& image);
