/*
 * Tests drive one RZPlayer per case on the manual clock: they store a sound name under
 * kAlertSoundKey in the user defaults, call startPlay or demoPlayName, advance the clock, and find
 * out which sound is current by comparing the current player's duration with lengthOf. The fixture
 * records the clock time of every kNormalPlayFinishedNotification in finishedAt, so a test sees
 * both whether and when a finish was reported. Failed player builds are counted as captured
 * console lines equal to kFailedLine, and several tests compare that count before and after a
 * call.
 */
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "common/CommonNames.h"
#include "common/RZPlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OptionalLibrary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioPlayer.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

namespace {

// The whole console line that failures() counts; a line with any extra text is not counted.
const char* kFailedLine = "init AVAudioPlayer failed!";

// Builds a separate player for the shipped resource alert<n>.mp3 and returns its duration, or -1
// when the resource or the player is missing.
double lengthOf(int n) {
    auto path = platform::Bundle::main().pathForResource("alert" + std::to_string(n), "mp3");
    auto player = path ? platform::AudioPlayer::create(*path) : nullptr;
    return player ? player->duration() : -1.0;
}

// A fresh player on the manual clock with the output silenced; every sound has a length of
// its own, so the current player's duration names the sound it plays.
class RZPlayerTest : public velmora::test::VelmoraTest {
protected:
    // useManualClock makes time move only through advance, so loop and finish times below are
    // exact; the observer is in place before any test plays, so every finish lands in finishedAt.
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        player = std::make_shared<RZPlayer>();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, kNormalPlayFinishedNotification,
            [this](const platform::Notification&) { finishedAt.push_back(platform::RunLoop::main().now()); });
    }

    // Writes the setting that RZPlayer reads at each startPlay; the cases below pass a default
    // Value as the missing setting.
    void store(platform::Value sound) {
        platform::UserDefaults::standard().setObject(std::move(sound), kAlertSoundKey);
    }

    // Duration of the current player, or -1 when RZPlayer holds none.
    double playingLength() const { return player->mainPlayer() ? player->mainPlayer()->duration() : -1.0; }

    // The capture keeps every line since it started, so this is a running total.
    long failures() const {
        auto lines = platform::DebugConsole::captured();
        return std::count(lines.begin(), lines.end(), std::string(kFailedLine));
    }

    std::shared_ptr<RZPlayer> player;
    // Clock times of each finish notification, in the order they arrived.
    std::vector<double> finishedAt;
};

// Each case first gets alert2 playing, so the check shows that a no-sound value stops and releases
// a running tone rather than only starting nothing.
TEST_F(RZPlayerTest, NoSoundValuesPlayNothingAndSilenceTheTone) {
    const std::vector<std::pair<const char*, platform::Value>> cases = {
        {"missing", platform::Value()}, {"empty", ""},   {"sound 0", "alert0"},
        {"no number", "alertbell"},     {"number 0", 0},
    };
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        store("alert2");
        player->startPlay();
        ASSERT_TRUE(player->checkIsPlaying());
        // A weak_ptr holds no ownership, so expired() proves RZPlayer dropped its last reference
        // to the old player.
        std::weak_ptr<platform::AudioPlayer> tone = player->mainPlayer();

        store(value);
        // Every value here resolves to index 0: missing, empty, alert0, a name with no digits and
        // the number 0.
        EXPECT_EQ(RZPlayer::alertSoundIndex(), 0);
        player->startPlay();
        EXPECT_FALSE(player->checkIsPlaying());
        EXPECT_FALSE(player->mainPlayer());
        EXPECT_TRUE(tone.expired());
    }
    EXPECT_EQ(failures(), 0);
}

// numberOfLoops -1 loops without end: after 30 whole lengths plus 0.5 s it still plays, nothing is
// reported, and the position is 0.5 s into the sound.
TEST_F(RZPlayerTest, StoredSoundLoopsUntilPaused) {
    store("alert13");
    EXPECT_EQ(RZPlayer::alertSoundIndex(), 13);
    player->startPlay();
    EXPECT_NEAR(playingLength(), lengthOf(13), 1e-9);
    EXPECT_EQ(player->mainPlayer()->numberOfLoops(), -1);
    advance(lengthOf(13) * 30 + 0.5);
    EXPECT_TRUE(player->checkIsPlaying());
    EXPECT_TRUE(finishedAt.empty());

    auto tone = player->mainPlayer();
    player->pause();
    EXPECT_FALSE(player->checkIsPlaying());
    EXPECT_EQ(player->mainPlayer(), tone);  // paused, still the current player
    EXPECT_NEAR(player->getCurrentTime(), 0.5, 1e-4);
}

