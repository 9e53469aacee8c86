/*
 * Turns loosely typed Values from configuration data into colours, fonts, rects and enumerations.
 * Each converter answers nullopt on any input it does not accept rather than guessing. The
 * enumeration converters share one table-driven lookup that takes either an index or an exact
 * name.
 */
#include "platform/ui/AttributeValues.h"

#include <cctype>
#include <string>

namespace platform {

namespace {

// Reads the two characters at at and at+1, so the caller must have at least two characters there;
// colorFromValue ensures this by allowing only lengths 6 or 8. Letters are matched in either case,
// so "fF" gives 255.
std::optional<unsigned> hexByte(const std::string& s, size_t at) {
    unsigned value = 0;
    for (size_t i = at; i < at + 2; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isxdigit(c)) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
}

template <typename E, size_t N>
std::optional<E> named(const Value& value, const std::pair<const char*, E> (&names)[N]) {
    if (value.isNumber()) {
        auto index = value.integerValue();
        // A number is taken as a position in the table's declaration order, so 1 picks the second
        // entry; negative or too-large numbers give none.
        if (index >= 0 && static_cast<size_t>(index) < N) return names[index].second;
        return std::nullopt;
    }
    if (const auto* text = value.text()) {
        for (const auto& [name, e] : names) {
            // Names must match exactly, including case.
            if (*text == name) return e;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Color> colorFromValue(const Value& value) {
    if (const auto* list = value.array()) {
        // List components are taken as given, already in the 0 to 1 range, with no division by
        // 255; a three-item list gets alpha 1.
        if (list->size() < 3 || list->size() > 4) return std::nullopt;
        for (const auto& item : *list) {
            if (!item.isNumber()) return std::nullopt;
        }
        auto c = [&](size_t i) { return static_cast<float>((*list)[i].doubleValue()); };
        return Color::rgba(c(0), c(1), c(2), list->size() == 4 ? c(3) : 1.0f);
    }
    const auto* text = value.text();
    if (!text) return std::nullopt;
    // The leading '#' is optional. An empty string fails the length check below.
    std::string hex = (!text->empty() && (*text)[0] == '#') ? text->substr(1) : *text;
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha defaults to 255, so a six-digit colour is opaque. Example: "#FF8000" gives red 1,
    // green 128/255, about 0.502, and blue 0.
    unsigned parts[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        auto byte = hexByte(hex, i * 2);
        if (!byte) return std::nullopt;
        parts[i] = *byte;
    }
    auto unit = [&](size_t i) { return static_cast<float>(parts[i]) / 255.0f; };
    return Color::rgba(unit(0), unit(1), unit(2), unit(3));
}

std::optional<Font> fontFromValue(const Value& value, const Font& base) {
    // A bare number keeps the base font and changes only its size.
    if (value.isNumber()) return base.fontWithSize(value.doubleValue());
    if (!value.isMap()) return std::nullopt;
    double size = value["size"].isNumber() ? value["size"].doubleValue() : base.pointSize();
    // A named font takes only the size; any "bold" entry is ignored on this path.
    if (const auto* name = value["name"].text()) return Font::fontWithName(*name, size);
    // Bold is read only when it is given as a number; otherwise the base font's weight stays.
    bool bold = value["bold"].isNumber() ? value["bold"].boolValue() : base.isBold();
    return Font(base.familyName(), size, bold);
}

std::optional<Rect> rectFromValue(const Value& value) {
    const auto* list = value.array();
    // Exactly four numbers, in the order x, y, width, height.
    if (!list || list->size() != 4) return std::nullopt;
    for (const auto& item : *list) {
        if (!item.isNumber()) return std::nullopt;
    }
    return Rect((*list)[0].doubleValue(), (*list)[1].doubleValue(), (*list)[2].doubleValue(), (*list)[3].doubleValue());
}

std::optional<TextAlignment> textAlignmentFromValue(const Value& value) {
    static const std::pair<const char*, TextAlignment> names[] = {
        {"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}};
    return named(value, names);
}

std::optional<LineBreakMode> lineBreakModeFromValue(const Value& value) {
    static const std::pair<const char*, LineBreakMode> names[] = {{"wordWrap", LineBreakMode::WordWrap},
                                                                  {"charWrap", LineBreakMode::CharWrap},
                                                                  {"clip", LineBreakMode::Clip},
                                                                  {"truncateHead", LineBreakMode::TruncateHead},
                                                                  {"truncateTail", LineBreakMode::TruncateTail},
                                                                  {"truncateMiddle", LineBreakMode::TruncateMiddle}};
    return named(value, names);
}

std::optional<ContentMode> contentModeFromValue(const Value& value) {
    static const std::pair<const char*, ContentMode> names[] = {{"scaleToFill", ContentMode::ScaleToFill},
                                                                {"scaleAspectFit", ContentMode::ScaleAspectFit},
                                                                {"scaleAspectFill", ContentMode::ScaleAspectFill},
                                                                {"center", ContentMode::Center},
                                                                {"top", ContentMode::Top},
                                                                {"bottom", ContentMode::Bottom},
                                                                {"left", ContentMode::Left},
                                                                {"right", ContentMode::Right}};
    return named(value, names);
}

}  // namespace platform
