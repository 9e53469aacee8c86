/*
 * Gives each test a private temporary home folder and a known set of environment variables, and
 * rebuilds every process-wide shared object around them. The constructor records the listed
 * variables before changing any of them. It then points VELMORA_HOME at the new folder, clears the
 * overlays, the log setting and the proxies, turns sound off, and resets shared state so
 * everything is rebuilt from these settings. The destructor resets shared state again while the
 * test's home is still set, restores the recorded variables, reloads settings from them and
 * deletes the folder.
 */
#include "tests/support/ScopedTestEnvironment.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/RZPlayer.h"
#include "common/RZThemeManager.h"
#include "monitor/RZDBManager.h"
#include "monitor/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/AudioSink.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpReplyCache.h"
#include "platform/net/HttpRequest.h"
#include "platform/sdk/PushService.h"
#include "platform/sdk/RatingPrompt.h"
#include "platform/sdk/RequestConfig.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/WeChatApi.h"
#include "platform/sdk/WeiboSDK.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewFactory.h"

namespace velmora::test {

namespace {

// Every variable the program or its libraries read; a test may change any of them.
constexpr const char* kVariables[] = {
    "VELMORA_HOME",
    "VELMORA_INFO",
    "VELMORA_RESOURCES",
    "VELMORA_AUDIO",
    "VELMORA_LOG",
    "XDG_DATA_HOME",
    "TZ",
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "SDL_AUDIODRIVER",
    "SDL_VIDEODRIVER",
    "DBUS_SESSION_BUS_ADDRESS",
    "http_proxy",
    "HTTP_PROXY",
    "https_proxy",
    "HTTPS_PROXY",
    "all_proxy",
    "ALL_PROXY",
};

// Requests to local test servers never go through a proxy.
constexpr const char* kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

void stopEverySound() {
    auto& sink = platform::AudioSink::shared();
    for (const auto& [voice, stats] : sink.voices()) sink.stop(voice);
    auto& session = platform::AudioSession::sharedInstance();
    session.setActive(false);
    session.setCategory(platform::AudioSessionCategory::SoloAmbient);
}

}  // namespace

std::string makeTempDir(const std::string& prefix) {
    // mkdtemp replaces the trailing six X characters with a unique suffix, creates the folder and
    // writes the result into the string's own buffer, so pattern ends up holding the name that was
    // made; an empty string is returned when mkdtemp fails.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

ScopedTestEnvironment::ScopedTestEnvironment() {
    // Saved before any change, so the destructor puts back the values the process had rather than
    // the ones set here.
    saveVariables();
    home_ = makeTempDir("velmora-test");
    setenv("VELMORA_HOME", home_.c_str(), 1);
    unsetenv("VELMORA_INFO");
    unsetenv("VELMORA_RESOURCES");
    unsetenv("VELMORA_LOG");
    for (const char* name : kProxyVariables) unsetenv(name);
    // Tests never reach for a real sound device.
    setenv("VELMORA_AUDIO", "none", 1);
    // Runs after the variables are set, so the objects rebuilt here read the new home folder and
    // not the previous one.
    resetSharedState();
    platform::DebugConsole::setQuiet(true);
    platform::DebugConsole::startCapture();
}

ScopedTestEnvironment::~ScopedTestEnvironment() {
    // Done before the variables are restored, so whatever is reset here still sees the test's home
    // folder rather than the caller's.
    resetSharedState();
    restoreVariables();
    // The C library keeps the time zone it last read, and a test may have changed TZ; tzset makes
    // it read TZ again.
    tzset();
    platform::Bundle::main().reloadForTesting();
    platform::DebugConsole::stopCapture();
    // The error_code overload keeps remove_all from throwing inside a destructor; a folder that
    // cannot be fully removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

void ScopedTestEnvironment::resetSharedState() {
    // Requests being made ready read the cache of the home folder they were meant for, and
    // replies still being written land in it.
    platform::HttpRequest::waitUntilPrepared();
    platform::HttpReplyCache::waitUntilWritten();
    // Screens and what shows them first: they hold views, timers and players.
    platform::OverlayPanel::removeAllPanelsForTesting();
    platform::Application::sharedApplication().resetForTesting();
    platform::Animator::shared().resetForTesting();
    platform::GestureRecognizer::resetTouchSequenceForTesting();
    ViewController::setGameScreenFactory({});
    RZPlayer::resetForTesting();
    stopEverySound();
    RZDBManager::resetShareDBManagerForTesting();

    platform::RatingPrompt::resetSharedInstanceForTesting();
    platform::RequestConfig::resetForTesting();
    platform::HttpClient::shared().resetForTesting();
    platform::WeChatApi::resetForTesting();
    platform::WeiboSDK::resetForTesting();
    platform::PushService::resetForTesting();
    platform::SdkCallLog::resetForTesting();

    platform::Storyboard::resetControllersForTesting();
    platform::ViewFactory::resetForTesting();
    platform::Image::forgetSharedResourcesForTesting();

    platform::RunLoop::main().resetForTesting();
    platform::NotificationCenter::defaultCenter().resetForTesting();
    platform::UserDefaults::resetStandardForTesting();
    // Settings are reloaded after the other resets, from whatever variables are set at the time of
    // the call.
    platform::Bundle::main().reloadForTesting();
    // Reads the theme stored under the current home folder.
    RZThemeManager::resetForTesting();
}

void ScopedTestEnvironment::saveVariables() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // An unset variable is kept as nullopt, so restoring can unset it again rather than set it
        // to an empty value.
        savedVariables_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
}

void ScopedTestEnvironment::restoreVariables() const {
    for (const auto& [name, value] : savedVariables_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

}  // namespace velmora::test