// A second startPlay replaces the player even while one plays, and the new one starts at 0 rather
// than at the 0.7 s reached before.
TEST_F(RZPlayerTest, StartingAgainLeavesOneSoundFromItsBeginning) {
    store("alert4");
    player->startPlay();
    advance(0.7);
    player->pause();
    player->pause();  // nothing plays: nothing happens
    std::weak_ptr<platform::AudioPlayer> first = player->mainPlayer();

    player->startPlay();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(player->checkIsPlaying());
    EXPECT_EQ(player->getCurrentTime(), 0.0f);

    std::weak_ptr<platform::AudioPlayer> second = player->mainPlayer();
    player->startPlay();
    EXPECT_TRUE(second.expired());
    EXPECT_TRUE(player->checkIsPlaying());
}

// A preview drops the looping tone and plays its sound exactly twice: 0.01 s before two lengths
// nothing is reported, and 0.02 s later one notification arrives carrying start + 2 lengths.
TEST_F(RZPlayerTest, PreviewReplacesTheTonePlaysTwiceThenReports) {
    store("alert1");
    player->startPlay();
    advance(0.5);
    std::weak_ptr<platform::AudioPlayer> tone = player->mainPlayer();

    player->demoPlayName("alert5");
    EXPECT_TRUE(tone.expired());
    EXPECT_NEAR(playingLength(), lengthOf(5), 1e-9);
    const double start = platform::RunLoop::main().now();
    advance(lengthOf(5) * 2 - 0.01);
    EXPECT_TRUE(player->checkIsPlaying());
    EXPECT_TRUE(finishedAt.empty());
    advance(0.02);
    ASSERT_EQ(finishedAt.size(), 1u);
    EXPECT_NEAR(finishedAt[0], start + lengthOf(5) * 2, 1e-9);
    EXPECT_FALSE(player->checkIsPlaying());

    // The next open-server cycle finds nothing playing and starts the tone again.
    player->startPlay();
    // The tone comes back from the setting (alert1) and loops again, so five lengths later it
    // still plays and no second notification follows.
    EXPECT_NEAR(playingLength(), lengthOf(1), 1e-9);
    advance(lengthOf(1) * 5);
    EXPECT_TRUE(player->checkIsPlaying());
    EXPECT_EQ(finishedAt.size(), 1u);
}

// The first preview, replaced after 0.2 s, never reports; the single notification is alert5
// finishing its two plays.
TEST_F(RZPlayerTest, ANewPreviewStopsTheOneBefore) {
    player->demoPlayName("alert3");
    advance(0.2);
    std::weak_ptr<platform::AudioPlayer> first = player->mainPlayer();
    player->demoPlayName("alert5");
    EXPECT_TRUE(first.expired());
    advance(lengthOf(5) * 2 + 0.01);
    EXPECT_EQ(finishedAt.size(), 1u);
}

// A setting changed mid-play leaves the running tone alone; only the next startPlay reads it.
TEST_F(RZPlayerTest, ChangedSettingWaitsForTheNextStart) {
    store("alert2");
    player->startPlay();
    auto tone = player->mainPlayer();
    store("alert3");
    advance(lengthOf(2) * 3);
    EXPECT_EQ(player->mainPlayer(), tone);
    EXPECT_NEAR(playingLength(), lengthOf(2), 1e-9);
    player->startPlay();
    EXPECT_NEAR(playingLength(), lengthOf(3), 1e-9);
}

