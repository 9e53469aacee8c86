#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/OptionalLibrary.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSink.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

namespace {

using platform::AudioSink;

// A sink of its own on SDL's dummy driver, which takes samples at the real rate and plays
// them nowhere. Waits are real time, bounded by runUntil.
class AudioSinkTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        unsetenv("VELMORA_AUDIO");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto path = platform::Bundle::main().pathForResource("alert6", "mp3");
        ASSERT_TRUE(path);
        pcm = platform::AudioDecoder::decodeFile(*path);
        ASSERT_TRUE(pcm);
    }

    bool finished(AudioSink& sink, AudioSink::VoiceId id) {
        return runUntil([&] { return sink.stats(id) && sink.stats(id)->finished; }, 15.0);
    }

    std::shared_ptr<const platform::PcmBuffer> pcm;
};

TEST_F(AudioSinkTest, DummyDeviceTakesADecodedSoundToItsEnd) {
    AudioSink sink;
    const std::size_t frames = pcm->frames();
    auto id = sink.start(pcm, frames / 2, 1);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(finished(sink, id));
    EXPECT_EQ(sink.state(), AudioSink::State::Audible);
    auto stats = sink.stats(id);
    // The second half, then the whole sound once more, and not a frame beyond.
    EXPECT_EQ(stats->framesConsumed, frames - frames / 2 + frames);
    EXPECT_GT(stats->peak, 8000);
    sink.stop(id);
    EXPECT_FALSE(sink.stats(id));
}

TEST_F(AudioSinkTest, AVoiceStartedWhileTheDeviceOpensIsHeard) {
    // The opener is held after it has seen no voice and before it pauses the idle device; a
    // voice starts meanwhile. Whatever order the two meet in, the device ends up running.
    std::mutex mutex;
    std::condition_variable letGo;
    int looks = 0;
    bool openerHeld = false;
    bool released = false;
    std::optional<bool> openerSawIdle;
    // Made after what its hook uses, so that it is gone, its queue idle, before they are.
    AudioSink sink;
    sink.setBeforeDeviceRunsForTesting([&](bool idle) {
        std::unique_lock lock(mutex);
        if (looks++ > 0) return;
        openerSawIdle = idle;
        openerHeld = true;
        letGo.wait(lock, [&] { return released; });
    });
    sink.open();
    const bool held = runUntil([&] {
        std::lock_guard lock(mutex);
        return openerHeld;
    });
    const auto id = sink.start(pcm, 0, -1);
    {
        std::lock_guard lock(mutex);
        released = true;
        letGo.notify_all();
    }
    ASSERT_TRUE(held);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(openerSawIdle, true);
    EXPECT_TRUE(runUntil([&] { return sink.stats(id) && sink.stats(id)->framesConsumed > 0; }, 15.0));
    sink.stop(id);
}

TEST_F(AudioSinkTest, EndlessVoiceRunsUntilStopped) {
    AudioSink sink;
    auto id = sink.start(pcm, 0, -1);
    ASSERT_TRUE(
        runUntil([&] { return sink.stats(id) && sink.stats(id)->framesConsumed > pcm->frames() + 2048; }, 15.0));
    EXPECT_FALSE(sink.stats(id)->finished);
    sink.stop(id);
    EXPECT_TRUE(sink.voices().empty());
}

TEST_F(AudioSinkTest, PlayerHandsItsPositionAndRemainingLoopsToTheOutput) {
    // The player's own time stands still, so only the output moves on.
    useManualClock();
    AudioSink sink;
    auto player =
        platform::AudioPlayer::create(*platform::Bundle::main().pathForResource("alert6", "mp3"), nullptr, sink);
    ASSERT_TRUE(player);
    player->setNumberOfLoops(1);
    player->setCurrentTime(player->duration() - 0.1);
    player->play();
    auto voices = sink.voices();
    ASSERT_EQ(voices.size(), 1u);
    ASSERT_TRUE(finished(sink, voices[0].first));
    const auto expected = static_cast<double>(pcm->frames()) + 0.1 * platform::PcmBuffer::kRate;
    EXPECT_NEAR(static_cast<double>(sink.stats(voices[0].first)->framesConsumed), expected, 2.0);
    player->pause();
    EXPECT_TRUE(sink.voices().empty());
    player->play();
    EXPECT_EQ(sink.voices().size(), 1u);
    player.reset();
    EXPECT_TRUE(sink.voices().empty());
}

TEST_F(AudioSinkTest, WithoutADeviceTheSinkStaysSilent) {
    struct Case {
        const char* what;
        const char* audio;
        const char* driver;
    };
    for (const Case& c : {Case{"switched off", "none", "dummy"}, Case{"no such driver", nullptr, "no-such-driver"}}) {
        SCOPED_TRACE(c.what);
        if (c.audio)
            setenv("VELMORA_AUDIO", c.audio, 1);
        else
            unsetenv("VELMORA_AUDIO");
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        AudioSink sink;
        sink.open();
        ASSERT_TRUE(runUntil([&] { return sink.state() != AudioSink::State::Opening; }, 15.0));
        EXPECT_EQ(sink.state(), AudioSink::State::Silent);
        EXPECT_EQ(sink.start(pcm, 0, -1), 0u);
        EXPECT_TRUE(sink.voices().empty());
    }
    EXPECT_TRUE(logged("sound output unavailable"));
}

using AudioWithoutSdlTest = velmora::test::VelmoraTest;

TEST_F(AudioWithoutSdlTest, NoPlayerNeedingConversionIsMadeAndTheSinkStaysSilent) {
    if (velmora::test::rerunInFreshProcess()) return;
    ASSERT_TRUE(platform::openLibraryFromForTesting("SDL2", "libSDL2-velmora-absent.so.0"));
    unsetenv("VELMORA_AUDIO");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // The shipped sounds are 22050 Hz mono: SDL converts them, so without it no player is made.
    auto path = platform::Bundle::main().pathForResource("alert6", "mp3");
    ASSERT_TRUE(path);
    std::string error;
    EXPECT_EQ(platform::AudioPlayer::create(*path, &error), nullptr);
    EXPECT_EQ(error.rfind("cannot convert the sound: SDL2 (libSDL2-velmora-absent.so.0) is not available", 0), 0u)
        << error;

    // A sound already in the output's format needs no conversion; the output is silent.
    auto pcm = std::make_shared<platform::PcmBuffer>();
    pcm->samples.assign(platform::PcmBuffer::kRate * platform::PcmBuffer::kChannels / 10, 1000);
    AudioSink sink;
    sink.open();
    ASSERT_TRUE(runUntil([&] { return sink.state() != AudioSink::State::Opening; }, 15.0));
    EXPECT_EQ(sink.state(), AudioSink::State::Silent);
    EXPECT_EQ(sink.start(pcm, 0, -1), 0u);
    EXPECT_TRUE(sink.voices().empty());
    EXPECT_TRUE(logged("sound output unavailable: SDL2 (libSDL2-velmora-absent.so.0) is not available"));
}

}  // namespace
