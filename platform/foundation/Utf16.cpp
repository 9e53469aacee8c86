#include "platform/foundation/Utf16.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Length in bytes of the UTF-8 sequence at `i`, or 0 when it is not a valid one.
size_t sequenceLength(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; }
    else return 0;
    if (i + n > s.size()) return 0;
    unsigned cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    // Whole files go through here: ASCII is skipped eight bytes at a time and the longer
    // sequences are checked against the well-formed byte ranges directly.
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        if (*p < 0x80) {
            std::uint64_t word;
            while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) p += 8;
            while (p < end && *p < 0x80) ++p;
            continue;
        }
        const unsigned c = *p;
        const auto left = end - p;
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !continuation(p[1])) return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3) return false;
            const unsigned c1 = p[1];
            // No overlong forms after E0, no surrogates after ED.
            bool ok = c == 0xE0 ? c1 >= 0xA0 && c1 <= 0xBF : c == 0xED ? c1 >= 0x80 && c1 <= 0x9F : continuation(p[1]);
            if (!ok || !continuation(p[2])) return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4) return false;
            const unsigned c1 = p[1];
            // No overlong forms after F0, nothing above U+10FFFF after F4.
            bool ok = c == 0xF0 ? c1 >= 0x90 && c1 <= 0xBF : c == 0xF4 ? c1 >= 0x80 && c1 <= 0x8F : continuation(p[1]);
            if (!ok || !continuation(p[2]) || !continuation(p[3])) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

size_t utf16Length(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = sequenceLength(s, i);
        units += n == 4 ? 2 : 1;
        i += n ? n : 1;
    }
    return units;
}

std::string utf16Substring(std::string_view s, size_t start, size_t length) {
    size_t units = 0, begin = std::string_view::npos, i = 0;
    const size_t end = start + length;
    for (; i < s.size();) {
        size_t n = sequenceLength(s, i);
        size_t w = n == 4 ? 2 : 1;
        if (units >= start && begin == std::string_view::npos) begin = i;
        if (units + w > end) break;
        units += w;
        i += n ? n : 1;
    }
    if (begin == std::string_view::npos) return {};
    return std::string(s.substr(begin, i - begin));
}

}  // namespace platform
