/*
 * Checks that IcuLibrary::shared fills one table of ICU function pointers per process, returns the
 * same pointer on later calls and leaves the error string empty on success. It also checks that
 * the pointers reach working code: a GBK converter opens and a Chinese-calendar UCalendar reports
 * a month. loadForTesting opens the named libraries instead, so failures can be provoked: an
 * unopenable library and a library without the ICU functions each produce a message naming the
 * cause.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/IcuLibrary.h"

namespace {

using platform::IcuLibrary;

TEST(IcuLibraryTest, FillsTheTableOnceAndItConverts) {
    std::string error;
    const IcuLibrary* icu = IcuLibrary::shared(&error);
    ASSERT_NE(icu, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(IcuLibrary::shared(), icu);
    // The pointers lead into the real libraries: a converter opens and a calendar answers.
    UErrorCode status = U_ZERO_ERROR;
    // The deleter type is that of the table's close pointer, so a converter that opened is closed
    // through the loaded library when the test leaves this scope.
    std::unique_ptr<UConverter, decltype(IcuLibrary::ucnvClose)> gbk(icu->ucnvOpen("GBK", &status), icu->ucnvClose);
    EXPECT_TRUE(U_SUCCESS(status) && gbk);
    UCalendar* calendar = icu->ucalOpen(nullptr, 0, "zh_CN@calendar=chinese", UCAL_DEFAULT, &status);
    ASSERT_TRUE(U_SUCCESS(status) && calendar);
    icu->ucalSetMillis(calendar, 0, &status);
    EXPECT_GE(icu->ucalGet(calendar, UCAL_MONTH, &status), 0);
    icu->ucalClose(calendar);
}

TEST(IcuLibraryTest, MissingLibrariesAndFunctionsAreNamed) {
    struct Case {
        const char* common;
        const char* i18n;
        const char* expected;
    };
    const Case cases[] = {
        {"libicuuc-missing.so.1", "libicui18n-missing.so.1", "ICU is not available: libicuuc-missing.so.1"},
        {"libm.so.6", "libm.so.6", "ICU (libm.so.6) lacks the function ucnv_open_"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(IcuLibrary::loadForTesting(c.common, c.i18n, &error), nullptr) << c.common;
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
}

}  // namespace
