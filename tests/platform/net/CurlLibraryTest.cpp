/*
 * Checks that CurlLibrary::shared loads libcurl once into a table of function pointers, each
 * non-null and callable as libcurl's own, and that a failed load reports why instead of aborting.
 * The first test calls shared() a second time and compares pointers to show the table is reused,
 * then calls easy_escape and easy_strerror through it. The second test feeds loadErrorForTesting a
 * library name that cannot be found and one that loads but lacks curl symbols, and checks each
 * message's prefix; the real kSoname must give an empty error.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net/CurlLibrary.h"

using platform::CurlLibrary;

namespace {

TEST(CurlLibraryTest, LoadsEveryFunctionOnceAndReusesTheTable) {
    std::string error;
    const CurlLibrary* curl = CurlLibrary::shared(&error);
    ASSERT_NE(curl, nullptr) << error;
    EXPECT_EQ(error, "");
    const void* functions[] = {
        reinterpret_cast<const void*>(curl->easy_cleanup),        reinterpret_cast<const void*>(curl->easy_escape),
        reinterpret_cast<const void*>(curl->easy_getinfo),        reinterpret_cast<const void*>(curl->easy_init),
        reinterpret_cast<const void*>(curl->easy_perform),        reinterpret_cast<const void*>(curl->easy_setopt),
        reinterpret_cast<const void*>(curl->easy_strerror),       reinterpret_cast<const void*>(curl->free),
        reinterpret_cast<const void*>(curl->global_init),         reinterpret_cast<const void*>(curl->multi_add_handle),
        reinterpret_cast<const void*>(curl->multi_info_read),     reinterpret_cast<const void*>(curl->multi_init),
        reinterpret_cast<const void*>(curl->multi_perform),       reinterpret_cast<const void*>(curl->multi_poll),
        reinterpret_cast<const void*>(curl->multi_remove_handle), reinterpret_cast<const void*>(curl->multi_setopt),
        reinterpret_cast<const void*>(curl->multi_wakeup),        reinterpret_cast<const void*>(curl->slist_append),
        reinterpret_cast<const void*>(curl->slist_free_all),
    };
    for (const void* f : functions) EXPECT_NE(f, nullptr);
    // Called without an error string, shared() must hand back the same table rather than load a
    // second copy.
    EXPECT_EQ(CurlLibrary::shared(), curl);

    // The pointers are libcurl's own: they behave as libcurl does.
    char* escaped = curl->easy_escape(nullptr, "a b/é", 0);
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped, "a%20b%2F%C3%A9");
    // The escaped string was allocated by libcurl, so it is released through libcurl's own free.
    curl->free(escaped);
    EXPECT_STREQ(curl->easy_strerror(CURLE_OK), "No error");
}

TEST(CurlLibraryTest, AMissingLibraryOrFunctionIsNamedNotFatal) {
    struct Case {
        const char* soname;
        std::string expected;
    };
    const Case cases[] = {
        {"libcurl-velmora-absent.so.9", "libcurl is not available: libcurl-velmora-absent.so.9"},
        {"libc.so.6", "libcurl is not usable: libc.so.6 has no curl_easy_cleanup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soname);
        std::string error = CurlLibrary::loadErrorForTesting(c.soname);
        // rfind(prefix, 0) == 0 is a prefix test, so the loader may append detail after the
        // expected text.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
    EXPECT_EQ(CurlLibrary::loadErrorForTesting(CurlLibrary::kSoname), "");
}

}  // namespace
