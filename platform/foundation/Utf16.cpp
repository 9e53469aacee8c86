#include "Utf16.h"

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
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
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
