#include "platform/crypto/MD5.h"

#include <openssl/evp.h>

namespace platform {

std::array<std::uint8_t, 16> md5Digest(std::string_view bytes) {
    std::array<std::uint8_t, 16> out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr);
    return out;
}

}  // namespace platform
