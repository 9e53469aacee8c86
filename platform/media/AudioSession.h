#pragma once

#include <mutex>

namespace platform {

enum class AudioSessionCategory { SoloAmbient, Playback };

// The application's audio session. Its category and activity are kept for whoever asks.
// Activating it opens no sound output: a player opens that when it first prepares or plays,
// so a start that plays nothing loads neither SDL2 nor the sound server's libraries.
class AudioSession {
public:
    static AudioSession& sharedInstance();

    bool setCategory(AudioSessionCategory category);
    AudioSessionCategory category() const;
    bool setActive(bool active);
    bool isActive() const;

private:
    AudioSession() = default;

    mutable std::mutex mutex_;
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    bool active_ = false;
};

}  // namespace platform
