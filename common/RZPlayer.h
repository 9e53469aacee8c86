#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/AudioPlayer.h"

// The one sound player: the looping alert tone and the sound picker's previews share its
// single current player, so each replaces the other. It is the delegate of that player, held
// weakly; an instance made for a test must therefore be owned by a std::shared_ptr.
class RZPlayer : public platform::AudioPlayerDelegate, public std::enable_shared_from_this<RZPlayer> {
public:
    static RZPlayer& sharePlayer();
    // Tests: the shared one stops and lets go of its player.
    static void resetForTesting();

    RZPlayer();

    // Replaces the current player with the looping tone stored under "alertSound" (nothing for
    // no sound).
    void startPlay();
    // Replaces the current player with the named sound, played twice.
    void demoPlayName(const std::string& name);
    void pause();
    bool checkIsPlaying() const;

    void resume();
    float getCurrentTime() const;
    void goToTime(double seconds);
    float getCurrentDuration() const;

    void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;

    // The sound index of the stored "alertSound": 0 (no sound) when it is missing or empty,
    // else the number left after removing every "alert".
    static std::int64_t alertSoundIndex();

    const std::shared_ptr<platform::AudioPlayer>& mainPlayer() const { return mainPlayer_; }
    void setMainPlayer(std::shared_ptr<platform::AudioPlayer> player) { mainPlayer_ = std::move(player); }
    std::int64_t rzPlayerStatus() const { return rzPlayerStatus_; }
    void setRzPlayerStatus(std::int64_t status) { rzPlayerStatus_ = status; }

private:
    // Makes the named sound the current player with the given loop count, and plays it.
    void playResource(const std::string& name, std::int64_t loops);

    std::shared_ptr<platform::AudioPlayer> mainPlayer_;
    static constexpr std::int64_t kInitialStatus = 4;
    std::int64_t rzPlayerStatus_ = kInitialStatus;
};
