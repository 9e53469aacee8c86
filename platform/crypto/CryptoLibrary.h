#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace platform {

// OpenSSL's libcrypto, opened the first time a digest or an encoding needs it rather than at
// start-up: only leaderboard requests and the reply cache use it. Its functions are called
// through this table; the OpenSSL headers still give the types.
class CryptoLibrary {
public:
    static constexpr const char* kSoname = "libcrypto.so.3";

    // The process's libcrypto, loaded once on first use (thread-safe) and never closed. Null,
    // with the reason naming the library or the missing function in `error`, when it cannot be
    // loaded; later calls give the same answer.
    static const CryptoLibrary* shared(std::string* error = nullptr);
    // Loads from another library name, apart from the shared one.
    static std::unique_ptr<CryptoLibrary> loadForTesting(const char* soname, std::string* error);

    decltype(&::EVP_Digest) digest = nullptr;
    decltype(&::EVP_md5) md5 = nullptr;
    decltype(&::EVP_EncodeBlock) encodeBlock = nullptr;

private:
    static std::unique_ptr<CryptoLibrary> load(const char* soname, std::string* error);
};

}  // namespace platform
