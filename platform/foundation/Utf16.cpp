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
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else
        return 0;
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

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Past the ASCII bytes at `p`, eight at a time where it can.
const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
    std::uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) p += 8;
    while (p < end && *p < 0x80) ++p;
    return p;
}

// Length of the well-formed multi-byte sequence at `p` (`left` bytes remain), or 0. The
// second byte's range rules out overlong forms (after E0, F0), surrogates (after ED) and
// code points above U+10FFFF (after F4).
std::ptrdiff_t multiByteLength(const unsigned char* p, std::ptrdiff_t left) {
    const unsigned c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return left >= 3 && p[1] >= low && p[1] <= high && isContinuation(p[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && p[1] >= low && p[1] <= high && isContinuation(p[2]) && isContinuation(p[3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    // Whole files go through here: ASCII is skipped eight bytes at a time and the longer
    // sequences are checked against the well-formed byte ranges directly.
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    while ((p = skipAscii(p, end)) < end) {
        const std::ptrdiff_t length = multiByteLength(p, end - p);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::string printableUtf8(std::string_view bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            if (*p >= 0x20 && *p != 0x7F) kept.push_back(static_cast<char>(*p));
            ++p;
            continue;
        }
        const std::ptrdiff_t length = multiByteLength(p, end - p);
        if (length == 0) {
            ++p;  // not UTF-8: this byte goes, the next is looked at afresh
            continue;
        }
        const bool c1Control = p[0] == 0xC2 && p[1] <= 0x9F;
        if (!c1Control) kept.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        p += length;
    }
    return kept;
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
