// A reply's Content-Type and body, any bytes (the first line is the Content-Type, the rest the
// body), turned into the reply text as the request layer does it (CharsetDecoder). The text is
// missing or valid UTF-8; a body that is valid UTF-8 in a reply that declares UTF-8, or
// nothing, comes back unchanged; a media type and a charset come back in lower case.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/CharsetDecoder.h"

using platform::CharsetDecoder;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool hasUpperCase(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text) {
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
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view contentType = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const std::string media = CharsetDecoder::mediaType(contentType);
    check(!hasUpperCase(media) && media.find(';') == std::string::npos);
    const auto charset = CharsetDecoder::charset(contentType);
    if (charset) check(!hasUpperCase(*charset));

    const auto text = CharsetDecoder::decode(body, contentType);
    if (text) check(isUtf8(*text));
    if (!charset || *charset == "utf-8" || *charset == "utf8") check(text.has_value() == isUtf8(body));
    if (text && (!charset || *charset == "utf-8" || *charset == "utf8")) check(*text == body);
    return 0;
}
