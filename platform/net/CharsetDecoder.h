#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Turns a reply body into UTF-8 text by the character set its Content-Type declares.
class CharsetDecoder {
public:
    // The media type of a Content-Type value, lower case, without parameters ("" when none).
    static std::string mediaType(std::string_view contentType);
    // The declared "charset" parameter, lower case, without quotes; none when undeclared.
    static std::optional<std::string> charset(std::string_view contentType);
    // The body as UTF-8: in the declared character set, UTF-8 when none is declared. None when
    // the character set is unknown, the bytes are not valid in it, or it is not UTF-8 and ICU
    // cannot be loaded.
    static std::optional<std::string> decode(std::string_view body, std::string_view contentType);
    // The same, taking the body: a UTF-8 body is checked and handed back as it is, not copied.
    static std::optional<std::string> decode(std::string&& body, std::string_view contentType);
};

}  // namespace platform
