/*
 * Decodes an MPEG audio file whole and brings it to PcmBuffer's format. decodeNative yields 16-bit
 * samples at the file's own rate and channel count, and toOutputFormat passes them through when
 * they already match. Otherwise it resamples them through an SDL audio stream, fed by put and
 * drained by get. Each failing step writes one message through setError and returns empty, so the
 * caller sees only the first failure.
 */
#include "platform/media/AudioDecoder.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/media/SdlLibrary.h"

namespace platform {

namespace {

// Closes whatever the decoder opened and frees the handle whenever a Handle leaves scope, so each
// early return below releases it.
struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Carries the freeing function taken from the run-time loaded SDL table, since the deleter has no
// other way to reach it.
struct StreamDeleter {
    decltype(SdlLibrary::FreeAudioStream) free;
    void operator()(SDL_AudioStream* s) const { free(s); }
};
using Stream = std::unique_ptr<SDL_AudioStream, StreamDeleter>;

// The file's samples at its own rate and channel count.
struct NativeSound {
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

std::optional<NativeSound> decodeNative(const std::string& path, std::string* error) {
    std::error_code ec;
    // The error_code overload turns a missing path or a failing file-system query into false
    // rather than an exception.
    if (!std::filesystem::is_regular_file(path, ec)) {
        setError(error, "no such sound file: " + path);
        return std::nullopt;
    }
    int err = MPG123_OK;
    Handle mh(mpg123_new(nullptr, &err));
    if (!mh) {
        setError(error, std::string("mp3 decoder unavailable: ") + mpg123_plain_strerror(err));
        return std::nullopt;
    }
    // One format per file: a stream that changes rate half way ends there.
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0.0);
    if (mpg123_open(mh.get(), path.c_str()) != MPG123_OK) {
        setError(error, "cannot read " + path + ": " + mpg123_strerror(mh.get()));
        return std::nullopt;
    }
    NativeSound sound;
    int encoding = 0;
    if (mpg123_getformat(mh.get(), &sound.rate, &sound.channels, &encoding) != MPG123_OK) {
        setError(error, "no MPEG audio in " + path);
        return std::nullopt;
    }
    // Clearing every accepted format and then allowing only the file's first rate and channel
    // count, as signed 16-bit, makes mpg123_read hand back int16 data in that one layout.
    mpg123_format_none(mh.get());
    mpg123_format(mh.get(), sound.rate, sound.channels, MPG123_ENC_SIGNED_16);

    std::vector<unsigned char> chunk(std::size_t{64} * 1024);
    for (;;) {
        size_t done = 0;
        // The bytes a call produced are appended before its return code is checked, so the final
        // chunk that arrives with MPG123_DONE is kept.
        int rc = mpg123_read(mh.get(), chunk.data(), chunk.size(), &done);
        const auto* first = reinterpret_cast<const std::int16_t*>(chunk.data());
        sound.samples.insert(sound.samples.end(), first, first + done / sizeof(std::int16_t));
        if (rc == MPG123_DONE) break;
        // MPG123_NEW_FORMAT is read past like OK; any other code ends decoding with the decoder's
        // message.
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            setError(error, "cannot decode " + path + ": " + mpg123_strerror(mh.get()));
            return std::nullopt;
        }
    }
    if (sound.samples.empty()) {
        setError(error, "no MPEG audio in " + path);
        return std::nullopt;
    }
    return sound;
}

// Feeds the samples in pieces of at most 1 MiB because the stream takes an int byte count, so 3
// MiB goes in three calls; the first rejected piece returns false with SDL's message.
bool put(const SdlLibrary& sdl, SDL_AudioStream* stream, const std::vector<std::int16_t>& samples, std::string* error) {
    const auto* bytes = reinterpret_cast<const Uint8*>(samples.data());
    const size_t total = samples.size() * sizeof(std::int16_t);
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < total; at += kPiece) {
        if (sdl.AudioStreamPut(stream, bytes + at, static_cast<int>(std::min(kPiece, total - at))) != 0) {
            setError(error, std::string("cannot convert the sound: ") + sdl.GetError());
            return false;
        }
    }
    return true;
}

// Fills `samples` from the stream; the number of samples it got.
size_t get(const SdlLibrary& sdl, SDL_AudioStream* stream, std::vector<std::int16_t>& samples) {
    auto* bytes = reinterpret_cast<Uint8*>(samples.data());
    const size_t total = samples.size() * sizeof(std::int16_t);
    constexpr size_t kPiece = 1 << 20;
    size_t at = 0;
    while (at < total) {
        int got = sdl.AudioStreamGet(stream, bytes + at, static_cast<int>(std::min(kPiece, total - at)));
        if (got <= 0) break;
        at += static_cast<size_t>(got);
    }
    return at / sizeof(std::int16_t);
}

std::shared_ptr<PcmBuffer> toOutputFormat(NativeSound sound, std::string* error) {
    auto pcm = std::make_shared<PcmBuffer>();
    if (sound.rate == PcmBuffer::kRate && sound.channels == PcmBuffer::kChannels) {
        pcm->samples = std::move(sound.samples);
        return pcm;
    }
    std::string unavailable;
    const SdlLibrary* sdl = SdlLibrary::shared(&unavailable);
    if (!sdl) {
        setError(error, "cannot convert the sound: " + unavailable);
        return nullptr;
    }
    Stream stream(sdl->NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(sound.channels), static_cast<int>(sound.rate),
                                      AUDIO_S16SYS, PcmBuffer::kChannels, PcmBuffer::kRate),
                  StreamDeleter{sdl->FreeAudioStream});
    if (!stream) {
        setError(error, std::string("cannot convert the sound: ") + sdl->GetError());
        return nullptr;
    }
    // The resampler holds back the tail of what it is given until more follows: a tenth of a
    // second of silence pushes the whole sound through, and is cut off again below.
    const size_t frames = sound.samples.size() / static_cast<size_t>(sound.channels);
    sound.samples.resize(sound.samples.size() + static_cast<size_t>(sound.rate / 10 + 64) * sound.channels, 0);
    if (!put(*sdl, stream.get(), sound.samples, error)) return nullptr;
    sdl->AudioStreamFlush(stream.get());
    // The frame count the resampled sound should have, rounded to nearest: 22050 Hz mono with
    // 22050 frames gives (22050*44100 + 11025) / 22050 = 44100 frames, or 88200 samples; reading
    // no more than this leaves the silent padding behind.
    const size_t wanted =
        static_cast<size_t>((static_cast<unsigned long long>(frames) * PcmBuffer::kRate + sound.rate / 2) /
                            static_cast<unsigned long long>(sound.rate));
    pcm->samples.resize(wanted * PcmBuffer::kChannels);
    // Keeps only whole frames of what came out: 88199 samples read become 88198.
    pcm->samples.resize(get(*sdl, stream.get(), pcm->samples) / PcmBuffer::kChannels * PcmBuffer::kChannels);
    if (pcm->samples.empty()) {
        setError(error, "the sound is empty after conversion");
        return nullptr;
    }
    return pcm;
}

}  // namespace

std::shared_ptr<const PcmBuffer> AudioDecoder::decodeFile(const std::string& path, std::string* error) {
    auto sound = decodeNative(path, error);
    if (!sound) return nullptr;
    return toOutputFormat(std::move(*sound), error);
}

}  // namespace platform
