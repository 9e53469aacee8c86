/*
 * Wraps each gtest test in a ScopedTestEnvironment that is created in SetUp and destroyed in
 * TearDown. It also forwards the clock, run-loop, log and file helpers to the platform's shared
 * objects. home() is only usable between those two calls.
 */
#include "tests/support/VelmoraTest.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace velmora::test {

std::string localDateNow() {
    // The time comes from the run loop, so under a manual clock the name follows the clock the
    // test moves.
    const std::time_t now = static_cast<std::time_t>(platform::RunLoop::main().wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    // The format yields fifteen characters, well inside the 32-byte buffer.
    std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &local);
    return date;
}

void VelmoraTest::SetUp() { environment_.emplace(); }

void VelmoraTest::TearDown() {
    // The test's own reference to the manual clock is released before the environment resets the
    // run loop.
    clock_.reset();
    environment_.reset();
}

std::shared_ptr<platform::ManualClock> VelmoraTest::useManualClock() {
    clock_ = platform::RunLoop::main().useManualClock();
    return clock_;
}

void VelmoraTest::advance(double seconds) { platform::RunLoop::main().advance(seconds); }

bool VelmoraTest::runUntil(const std::function<bool()>& predicate, double realTimeout) {
    return platform::RunLoop::main().runUntil(predicate, realTimeout);
}

std::string VelmoraTest::documents() const { return platform::FileManager::documentsDirectory(); }

bool VelmoraTest::logged(const std::string& text) const { return platform::DebugConsole::capturedContains(text); }

void VelmoraTest::writeFile(const std::string& path, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace velmora::test
