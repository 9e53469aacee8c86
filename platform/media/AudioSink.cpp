/*
 * Mixes every started voice into one SDL2 output device. open moves the state from Closed to
 * Opening and queues openDevice on the sink's own queue. start and stop change voices_ under
 * mutex_, then queue runDeviceWhilePlaying, which pauses the device when no voices remain and
 * resumes it otherwise. SDL's callback fill runs mix under the same mutex, summing each unfinished
 * voice in blocks. When SDL cannot load, initialize or open a device, the sink turns Silent, drops
 * its voices and refuses new ones.
 */
#include "platform/media/AudioSink.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/DebugConsole.h"
#include "platform/media/SdlLibrary.h"

namespace platform {

namespace {
// Frames per mix block, which bounds the int32 accumulator kept on the stack.
constexpr std::size_t kBlockFrames = 512;
constexpr Uint16 kDeviceFrames = 1024;
}  // namespace

AudioSink& AudioSink::shared() {
    static AudioSink* sink = new AudioSink();
    return *sink;
}

AudioSink::~AudioSink() {
    // Lets a queued open or pause finish before the device is closed under it.
    queue_.waitUntilIdle();
    if (device_) sdl_->CloseAudioDevice(device_);
    if (sdlStarted_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioSink::open() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Closed) return;
        // VELMORA_AUDIO=none makes the sink silent at once, without loading SDL or queuing
        // anything.
        if (const char* mode = std::getenv("VELMORA_AUDIO"); mode && std::string_view(mode) == "none") {
            state_ = State::Silent;
            return;
        }
        state_ = State::Opening;
    }
    queue_.async([this] { openDevice(); });
}

void AudioSink::setBeforeDeviceRunsForTesting(std::function<void(bool idle)> hook) {
    std::lock_guard lock(mutex_);
    beforeDeviceRuns_ = std::move(hook);
}

AudioSink::State AudioSink::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void AudioSink::openDevice() {
    std::string error;
    const SdlLibrary* sdl = SdlLibrary::shared(&error);
    if (!sdl) {
        DebugConsole::log("sound output unavailable: " + error);
        becomeSilent();
        return;
    }
    openDevice(*sdl);
    sdl->TLSCleanup();  // SDL's per-thread error text; not freed for threads SDL did not start
}

void AudioSink::openDevice(const SdlLibrary& sdl) {
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        DebugConsole::log(std::string("sound output unavailable: ") + sdl.GetError());
        becomeSilent();
        return;
    }
    SDL_AudioSpec want{};
    want.freq = PcmBuffer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = PcmBuffer::kChannels;
    want.samples = kDeviceFrames;
    want.callback = &AudioSink::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts our one format to whatever the device wants.
    SDL_AudioDeviceID device = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        DebugConsole::log(std::string("sound output unavailable: ") + sdl.GetError());
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        becomeSilent();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        sdl_ = &sdl;
        sdlStarted_ = true;
        device_ = device;
        state_ = State::Audible;
    }
    // SDL opens devices paused; this resumes it if voices were started while it was opening.
    runDeviceWhilePlaying();
}

void AudioSink::updateDeviceRunning() {
    // Every change of the voices is followed, in order on the queue, by a look at them that is
    // at least as new: whatever ran before, the last word on the device is the latest state.
    queue_.async([this] { runDeviceWhilePlaying(); });
}

void AudioSink::runDeviceWhilePlaying() {
    // The device runs only while something plays, so an idle application costs no CPU. SDL is
    // called without our lock held: it takes the device lock, which the fill callback holds
    // while it waits for ours.
    SDL_AudioDeviceID device;
    const SdlLibrary* sdl;
    bool idle;
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(mutex_);
        device = device_;
        sdl = sdl_;
        idle = voices_.empty();
        hook = beforeDeviceRuns_;
    }
    if (hook) hook(idle);
    if (device) sdl->PauseAudioDevice(device, idle ? 1 : 0);
}

void AudioSink::becomeSilent() {
    // Declared before the lock, so the dropped voices and their sounds are destroyed after the
    // lock is released.
    std::map<VoiceId, Voice> dropped;
    std::lock_guard lock(mutex_);
    state_ = State::Silent;
    dropped.swap(voices_);
}

