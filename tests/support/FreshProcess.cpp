/*
 * Reruns the current gtest test alone in a child of this same binary. The child gets a filter
 * naming the test and an environment variable holding its full name, so only there does the body
 * go on. The parent collects the child's stdout lines and then its exit status, appending stderr
 * from a temporary file. It expects both exit status 0 and gtest's one-test-passed summary.
 */
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"

namespace velmora::test {

namespace {

// Names the test the new process runs; set in that process only.
constexpr const char* kVariable = "VELMORA_FRESH_PROCESS_TEST";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool rerunInFreshProcess(double seconds) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // With no test running there is nothing to rerun. It reports a failure and returns true, so
    // the caller's body is skipped.
    if (!test) {
        ADD_FAILURE() << "rerunInFreshProcess() is called from a test body";
        return true;
    }
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Only a process whose variable equals this exact "Suite.Name" runs the body. Unset or any
    // other value starts the rerun.
    if (const char* running = std::getenv(kVariable); running && name == running) return false;

    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // The file name carries the pid and the test name, so separate runs get separate files.
    // Removing it first keeps earlier text out of the report.
    const std::string errors = (std::filesystem::temp_directory_path(ec) /
                                ("velmora-fresh-" + std::to_string(::getpid()) + "-" + test->name() + ".err"))
                                   .string();
    std::filesystem::remove(errors, ec);
    ChildProcess child;
    if (!child.start({program, "--gtest_filter=" + name, "--gtest_color=no"}, errors,
                     {std::string(kVariable) + "=" + name})) {
        ADD_FAILURE() << "cannot start " << program;
        return true;
    }
    child.closeInput();
    std::string output;
    bool passed = false;
    // Every line is kept for the failure message. The loop ends when readLine gives no line.
    while (auto line = child.readLine(seconds)) {
        output += *line + "\n";
        // gtest's summary line once the one test ran and passed.
        passed = passed || line->rfind("[  PASSED  ] 1 test.", 0) == 0;
    }
    // No status means the child had not exited within the wait, which the message reports as "did
    // not end".
    const std::optional<int> status = child.waitExit(seconds);
    output += readFile(errors);
    std::filesystem::remove(errors, ec);
    const std::string ending = status ? "exit status " + std::to_string(*status) : std::string("did not end");
    // Both conditions are needed. If the filter matched nothing, gtest exits 0 but prints "0
    // tests.", so `passed` stays false.
    EXPECT_TRUE(status && *status == 0 && passed) << name << " in a fresh process, " << ending << ":\n" << output;
    // This is true even on failure, so the parent's body returns instead of running the test a
    // second time.
    return true;
}

}  // namespace velmora::test
