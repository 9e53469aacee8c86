#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioSink.h"

namespace platform {

class AudioPlayer;
class Timer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // The last loop has ended. Not sent for pause or stop.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
};

// Plays one sound file. Play time follows the main run loop's clock, so a manual clock drives
// it in tests; the output only follows along. Main thread only. Dropping the last reference
// ends the sound.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // The file is decoded at once: nullptr, with *error set, when it is missing, unreadable or
    // no sound.
    static std::shared_ptr<AudioPlayer> create(const std::string& path, std::string* error = nullptr,
                                               AudioSink& sink = AudioSink::shared());
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Times the sound repeats after its first play; negative repeats without end.
    std::int64_t numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(std::int64_t loops);

    bool prepareToPlay();
    // Plays from the current position.
    bool play();
    // Keeps the position.
    void pause();
    // Keeps the position too, and gives up the output.
    void stop();
    bool isPlaying() const { return playing_; }

    // Position within the sound, 0 to duration.
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const { return pcm_->duration(); }

private:
    AudioPlayer(std::shared_ptr<const PcmBuffer> pcm, AudioSink& sink);

    double elapsed() const;  // played time over all loops
    bool endless() const { return numberOfLoops_ < 0; }
    void run();   // starts the clock, the end timer and the output
    void halt();  // the reverse, keeping the position
    void finish();

    std::shared_ptr<const PcmBuffer> pcm_;
    AudioSink& sink_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    std::int64_t numberOfLoops_ = 0;
    bool prepared_ = false;
    bool playing_ = false;
    double played_ = 0;  // over all loops, up to anchor_
    double anchor_ = 0;  // clock time when playing last began
    std::shared_ptr<Timer> endTimer_;
    AudioSink::VoiceId voice_ = 0;
};

}  // namespace platform
