#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "tests/support/ScopedTestEnvironment.h"

namespace velmora::test {

// The run loop's date and time as a damaged file set aside is named after it: YYYYMMDD-HHMMSS.
std::string localDateNow();

// A test in its own scoped environment (a private home folder, fresh shared objects, the debug
// console captured). Tests that need time call useManualClock().
class VelmoraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<platform::ManualClock> useManualClock();
    // Moves the manual clock, firing what falls due.
    void advance(double seconds);
    // The wait ends as soon as the predicate holds; the bound is only for a failure, and is wide
    // because a sanitizer build under a full parallel test run is many times slower.
    bool runUntil(const std::function<bool()>& predicate, double realTimeout = 30.0);

    std::string home() const { return environment_->home(); }
    std::string documents() const;
    bool logged(const std::string& text) const;
    void writeFile(const std::string& path, const std::string& bytes) const;

    std::shared_ptr<platform::ManualClock> clock_;

private:
    std::optional<ScopedTestEnvironment> environment_;
};

}  // namespace velmora::test
