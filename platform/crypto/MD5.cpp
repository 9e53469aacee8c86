/*
 * Computes an MD5 digest through the shared libcrypto table in one EVP_Digest call.
 */
#include "platform/crypto/MD5.h"

#include "platform/crypto/CryptoLibrary.h"

namespace platform {

std::optional<std::array<std::uint8_t, 16>> md5Digest(std::string_view bytes) {
    const CryptoLibrary* crypto = CryptoLibrary::shared();
    if (!crypto) return std::nullopt;
    std::array<std::uint8_t, 16> out{};
    unsigned int len = 0;
    // A digest of any length other than 16 bytes counts as failure instead of being returned
    // partly filled.
    if (!crypto->EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, crypto->EVP_md5(), nullptr) ||
        len != out.size())
        return std::nullopt;
    return out;
}

}  // namespace platform