// Three names that yield no player: an absent resource, a name leaving its resource, and a
// non-audio file found first in the test's folder. Each attempt logs one line, so two startPlays
// give before + 2 and the preview before + 3.
TEST_F(RZPlayerTest, SoundThatCannotBeMadeIsLoggedEachTime) {
    // A folder of our own in front of the shipped resources, with a broken sound 3.
    const std::string resources = home() + "/resources";
    writeFile(resources + "/alert3.mp3", "no sound in here");
    std::string searched = resources;
    // The test's folder comes first, then the bundle's own resource directories, joined by ':'.
    for (const auto& dir : platform::Bundle::main().resourceDirectories()) searched += ":" + dir;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing resource", "alert14"},
        {"out of the resources", "alert1/../alert1"},
        {"not a sound", "alert3"},
    };
    for (const auto& [what, name] : cases) {
        SCOPED_TRACE(what);
        // Set at the start of each case and removed at its end, so every case begins from the same
        // search path.
        setenv("VELMORA_RESOURCES", searched.c_str(), 1);
        store("alert1");
        player->startPlay();
        ASSERT_TRUE(player->checkIsPlaying());
        const long before = failures();

        store(name);
        player->startPlay();
        EXPECT_FALSE(player->checkIsPlaying());
        EXPECT_FALSE(player->mainPlayer());
        player->startPlay();
        EXPECT_EQ(failures(), before + 2);

        player->demoPlayName(name);
        EXPECT_FALSE(player->mainPlayer());
        EXPECT_EQ(failures(), before + 3);
        unsetenv("VELMORA_RESOURCES");
    }
    EXPECT_TRUE(finishedAt.empty());
}

// Only a successful finish of the current player is reported: a foreign player or a failed finish
// adds nothing.
TEST_F(RZPlayerTest, OnlyTheCurrentPlayerFinishingWellIsReported) {
    player->demoPlayName("alert6");
    auto other = platform::AudioPlayer::create(*platform::Bundle::main().pathForResource("alert1", "mp3"));
    ASSERT_TRUE(other);
    player->audioPlayerDidFinishPlaying(*other, true);
    player->audioPlayerDidFinishPlaying(*player->mainPlayer(), false);
    EXPECT_TRUE(finishedAt.empty());
    player->audioPlayerDidFinishPlaying(*player->mainPlayer(), true);
    EXPECT_EQ(finishedAt.size(), 1u);
}

// With no current player the accessors answer 0 and the control calls do nothing; after a preview,
// goToTime then pause and resume keep the 1.0 s position.
TEST_F(RZPlayerTest, WithoutAPlayerTheAccessorsAnswerZero) {
    EXPECT_EQ(player->rzPlayerStatus(), 4);
    EXPECT_FALSE(player->checkIsPlaying());
    EXPECT_EQ(player->getCurrentTime(), 0.0f);
    EXPECT_EQ(player->getCurrentDuration(), 0.0f);
    player->goToTime(1.0);
    player->resume();
    player->pause();
    EXPECT_FALSE(player->mainPlayer());

    player->demoPlayName("alert2");
    player->goToTime(1.0);
    player->pause();
    player->resume();
    EXPECT_TRUE(player->checkIsPlaying());
    EXPECT_NEAR(player->getCurrentTime(), 1.0, 1e-6);
    EXPECT_NEAR(player->getCurrentDuration(), lengthOf(2), 1e-6);
}

// Four threads ask for the shared instance at once; each must get the address this thread gets
// afterwards.
TEST_F(RZPlayerTest, SharedPlayerIsOneInstance) {
    RZPlayer* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = &RZPlayer::sharePlayer(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &RZPlayer::sharePlayer());
}

TEST_F(RZPlayerTest, WithoutSdlNoPlayerIsMadeAndNothingPlays) {
    if (velmora::test::rerunInFreshProcess()) return;
    // Points the library lookup at a file that does not exist, so no audio player can be made.
    ASSERT_TRUE(platform::openLibraryFromForTesting("SDL2", "libSDL2-velmora-absent.so.0"));
    // As for a sound that cannot be read: the line, no current player, silence; asked again, the same.
    store("alert1");
    player->startPlay();
    EXPECT_FALSE(player->mainPlayer());
    EXPECT_FALSE(player->checkIsPlaying());
    // Each attempt logs once: two startPlays give 1 then 2, the preview 3.
    EXPECT_EQ(failures(), 1);
    player->startPlay();
    EXPECT_EQ(failures(), 2);

    player->demoPlayName("alert5");
    EXPECT_FALSE(player->mainPlayer());
    EXPECT_FALSE(player->checkIsPlaying());
    EXPECT_EQ(failures(), 3);
    player->pause();
    // Ten seconds pass with no player, so no finish can be reported.
    advance(10);
    EXPECT_TRUE(finishedAt.empty());
    EXPECT_TRUE(logged("SDL2 (libSDL2-velmora-absent.so.0) is not available"));
}

}  // namespace
