/*
 * Plays one decoded sound, keeping its position on the main run loop's clock and giving the sink a
 * voice that starts at the matching frame. played_ holds the time up to anchor_, and elapsed adds
 * the clock time since then while playing. Changes of position, loop count or play state go
 * through halt, which folds running time into played_ and drops the voice and end timer. They then
 * go through run, which starts both again from played_, and run must only follow a halt or a fresh
 * player.
 */
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Check.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::string& path, std::string* error, AudioSink& sink) {
    auto pcm = AudioDecoder::decodeFile(path, error);
    if (!pcm) return nullptr;
    // new rather than make_shared because the constructor is private.
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(pcm), sink));
}

AudioPlayer::AudioPlayer(std::shared_ptr<const PcmBuffer> pcm, AudioSink& sink) : pcm_(std::move(pcm)), sink_(sink) {}

AudioPlayer::~AudioPlayer() {
    if (endTimer_) endTimer_->invalidate();
    sink_.stop(voice_);
}

void AudioPlayer::setNumberOfLoops(std::int64_t loops) {
    numberOfLoops_ = loops;
    if (!playing_) return;
    halt();
    run();
}

bool AudioPlayer::prepareToPlay() {
    // Opening the output ahead makes the first sound start on time.
    sink_.open();
    prepared_ = true;
    return true;
}

bool AudioPlayer::play() {
    if (playing_) return true;
    if (!prepared_) prepareToPlay();
    playing_ = true;
    run();
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    halt();
    playing_ = false;
}

void AudioPlayer::stop() {
    pause();
    prepared_ = false;
}

double AudioPlayer::elapsed() const { return playing_ ? played_ + (RunLoop::main().now() - anchor_) : played_; }

double AudioPlayer::currentTime() const {
    const double length = duration();
    const double t = elapsed();
    // The end of the last loop is the end of the sound, not the start of another.
    if (!endless() && t >= length * static_cast<double>(numberOfLoops_ + 1)) return length;
    return std::fmod(t, length);
}

void AudioPlayer::setCurrentTime(double seconds) {
    const double length = duration();
    const double loopsDone = std::floor(elapsed() / length);
    if (!(seconds >= 0)) seconds = 0;  // NaN too
    const bool wasPlaying = playing_;
    if (wasPlaying) halt();
    // Keeps the loops already finished: a 2 s sound with 5.3 s elapsed and 0.5 asked gives played_
    // 4.5.
    played_ = loopsDone * length + std::clamp(seconds, 0.0, length);
    if (wasPlaying) run();
}

void AudioPlayer::run() {
    // From a halted player only: a second voice or end timer would play on unheard of.
    VELMORA_CHECK(playing_ && voice_ == 0 && !endTimer_);
    anchor_ = RunLoop::main().now();
    const double length = duration();
    const double loopsDone = std::floor(played_ / length);
    // With played_ 4.5, a 2 s sound and numberOfLoops 3: loopsDone 2, start frame 22050, end timer
    // in 3.5 s, and one extra loop handed to the sink.
    const auto startFrame = static_cast<std::size_t>((played_ - loopsDone * length) * PcmBuffer::kRate);
    std::int64_t extraLoops = -1;
    if (!endless()) {
        const double remaining = std::max(0.0, length * static_cast<double>(numberOfLoops_ + 1) - played_);
        std::weak_ptr<AudioPlayer> weak = weak_from_this();
        // The timer holds only a weak reference, so it neither keeps the player alive nor calls
        // into a destroyed one.
        endTimer_ = RunLoop::main().postAfter(remaining, [weak] {
            if (auto self = weak.lock()) self->finish();
        });
        extraLoops = std::max<std::int64_t>(0, numberOfLoops_ - static_cast<std::int64_t>(loopsDone));
    }
    voice_ = sink_.start(pcm_, startFrame, extraLoops);
}

void AudioPlayer::halt() {
    played_ = elapsed();
    anchor_ = RunLoop::main().now();
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    sink_.stop(voice_);
    voice_ = 0;
}

void AudioPlayer::finish() {
    // Clearing played_ after halt makes the next play start from the beginning.
    auto self = shared_from_this();  // the delegate may drop its reference
    halt();
    playing_ = false;
    played_ = 0;
    if (auto delegate = delegate_.lock()) delegate->audioPlayerDidFinishPlaying(*this, true);
}

}  // namespace platform
