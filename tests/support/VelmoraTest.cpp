#include "tests/support/VelmoraTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace velmora::test {

std::string makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

void VelmoraTest::SetUp() {
    home_ = makeTempDir("velmora-test");
    setenv("VELMORA_HOME", home_.c_str(), 1);
    unsetenv("VELMORA_INFO");
    // Tests never reach for a real sound device.
    setenv("VELMORA_AUDIO", "none", 1);
    platform::RunLoop::main().reset();
    platform::Animator::shared().reset();
    platform::Application::sharedApplication().reset();
    platform::NotificationCenter::defaultCenter().reset();
    platform::UserDefaults::resetStandard();
    platform::Bundle::main().reload();
    platform::DebugConsole::setQuiet(true);
    platform::DebugConsole::startCapture();
}

void VelmoraTest::TearDown() {
    platform::Animator::shared().reset();
    platform::Application::sharedApplication().reset();
    platform::RunLoop::main().reset();
    platform::NotificationCenter::defaultCenter().reset();
    platform::UserDefaults::resetStandard();
    platform::DebugConsole::stopCapture();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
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
