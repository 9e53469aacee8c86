/*
 * A shared sound player that keeps a single current AudioPlayer. startPlay and demoPlayName both
 * go through playResource, which looks the name up as an mp3 in the main bundle, makes the player,
 * registers this object as its weak delegate and starts it. startPlay loops the stored alert sound
 * without end, and demoPlayName plays the named sound with one repeat; each drops the previous
 * player first. Only a successful finish of the current player posts the play-finished
 * notification.
 */
#include "common/RZPlayer.h"

#include <mutex>

#include "common/CommonNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {
const char* kSoundType = "mp3";

std::string removeAll(std::string text, const std::string& part) {
    // The search restarts at the erase point, so every occurrence is removed: "alertalert3"
    // becomes "alert3" and then "3".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}
}  // namespace

RZPlayer& RZPlayer::sharePlayer() {
    static std::mutex lock;
    // The heap shared_ptr is never freed, so the instance outlives static destruction, and its
    // shared ownership lets weak_from_this in playResource give a live pointer.
    static std::shared_ptr<RZPlayer>* instance = nullptr;
    std::lock_guard guard(lock);
    if (!instance) instance = new std::shared_ptr<RZPlayer>(std::make_shared<RZPlayer>());
    return **instance;
}

void RZPlayer::resetForTesting() {
    RZPlayer& shared = sharePlayer();
    if (shared.mainPlayer_) shared.mainPlayer_->stop();
    shared.mainPlayer_.reset();
    shared.rzPlayerStatus_ = kInitialStatus;
}

RZPlayer::RZPlayer() = default;

std::int64_t RZPlayer::alertSoundIndex() {
    auto stored = platform::UserDefaults::standard().objectForKey(kAlertSoundKey).stringValue();
    // Missing or empty means no sound; otherwise "alert3" loses "alert" and the remaining "3"
    // becomes 3.
    if (!stored || stored->empty()) return 0;
    return platform::Value(removeAll(*stored, "alert")).integerValue();
}

void RZPlayer::startPlay() {
    // The old player is dropped even when no sound is stored, so index 0 leaves no current player.
    mainPlayer_.reset();
    if (alertSoundIndex() == 0) return;
    auto name = platform::UserDefaults::standard().objectForKey(kAlertSoundKey).stringValue();
    // The full stored text, such as "alert3", is used as the resource name.
    playResource(name.value_or(""), -1);
}

void RZPlayer::demoPlayName(const std::string& name) {
    if (mainPlayer_) {
        mainPlayer_->stop();
        mainPlayer_.reset();
    }
    playResource(name, 1);
}

void RZPlayer::playResource(const std::string& name, std::int64_t loops) {
    auto path = platform::Bundle::main().pathForResource(name, kSoundType);
    // A missing resource and a failed create both leave mainPlayer_ empty and log the same
    // message.
    mainPlayer_ = path ? platform::AudioPlayer::create(*path) : nullptr;
    if (!mainPlayer_) {
        platform::NSLog("init AVAudioPlayer failed!");
        return;
    }
    // weak_from_this is empty unless this object is owned by a std::shared_ptr, hence the header's
    // rule for instances made in tests.
    mainPlayer_->setDelegate(weak_from_this());
    mainPlayer_->setNumberOfLoops(loops);
    mainPlayer_->prepareToPlay();
    mainPlayer_->play();
}

void RZPlayer::pause() {
    if (mainPlayer_ && mainPlayer_->isPlaying()) mainPlayer_->pause();
}

bool RZPlayer::checkIsPlaying() const { return mainPlayer_ && mainPlayer_->isPlaying(); }

void RZPlayer::resume() {
    if (mainPlayer_) mainPlayer_->play();
}

float RZPlayer::getCurrentTime() const { return mainPlayer_ ? static_cast<float>(mainPlayer_->currentTime()) : 0.0f; }

void RZPlayer::goToTime(double seconds) {
    if (mainPlayer_) mainPlayer_->setCurrentTime(seconds);
}

float RZPlayer::getCurrentDuration() const { return mainPlayer_ ? static_cast<float>(mainPlayer_->duration()) : 0.0f; }

void RZPlayer::audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) {
    // The pointer comparison ignores a late callback from a player that has already been replaced.
    if (&player == mainPlayer_.get() && successfully)
        platform::NotificationCenter::defaultCenter().postNotificationName(kNormalPlayFinishedNotification);
}
