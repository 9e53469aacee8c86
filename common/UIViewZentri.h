#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

// Further view helpers kept with the toast and the geometry accessors for screens that want
// them: a spinning layer, text measuring and a blank placeholder.

inline constexpr const char* kRotationAnimationKey = "rotationAnimation";
inline constexpr const char* kZentriBlankViewKey = "Zentri_BlankView_Key";

// An endless turn about the z axis, one full turn (to -2 pi) every 0.5 seconds.
void startRotateAnimation(platform::View& view);
void stopRotateAnimation(platform::View& view);

// The size a text takes in the bold system font of size 14 within a width of 200.
platform::Size calculateSizeWithText(const std::string& text);
// The size a text takes within a limit, each dimension rounded up to a whole point.
platform::Size sizeForString(const std::string& text, const platform::Font& font, platform::Size constrainedToSize,
                             platform::LineBreakMode lineBreakMode);

// Covers the view with a yellow placeholder: the picture "blank_bg" in its middle and the
// message in grey below. A second call brings the one already there to the front.
void showBlankViewWithMessage(platform::View& view, const std::string& message);
void hideBlankView(platform::View& view);
