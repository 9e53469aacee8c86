#include "platform/crypto/Base64.h"

#include <limits>

#include "platform/crypto/CryptoLibrary.h"

namespace platform {

std::optional<std::string> base64Encode(std::string_view bytes) {
    const CryptoLibrary* crypto = CryptoLibrary::shared();
    // EVP_EncodeBlock counts in int: 4 characters for every 3 bytes must fit.
    constexpr std::size_t kLargest = static_cast<std::size_t>(std::numeric_limits<int>::max()) / 4 * 3;
    if (!crypto || bytes.size() > kLargest) return std::nullopt;
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // EVP_EncodeBlock ends it with a NUL
    const int n =
        crypto->EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

}  // namespace platform
