#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Decoded sound in the one format the output plays: interleaved signed 16-bit stereo frames
// at 44100 Hz, whatever the file's own rate and channel count.
struct PcmBuffer {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    std::vector<std::int16_t> samples;

    std::size_t frames() const { return samples.size() / kChannels; }
    double duration() const { return static_cast<double>(frames()) / kRate; }
};

// MPEG audio files (mp3) decoded whole with libmpg123.
class AudioDecoder {
public:
    // The decoded sound, or nullptr with *error set when the file is missing, unreadable or
    // holds no MPEG audio.
    static std::shared_ptr<const PcmBuffer> decodeFile(const std::string& path, std::string* error = nullptr);
};

}  // namespace platform
