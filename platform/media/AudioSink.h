#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioDecoder.h"

namespace platform {

class SdlLibrary;

// The sound output: an SDL2 audio device that mixes the voices of every playing sound.
// Without a device (VELMORA_AUDIO=none, SDL's audio failing, no output device) it stays
// silent and ignores voices; players keep their own time either way. Opening the device and
// pausing or resuming it happen in turn on a queue of the sink's own, and the device's callback
// only takes a short lock, so nothing here blocks the main thread.
class AudioSink {
public:
    using VoiceId = std::uint64_t;
    enum class State { Closed, Opening, Audible, Silent };
    struct VoiceStats {
        std::uint64_t framesConsumed = 0;
        int peak = 0;  // loudest sample handed to the device
        bool finished = false;
    };

    // The process's output, shared by every player and never destroyed.
    static AudioSink& shared();

    AudioSink() = default;
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    // Starts opening the device in the background; returns at once. Later calls do nothing.
    void open();
    State state() const;

    // Plays `pcm` from `startFrame` to its end, then `extraLoops` more times from its start
    // (negative: without end). Voices given while the device opens start once it is open.
    // Returns 0, and plays nothing, when the sink is silent.
    VoiceId start(std::shared_ptr<const PcmBuffer> pcm, std::size_t startFrame, std::int64_t extraLoops);
    // Ends a voice and forgets it.
    void stop(VoiceId id);
    // Until stop(): how much of the voice the device has taken.
    std::optional<VoiceStats> stats(VoiceId id) const;
    // Every voice not yet stopped, oldest first.
    std::vector<std::pair<VoiceId, VoiceStats>> voices() const;

    // Tests: called on the sink's queue once it has read whether anything plays and before it
    // pauses or resumes the device, with what it read.
    void setBeforeDeviceRunsForTesting(std::function<void(bool idle)> hook);

private:
    void updateDeviceRunning();
    void runDeviceWhilePlaying();
    struct Voice {
        std::shared_ptr<const PcmBuffer> pcm;
        std::size_t frame = 0;
        std::int64_t loopsLeft = 0;
        VoiceStats stats;
    };

    static void fill(void* self, std::uint8_t* stream, int len);
    void mix(std::int16_t* out, std::size_t frames);
    static void mixVoice(Voice& voice, std::int32_t* acc, std::size_t frames);
    void openDevice();
    void openDevice(const SdlLibrary& sdl);
    void becomeSilent();

    mutable std::mutex mutex_;
    State state_ = State::Closed;
    std::map<VoiceId, Voice> voices_;
    VoiceId nextId_ = 1;
    std::function<void(bool idle)> beforeDeviceRuns_;
    const SdlLibrary* sdl_ = nullptr;  // set with device_
    std::uint32_t device_ = 0;
    bool sdlStarted_ = false;
    DispatchQueue queue_{"velmora-audio"};  // the device's opening and every pause or resume, in order
};

}  // namespace platform
