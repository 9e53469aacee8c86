#include "platform/net/CharsetDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/Charset.h"

namespace platform {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trimmed(std::string_view s) {
    const char* space = " \t";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

bool isUtf8(std::string_view name) { return name == "utf-8" || name == "utf8"; }

}  // namespace

std::string CharsetDecoder::mediaType(std::string_view contentType) {
    return lower(trimmed(contentType.substr(0, contentType.find(';'))));
}

std::optional<std::string> CharsetDecoder::charset(std::string_view contentType) {
    std::size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = contentType.substr(at + 1);
        std::size_t next = rest.find(';');
        std::string_view parameter = trimmed(rest.substr(0, next));
        std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && lower(trimmed(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trimmed(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return lower(value);
        }
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return std::nullopt;
}

std::optional<std::string> CharsetDecoder::decode(std::string_view body, std::string_view contentType) {
    std::string name = charset(contentType).value_or("utf-8");
    // UTF-8 only needs checking; the conversion does that with the same stop-on-error rule.
    if (isUtf8(name)) name = "UTF-8";
    if (name.empty()) return std::nullopt;
    return convertToUtf8(body, name);
}

std::optional<std::string> CharsetDecoder::decode(std::string&& body, std::string_view contentType) {
    const std::optional<std::string> name = charset(contentType);
    if (!name || isUtf8(*name)) {
        if (!isValidUtf8(body)) return std::nullopt;
        return std::move(body);
    }
    return decode(std::string_view(body), contentType);
}

bool CharsetDecoder::isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // no overlong forms
            if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

}  // namespace platform
