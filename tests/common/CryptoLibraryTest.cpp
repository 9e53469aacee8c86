/*
 * Checks that the crypto library loader binds once and that the digest and encoding helpers built
 * on it give known results. It also checks that load failures name the missing library or
 * function.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/NSStringZentri.h"
#include "platform/crypto/CryptoLibrary.h"
#include "platform/crypto/MD5.h"

namespace {

using platform::CryptoLibrary;

TEST(CryptoLibraryTest, FillsTheTableOnceAndItDigestsAndEncodes) {
    std::string error;
    const CryptoLibrary* crypto = CryptoLibrary::shared(&error);
    ASSERT_NE(crypto, nullptr) << error;
    // A second call returns the same instance, so the function table is filled only once.
    EXPECT_EQ(CryptoLibrary::shared(), crypto);
    // RFC 1321's own example, and RFC 4648's.
    EXPECT_EQ(MD5Hash_16(std::string("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(base64Encode(std::string("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64Encode(std::string("")), "");
}

TEST(CryptoLibraryTest, MissingLibrariesAndFunctionsAreNamed) {
    struct Case {
        const char* soname;
        const char* expected;
    };
    const Case cases[] = {
        {"libcrypto-missing.so.3", "libcrypto is not available: libcrypto-missing.so.3"},
        {"libm.so.6", "libcrypto (libm.so.6) lacks the function EVP_Digest"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CryptoLibrary::loadForTesting(c.soname, &error), nullptr) << c.soname;
        // rfind at position 0 checks that the error begins with the expected text.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
}

}  // namespace
