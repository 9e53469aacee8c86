#pragma once

#include <string>
#include <string_view>

namespace platform {

// The platform's texts count UTF-16 code units; ours are UTF-8. These count and cut UTF-8
// texts in UTF-16 units without splitting a character (a cut inside a surrogate pair stops
// before the pair). Bytes that are not UTF-8 count as one unit each.
size_t utf16Length(std::string_view utf8);
std::string utf16Substring(std::string_view utf8, size_t start, size_t length);
inline std::string utf16Prefix(std::string_view utf8, size_t length) { return utf16Substring(utf8, 0, length); }
bool isValidUtf8(std::string_view bytes);
// What a text field holds of any input: the well-formed UTF-8 of `bytes` without its control
// characters. Dropped: every byte that is not part of a well-formed sequence (stray or cut
// sequences, overlong forms, surrogates, code points above U+10FFFF), and the C0 controls, NUL
// included (U+0000 to U+001F), DEL (U+007F) and the C1 controls (U+0080 to U+009F). Everything
// else stays as it is, in order.
std::string printableUtf8(std::string_view bytes);

}  // namespace platform
