/*
 * Reads the media type and the charset parameter out of a Content-Type value and turns a body into
 * UTF-8 by that charset. UTF-8, whether declared or assumed, is only validated; any other
 * non-empty name goes to convertToUtf8.
 */
#include "platform/net/CharsetDecoder.h"

#include <cstdint>
#include <memory>

#include "platform/foundation/Charset.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Utf16.h"

namespace platform {

namespace {

bool isUtf8(std::string_view name) { return name == "utf-8" || name == "utf8"; }

}  // namespace

// Takes everything before the first ';', trimmed and lowercased: "Text/HTML; charset=UTF-8" gives
// "text/html".
std::string CharsetDecoder::mediaType(std::string_view contentType) {
    return asciiLowercase(trimmed(contentType.substr(0, contentType.find(';'))));
}

std::optional<std::string> CharsetDecoder::charset(std::string_view contentType) {
    std::size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = contentType.substr(at + 1);
        std::size_t next = rest.find(';');
        std::string_view parameter = trimmed(rest.substr(0, next));
        std::size_t equals = parameter.find('=');
        // The first charset parameter wins; its name is compared without regard to case.
        if (equals != std::string_view::npos && asciiLowercase(trimmed(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trimmed(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return asciiLowercase(value);
        }
        // next is relative to rest, so at + 1 + next is the position of the following ';' in the
        // whole value.
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return std::nullopt;
}

std::optional<std::string> CharsetDecoder::decode(std::string_view body, std::string_view contentType) {
    const std::string name = charset(contentType).value_or("utf-8");
    // UTF-8 only needs checking, with the same stop-on-error rule as the conversion.
    if (isUtf8(name)) return isValidUtf8(body) ? std::optional<std::string>(body) : std::nullopt;
    // A declared but empty charset, as in "charset=", is refused.
    if (name.empty()) return std::nullopt;
    return convertToUtf8(body, name);
}

std::optional<std::string> CharsetDecoder::decode(std::string&& body, std::string_view contentType) {
    const std::optional<std::string> name = charset(contentType);
    if (!name || isUtf8(*name)) {
        if (!isValidUtf8(body)) return std::nullopt;
        return std::move(body);
    }
    // Other charsets go through the view overload, which parses the Content-Type again.
    return decode(std::string_view(body), contentType);
}

}  // namespace platform
