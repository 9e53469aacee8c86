#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// Everything process-wide that the code reads, fresh for one test and put back after it: a
// private home folder; the variables the program reads (settings overlay, resources, log, sound,
// time zone, display); the run loop with the system clock; every shared object, registry and
// cache of the libraries; the debug console captured and quiet. Fixtures hold one for the
// length of a test (VelmoraTest does), so no test sees what an earlier one left behind.
class ScopedTestEnvironment {
public:
    ScopedTestEnvironment();
    ~ScopedTestEnvironment();
    ScopedTestEnvironment(const ScopedTestEnvironment&) = delete;
    ScopedTestEnvironment& operator=(const ScopedTestEnvironment&) = delete;
    ScopedTestEnvironment(ScopedTestEnvironment&&) = delete;
    ScopedTestEnvironment& operator=(ScopedTestEnvironment&&) = delete;

    const std::string& home() const { return home_; }

    // Every shared object, registry and cache back to its first state; the settings are read
    // again from the current variables.
    static void resetSharedState();

private:
    void saveVariables();
    void restoreVariables() const;

    std::string home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables_;
};

// A unique empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);

}  // namespace velmora::test
