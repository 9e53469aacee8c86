/*
 * Checks, filters and measures UTF-8 by decoding one sequence at a time with utf8SequenceAt; the
 * length and substring functions weigh each four-byte sequence as two UTF-16 units and everything
 * else, malformed bytes included, as one.
 */
#include "platform/foundation/Utf16.h"

#include <cstdint>
#include <cstring>

#include "platform/foundation/Text.h"

namespace platform {

namespace {

// Past the ASCII bytes from `at`, eight at a time where it can.
std::size_t skipAscii(std::string_view bytes, std::size_t at) {
    std::uint64_t word;
    // memcpy reads eight bytes with no alignment requirement; the mask tests the high bit of each
    // byte, which only non-ASCII bytes set.
    while (bytes.size() - at >= 8 && (std::memcpy(&word, bytes.data() + at, 8), (word & 0x8080808080808080ull) == 0))
        at += 8;
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
    return at;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    // Whole files go through here: ASCII is skipped eight bytes at a time.
    for (std::size_t at = 0; (at = skipAscii(bytes, at)) < bytes.size();) {
        const std::size_t length = utf8SequenceAt(bytes, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string printableUtf8(std::string_view bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(bytes, at);
        if (sequence.length == 0) {
            ++at;  // not UTF-8: this byte goes, the next is looked at afresh
            continue;
        }
        if (!isControl(sequence.codePoint)) kept.append(bytes.substr(at, sequence.length));
        at += sequence.length;
    }
    return kept;
}

size_t utf16Length(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8SequenceAt(s, i).length;
        // A four-byte sequence is a code point above U+FFFF, a surrogate pair in UTF-16: "a"
        // followed by U+1F600 counts 1 + 2 = 3.
        units += n == 4 ? 2 : 1;
        i += n ? n : 1;
    }
    return units;
}

std::string utf16Substring(std::string_view s, size_t start, size_t length) {
    size_t units = 0, begin = std::string_view::npos, i = 0;
    const size_t end = start + length;
    for (; i < s.size();) {
        size_t n = utf8SequenceAt(s, i).length;
        size_t w = n == 4 ? 2 : 1;
        if (units >= start && begin == std::string_view::npos) begin = i;
        // A character that would pass `end` stops the cut; for "a", U+1F600, "b" with start 1 and
        // length 1, the pair would reach unit 3, past end 2, so the result is empty.
        if (units + w > end) break;
        units += w;
        i += n ? n : 1;
    }
    // A start at or past the text's length in units never sets begin, and the result is empty.
    if (begin == std::string_view::npos) return {};
    return std::string(s.substr(begin, i - begin));
}

}  // namespace platform
