// A reply's Content-Type and body, any bytes (the first line is the Content-Type, the rest the
// body), turned into the reply text as the request layer does it (CharsetDecoder). The text is
// missing or valid UTF-8; a body that is valid UTF-8 in a reply that declares UTF-8, or
// nothing, comes back unchanged; a media type and a charset come back in lower case.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/CharsetDecoder.h"
#include "tests/fuzz/StrictUtf8.h"

using platform::CharsetDecoder;
using velmora::fuzz::isStrictUtf8;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool hasUpperCase(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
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
    if (text) check(isStrictUtf8(*text));
    if (!charset || *charset == "utf-8" || *charset == "utf8") check(text.has_value() == isStrictUtf8(body));
    if (text && (!charset || *charset == "utf-8" || *charset == "utf8")) check(*text == body);
    return 0;
}