AudioSink::VoiceId AudioSink::start(std::shared_ptr<const PcmBuffer> pcm, std::size_t startFrame,
                                    std::int64_t extraLoops) {
    // A null or empty sound gets id 0, which no voice has since ids start at 1.
    if (!pcm || pcm->frames() == 0) return 0;
    // The first start opens the device; a voice added while it is Opening is kept and plays once
    // runDeviceWhilePlaying resumes the device.
    open();
    VoiceId id;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Silent) return 0;
        id = nextId_++;
        Voice& voice = voices_[id];
        voice.pcm = std::move(pcm);
        voice.frame = startFrame;
        voice.loopsLeft = extraLoops < 0 ? -1 : extraLoops;
    }
    updateDeviceRunning();
    return id;
}

void AudioSink::stop(VoiceId id) {
    Voice gone;  // released outside the lock, so the device never waits for a free
    {
        std::lock_guard lock(mutex_);
        if (auto it = voices_.find(id); it != voices_.end()) {
            gone = std::move(it->second);
            voices_.erase(it);
        }
    }
    updateDeviceRunning();
}

std::optional<AudioSink::VoiceStats> AudioSink::stats(VoiceId id) const {
    std::lock_guard lock(mutex_);
    auto it = voices_.find(id);
    if (it == voices_.end()) return std::nullopt;
    return it->second.stats;
}

std::vector<std::pair<AudioSink::VoiceId, AudioSink::VoiceStats>> AudioSink::voices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<VoiceId, VoiceStats>> out;
    for (const auto& [id, voice] : voices_) out.emplace_back(id, voice.stats);
    return out;
}

void AudioSink::fill(void* self, std::uint8_t* stream, int len) {
    // Bytes to frames: 4096 bytes of 16-bit stereo are 1024 frames.
    const auto frames = static_cast<std::size_t>(len) / (sizeof(std::int16_t) * PcmBuffer::kChannels);
    static_cast<AudioSink*>(self)->mix(reinterpret_cast<std::int16_t*>(stream), frames);
}

void AudioSink::mix(std::int16_t* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
        const std::size_t n = std::min(kBlockFrames, frames - at);
        // 32-bit sums keep overlapping voices from wrapping before the clamp: two samples of 30000
        // add to 60000 and come out as 32767.
        std::int32_t acc[kBlockFrames * PcmBuffer::kChannels] = {};
        for (auto& [id, voice] : voices_)
            if (!voice.stats.finished) mixVoice(voice, acc, n);
        for (std::size_t i = 0; i < n * PcmBuffer::kChannels; ++i)
            out[at * PcmBuffer::kChannels + i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
    }
}

void AudioSink::mixVoice(Voice& voice, std::int32_t* acc, std::size_t frames) {
    const std::size_t total = voice.pcm->frames();
    std::size_t done = 0;
    while (done < frames) {
        // At the end of the sound a voice with no loops left stops, a positive count drops by one,
        // and -1 wraps forever; with 1000 frames, frame 900 and 512 wanted, 100 frames play, then
        // 412 from the start if a loop is left, otherwise the rest of the block stays silent.
        if (voice.frame >= total) {
            if (voice.loopsLeft == 0) break;
            if (voice.loopsLeft > 0) --voice.loopsLeft;
            voice.frame = 0;
        }
        const std::size_t n = std::min(frames - done, total - voice.frame);
        const std::int16_t* src = voice.pcm->samples.data() + voice.frame * PcmBuffer::kChannels;
        std::int32_t* dst = acc + done * PcmBuffer::kChannels;
        for (std::size_t i = 0; i < n * PcmBuffer::kChannels; ++i) {
            dst[i] += src[i];
            voice.stats.peak = std::max(voice.stats.peak, std::abs(static_cast<int>(src[i])));
        }
        voice.frame += n;
        done += n;
        voice.stats.framesConsumed += n;
    }
    // Set once the last loop has run out; mix skips the voice from then on.
    if (voice.frame >= total && voice.loopsLeft == 0) voice.stats.finished = true;
}

}  // namespace platform
