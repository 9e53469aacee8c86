#pragma once

#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace platform {

// Readers for the values of storyboard attributes, shared by the view classes' configure().
// Each gives none when the value has another form.

// "#rrggbb", "#rrggbbaa" (the "#" optional) or [r, g, b] / [r, g, b, a] numbers 0..1.
std::optional<Color> colorFromValue(const Value& value);
// {"size": N, "bold": bool, "name": "HelveticaNeue-Bold"}, each optional over `base`; a bare
// number is a size.
std::optional<Font> fontFromValue(const Value& value, const Font& base = Font());
// [x, y, w, h].
std::optional<Rect> rectFromValue(const Value& value);
// "left", "center", "right" or 0, 1, 2.
std::optional<TextAlignment> textAlignmentFromValue(const Value& value);
// "wordWrap", "charWrap", "clip", "truncateHead", "truncateTail", "truncateMiddle" or 0..5.
std::optional<LineBreakMode> lineBreakModeFromValue(const Value& value);
// "scaleToFill", "scaleAspectFit", "scaleAspectFill", "center", "top", "bottom", "left",
// "right" or their number.
std::optional<ContentMode> contentModeFromValue(const Value& value);

}  // namespace platform
