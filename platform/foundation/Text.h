#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A well-formed UTF-8 sequence: its length in bytes and the code point it encodes. A length of 0
// means no well-formed sequence starts there.
struct Utf8Sequence {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

// The UTF-8 sequence that starts at `text[at]` (`at` < text.size()). Refused (length 0): a stray
// continuation byte, a sequence cut short, overlong forms, surrogates and anything past U+10FFFF;
// the range of the second byte rules out the last three. Inline: whole files are checked with it.
inline Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {};
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    return {length, codePoint};
}

// `text` without the `blanks` at either end.
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t");

// `text` with A-Z as a-z and every other byte as it is, whatever the locale: for names of
// protocols, media types, columns and settings, never for what a person wrote.
std::string asciiLowercase(std::string_view text);

// The standard Base64 text of `bytes` (RFC 4648, with padding, no line breaks).
std::string base64Encoded(std::string_view bytes);
// The bytes of a Base64 text. Forgiving, as stored data is read back: characters outside the
// alphabet (padding, line breaks, anything else) are skipped, and the bits of a last incomplete
// byte are dropped.
std::vector<std::uint8_t> base64Decoded(std::string_view text);

}  // namespace platform
