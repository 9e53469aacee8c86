#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

namespace velmora::test {

// A private home folder, a fresh run loop, notification centre and user defaults, and the
// debug console captured. Tests that need time call useManualClock().
class VelmoraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<platform::ManualClock> useManualClock();
    // Moves the manual clock, firing what falls due.
    void advance(double seconds);
    bool runUntil(const std::function<bool()>& predicate, double realTimeout = 5.0);

    std::string home() const { return home_; }
    std::string documents() const;
    bool logged(const std::string& text) const;
    void writeFile(const std::string& path, const std::string& bytes) const;

    std::shared_ptr<platform::ManualClock> clock_;

private:
    std::string home_;
};

// A unique empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);

}  // namespace velmora::test
