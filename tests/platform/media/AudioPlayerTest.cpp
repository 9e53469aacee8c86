/*
 * Drives AudioPlayer on the manual run-loop clock, so playback time moves only through advance()
 * and nothing is heard; a recorder notes every finish callback with its time, result and thread.
 * The fixture loads the first alert, keeps its duration and installs the recorder as delegate.
 * Tests then cover loop counts, pause, stop, seeking, changing loops mid-play, and the lifetimes
 * of player and delegate. A second fixture writes files under the test home to check that creation
 * refuses what is not sound, that each bundled alert decodes, and that the shared output opens
 * only with the first player.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

namespace {

using platform::AudioPlayer;

// Records the run-loop time, the success flag and whether it ran on the main thread, then calls
// onFinish. A test can use onFinish to drop the player from inside the callback.
struct FinishRecorder : platform::AudioPlayerDelegate {
    struct Finish {
        double at;
        bool successfully;
        bool onMainThread;
    };
    std::vector<Finish> finishes;
    std::function<void()> onFinish;

    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override {
        finishes.push_back({platform::RunLoop::main().now(), successfully, platform::RunLoop::isMainThread()});
        if (onFinish) onFinish();
    }
};

// Falls back to an empty path when the resource is missing, so create fails and the caller's
// assertion reports it.
std::string soundPath(int n) {
    return platform::Bundle::main().pathForResource("alert" + std::to_string(n), "mp3").value_or("");
}

// Play time on the manual clock; the output stays silent.
class AudioPlayerTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        player = AudioPlayer::create(soundPath(1));
        ASSERT_TRUE(player);
        // Every expected time below is a multiple of, or an offset from, this duration.
        length = player->duration();
        recorder = std::make_shared<FinishRecorder>();
        // The fixture's shared_ptr keeps the recorder alive, since the player holds its delegate
        // only weakly.
        player->setDelegate(recorder);
    }

    std::shared_ptr<AudioPlayer> player;
    std::shared_ptr<FinishRecorder> recorder;
    double length = 0;
};

// A count of n plays n + 1 times: with 3 loops, finish comes at start + 4·length. Each iteration
// checks 10 ms either side of that point, then runs five more lengths to show no second finish
// arrives.
TEST_F(AudioPlayerTest, FiniteLoopCountPlaysOneTimeMoreThanItSays) {
    for (std::int64_t loops : {0, 1, 3}) {
        SCOPED_TRACE(loops);
        recorder->finishes.clear();
        const double start = platform::RunLoop::main().now();
        const double end = start + length * static_cast<double>(loops + 1);
        player->setNumberOfLoops(loops);
        ASSERT_TRUE(player->play());
        advance(end - start - 0.01);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(recorder->finishes.empty());
        advance(0.02);
        EXPECT_FALSE(player->isPlaying());
        ASSERT_EQ(recorder->finishes.size(), 1u);
        EXPECT_NEAR(recorder->finishes[0].at, end, 1e-9);
        EXPECT_TRUE(recorder->finishes[0].successfully);
        EXPECT_TRUE(recorder->finishes[0].onMainThread);
        // Finishing rewinds to 0, which lets the next iteration start from the top.
        EXPECT_EQ(player->currentTime(), 0.0);
        advance(length * 5);
        EXPECT_EQ(recorder->finishes.size(), 1u);
    }
}

TEST_F(AudioPlayerTest, NegativeLoopCountRepeatsUntilPaused) {
    player->setNumberOfLoops(-1);
    player->play();
    // With -1 the position wraps: after 40 lengths plus 0.3 s it reads 0.3, and no finish is ever
    // reported.
    advance(length * 40 + 0.3);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-6);
    player->pause();
    advance(length * 40);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-6);
    EXPECT_TRUE(recorder->finishes.empty());
}

TEST_F(AudioPlayerTest, PauseKeepsThePositionAndPlayGoesOnFromIt) {
    player->play();
    advance(0.4);
    player->pause();
    player->pause();  // a second pause changes nothing
    advance(10);
    EXPECT_NEAR(player->currentTime(), 0.4, 1e-9);
    EXPECT_TRUE(recorder->finishes.empty());
    player->play();
    advance(0.1);
    EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);
    advance(length);
    ASSERT_EQ(recorder->finishes.size(), 1u);
    // Playback resumed at 10.4 s with 0.4 s already played, so the end falls at 10.4 + (length −
    // 0.4), which is 10 + length.
    EXPECT_NEAR(recorder->finishes[0].at, 10.0 + length, 1e-9);
}

TEST_F(AudioPlayerTest, StopEndsPlayWithoutTheFinishedCallback) {
    player->setNumberOfLoops(2);
    player->play();
    advance(length + 0.2);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.2, 1e-9);
    advance(length * 10);
    EXPECT_TRUE(recorder->finishes.empty());
    // Played again, the remaining loops follow from where it stood.
    player->play();
    // Three plays take 3·length, and L + 0.2 of that was played before the stop, so 2·length − 0.2
    // remains.
    advance(length * 2 - 0.2);
    ASSERT_EQ(recorder->finishes.size(), 1u);
}

// After a seek back to 0.1, the end lies length − 0.1 from that moment, and it is checked 10 ms
// either side. A seek past the end clamps to the duration.
TEST_F(AudioPlayerTest, MovingThePositionMovesTheEnd) {
    player->setCurrentTime(length - 0.25);
    player->play();
    advance(0.2);
    EXPECT_TRUE(player->isPlaying());
    player->setCurrentTime(0.1);
    advance(length - 0.1 - 0.01);
    EXPECT_TRUE(recorder->finishes.empty());
    advance(0.02);
    EXPECT_EQ(recorder->finishes.size(), 1u);
    player->setCurrentTime(length + 5);
    EXPECT_NEAR(player->currentTime(), length, 1e-9);
}

// Loops are counted from the first play. After 2 loops and 0.3 s, a count of 3 allows 4 plays in
// all, so finish arrives at 4·length, which is 2·length − 0.3 after the change.
TEST_F(AudioPlayerTest, ChangingTheLoopCountWhilePlayingCountsLoopsAlreadyPlayed) {
    player->setNumberOfLoops(-1);
    player->play();
    advance(length * 2 + 0.3);
    player->setNumberOfLoops(3);
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-6);
    advance(length * 2 - 0.3 - 0.01);
    EXPECT_TRUE(recorder->finishes.empty());
    advance(0.02);
    ASSERT_EQ(recorder->finishes.size(), 1u);
    EXPECT_NEAR(recorder->finishes[0].at, length * 4, 1e-6);
}

TEST_F(AudioPlayerTest, DroppedPlayerEndsSilently) {
    player->setNumberOfLoops(1);
    player->play();
    advance(0.1);
    std::weak_ptr<AudioPlayer> weak = player;
    // Releasing the only reference destroys the player mid-play, and its scheduled end must report
    // nothing afterwards.
    player.reset();
    EXPECT_TRUE(weak.expired());
    advance(length * 4);
    EXPECT_TRUE(recorder->finishes.empty());
}

TEST_F(AudioPlayerTest, DelegateIsHeldWeaklyAndMayDropThePlayer) {
    std::weak_ptr<FinishRecorder> weakRecorder = recorder;
    // The delegate dies before play, so finishing must cope with an expired weak delegate.
    recorder.reset();
    EXPECT_TRUE(weakRecorder.expired());
    player->play();
    advance(length * 2);
    EXPECT_FALSE(player->isPlaying());

    auto second = AudioPlayer::create(soundPath(2));
    ASSERT_TRUE(second);
    auto listener = std::make_shared<FinishRecorder>();
    // Captured by reference, so the callback resets the test's own pointer and destroys second
    // while it is reporting its finish.
    listener->onFinish = [&second] { second.reset(); };
    second->setDelegate(listener);
    second->play();
    advance(second->duration() + 0.1);
    EXPECT_EQ(listener->finishes.size(), 1u);
    EXPECT_FALSE(second);
}

// Creation decodes the file at once; what is no sound fails with an error.
class AudioPlayerCreationTest : public velmora::test::VelmoraTest {
protected:
    // Writes the bytes under the test home and returns the path, so each case has a real file to
    // open.
    std::string fileWith(const std::string& name, const std::string& bytes) {
        std::string path = home() + "/" + name;
        writeFile(path, bytes);
        return path;
    }
};

TEST_F(AudioPlayerCreationTest, WhatIsNoSoundFailsWithAnError) {
    // A fixed seed keeps the noise identical on every run.
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (auto& c : noise) c = static_cast<char>(random());
    // Reads up to 1 MiB of the first alert and keeps only 40 bytes, which serve as the file cut
    // inside its first frame.
    std::string halfFrame = platform::FileManager::contentsAtPath(soundPath(1), 1 << 20).value_or("").substr(0, 40);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing file", home() + "/nothing.mp3"},
        {"folder", home()},
        {"empty file", fileWith("empty.mp3", "")},
        {"text", fileWith("text.mp3", "This is no sound, only a few words of text.\n")},
        {"noise", fileWith("noise.mp3", noise)},
        {"png", fileWith("picture.mp3", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))},
        {"id3 tag only", fileWith("tag.mp3", std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(10, '\0'))},
        {"cut inside the first frame", fileWith("cut.mp3", halfFrame)},
    };
    // Each case must both return null and fill error.
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        std::string error;
        EXPECT_FALSE(AudioPlayer::create(path, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Decodes all 13 alerts directly. Each must last between 0.5 and 3 s, peak above 8000 in sample
// magnitude, and differ from every earlier alert by more than 0.04 s.
TEST_F(AudioPlayerCreationTest, EveryAlertSoundDecodesToItsOwnShortSound) {
    std::vector<std::shared_ptr<const platform::PcmBuffer>> sounds;
    for (int n = 1; n <= 13; ++n) {
        SCOPED_TRACE(n);
        std::string error;
        auto pcm = platform::AudioDecoder::decodeFile(soundPath(n), &error);
        ASSERT_TRUE(pcm) << error;
        EXPECT_GE(pcm->duration(), 0.5);
        EXPECT_LE(pcm->duration(), 3.0);
        int peak = 0;
        for (auto s : pcm->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 8000);
        // Lengths of their own: a player's duration tells which sound it holds.
        for (const auto& other : sounds) EXPECT_GT(std::abs(pcm->duration() - other->duration()), 0.04);
        sounds.push_back(pcm);
    }
    // Tone 1 is four beeps of a quarter second: the conversion to the output rate keeps the
    // whole sound, tail included.
    EXPECT_NEAR(sounds[0]->duration(), 1.0, 0.002);
}

TEST_F(AudioPlayerCreationTest, TheOutputOpensWithTheFirstPlayerNotWithTheSession) {
    // The shared output opens once per process: looked at before anything else opened it.
    if (velmora::test::rerunInFreshProcess()) return;
    auto& session = platform::AudioSession::sharedInstance();
    EXPECT_TRUE(session.setCategory(platform::AudioSessionCategory::Playback));
    EXPECT_TRUE(session.setActive(true));
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::Playback);
    EXPECT_TRUE(session.isActive());
    // Choosing a category and activating the session leave the sink closed. prepareToPlay on the
    // first player is what opens it.
    EXPECT_EQ(platform::AudioSink::shared().state(), platform::AudioSink::State::Closed);

    auto player = AudioPlayer::create(soundPath(1));
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->prepareToPlay());
    EXPECT_NE(platform::AudioSink::shared().state(), platform::AudioSink::State::Closed);
}

}  // namespace
