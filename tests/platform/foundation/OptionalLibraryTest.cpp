/*
 * Tests OptionalLibrary<T>, whose shared() builds one table of function pointers per class and per
 * process from the list given to VELMORA_LIBRARY_FUNCTIONS, opening kSoname and naming failures
 * after kName. The first call fixes the outcome for good, so each failure case has its own class:
 * a soname nothing provides, a function the library lacks, an initialise hook that refuses, and a
 * soname redirected by openLibraryFromForTesting before first use. A failure gives null and a
 * message, the same on every later call, while success leaves the caller's string alone.
 */
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/OptionalLibrary.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

// Declared for its type only: no library has it.
extern "C" int velmora_absent_function(void);

namespace {

using platform::OptionalLibrary;

// Tables over the C library, each of its own: a table is made once per process.
#define LIBC_FUNCTIONS(F) \
    F(, getpid)           \
    F(, strlen)

// The absent function sits between two that libc has, so the error has to name it and not merely
// the first or last entry.
#define LIBC_AND_ABSENT_FUNCTIONS(F) \
    F(, getpid)                      \
    F(, velmora_absent_function)     \
    F(, strlen)

class Libc : public OptionalLibrary<Libc> {
public:
    static constexpr const char* kName = "test libc";
    static constexpr const char* kSoname = "libc.so.6";
    VELMORA_LIBRARY_FUNCTIONS(LIBC_FUNCTIONS)
};

// Lists the same functions as Libc, but its soname matches no library, so opening fails.
class AbsentLibrary : public OptionalLibrary<AbsentLibrary> {
public:
    static constexpr const char* kName = "test absent library";
    static constexpr const char* kSoname = "libvelmora-absent.so.1";
    VELMORA_LIBRARY_FUNCTIONS(LIBC_FUNCTIONS)
};

class LibcLackingAFunction : public OptionalLibrary<LibcLackingAFunction> {
public:
    static constexpr const char* kName = "test libc lacking a function";
    static constexpr const char* kSoname = "libc.so.6";
    VELMORA_LIBRARY_FUNCTIONS(LIBC_AND_ABSENT_FUNCTIONS)
};

// initialise runs against the filled table; the table's getpid equals ::getpid, so it returns
// false and shared() must give no table.
class LibcFailingToStart : public OptionalLibrary<LibcFailingToStart> {
public:
    static constexpr const char* kName = "test libc failing to start";
    static constexpr const char* kSoname = "libc.so.6";
    VELMORA_LIBRARY_FUNCTIONS(LIBC_FUNCTIONS)
    bool initialise() const { return getpid() != ::getpid(); }  // false, through the table
};

class LibcOpenedElsewhere : public OptionalLibrary<LibcOpenedElsewhere> {
public:
    static constexpr const char* kName = "test libc opened elsewhere";
    static constexpr const char* kSoname = "libc.so.6";
    VELMORA_LIBRARY_FUNCTIONS(LIBC_FUNCTIONS)
};

using OptionalLibraryTest = velmora::test::VelmoraTest;

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST_F(OptionalLibraryTest, ATableIsMadeOnceAndCallsTheLibrary) {
    std::string error = "untouched";
    const Libc* libc = Libc::shared(&error);
    ASSERT_NE(libc, nullptr) << error;
    EXPECT_EQ(error, "untouched");  // only a missing table says why
    EXPECT_EQ(Libc::shared(), libc);
    EXPECT_EQ(libc->getpid(), ::getpid());
    EXPECT_EQ(libc->strlen("velmora"), 7u);
    // Made: a test can no longer choose where it comes from.
    EXPECT_FALSE(platform::openLibraryFromForTesting(Libc::kName, "libvelmora-absent.so.1"));
    EXPECT_EQ(Libc::shared(), libc);
}

TEST_F(OptionalLibraryTest, AMissingLibraryNamesItsSoname) {
    std::string error;
    EXPECT_EQ(AbsentLibrary::shared(&error), nullptr);
    EXPECT_TRUE(startsWith(error, "test absent library (libvelmora-absent.so.1) is not available: ")) << error;
    // The loader's own reason follows.
    EXPECT_NE(error.find("libvelmora-absent.so.1: cannot open shared object file"), std::string::npos) << error;
    std::string again;
    // A second request repeats the first message word for word.
    EXPECT_EQ(AbsentLibrary::shared(&again), nullptr);
    EXPECT_EQ(again, error);
}

TEST_F(OptionalLibraryTest, AMissingFunctionIsNamed) {
    std::string error;
    EXPECT_EQ(LibcLackingAFunction::shared(&error), nullptr);
    EXPECT_EQ(error, "test libc lacking a function (libc.so.6) lacks the function velmora_absent_function");
}

TEST_F(OptionalLibraryTest, AFailedInitialisationLeavesNoTable) {
    std::string error;
    EXPECT_EQ(LibcFailingToStart::shared(&error), nullptr);
    EXPECT_EQ(error, "test libc failing to start (libc.so.6) failed to initialise");
}

TEST_F(OptionalLibraryTest, ATestChoosesTheSonameBeforeFirstUse) {
    // The soname can only be chosen before this class's table is first made, so the body must run
    // where nothing has used it yet; a true result means this run has nothing left to do.
    if (velmora::test::rerunInFreshProcess()) return;
    ASSERT_TRUE(platform::openLibraryFromForTesting(LibcOpenedElsewhere::kName, "libvelmora-elsewhere.so.2"));
    std::string error;
    EXPECT_EQ(LibcOpenedElsewhere::shared(&error), nullptr);
    EXPECT_TRUE(startsWith(error, "test libc opened elsewhere (libvelmora-elsewhere.so.2) is not available: "))
        << error;
    EXPECT_EQ(LibcOpenedElsewhere::shared(), nullptr);
    // Said once on the console, however often it is asked for.
    const auto lines = platform::DebugConsole::captured();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), error), 1);
    // Other tables keep their own sonames.
    EXPECT_NE(Libc::shared(), nullptr);
}

}  // namespace
