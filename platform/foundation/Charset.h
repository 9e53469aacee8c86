#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `bytes` in the character set named `charset` (a name ICU knows: "GBK", "UTF-8", "latin1", ...)
// as UTF-8, stopping at the first byte sequence that is not valid rather than substituting. None
// when the name is unknown, a sequence is not valid, or ICU cannot be loaded.
std::optional<std::string> convertToUtf8(std::string_view bytes, const std::string& charset);

}  // namespace platform
