#pragma once

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include "platform/foundation/OptionalLibrary.h"

static_assert(OPENSSL_VERSION_MAJOR == 3,
              "CryptoLibrary opens libcrypto.so.3, OpenSSL 3's; these headers are another's");

// The libcrypto functions the platform calls, as F(prefix, member): libcrypto has no library
// prefix.
#define VELMORA_CRYPTO_FUNCTIONS(F) \
    F(, EVP_Digest)                 \
    F(, EVP_md5)

namespace platform {

// OpenSSL's libcrypto, opened the first time a digest needs it rather than at start-up: only
// leaderboard requests and the reply cache use it. Used by the functions of platform/crypto
// (MD5.h) only.
class CryptoLibrary : public OptionalLibrary<CryptoLibrary> {
public:
    static constexpr const char* kName = "libcrypto";
    static constexpr const char* kSoname = "libcrypto.so.3";

    VELMORA_LIBRARY_FUNCTIONS(VELMORA_CRYPTO_FUNCTIONS)
};

}  // namespace platform
