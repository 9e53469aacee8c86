#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora::fuzz {

enum class Controls { Allowed, Refused };

// The fuzz targets' own strict UTF-8 check, written apart from the code they test: no overlong
// forms, no surrogates, nothing beyond U+10FFFF; with Controls::Refused also no C0, DEL or C1
// control character.
inline bool isStrictUtf8(std::string_view text, Controls controls = Controls::Allowed) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        if (length == 0 || length > n - i) return false;
        std::uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (s[i + k] & 0x3Fu);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (controls == Controls::Refused && (code < 0x20 || (code >= 0x7F && code <= 0x9F))) return false;
        i += length;
    }
    return true;
}

}  // namespace velmora::fuzz
