// The media player on a null output: opening, lengths, the position as the output plays, pause,
// stop, seeks, the end of a file, the errors of a player without a file, and a folder that reads
// slowly.
#include "MediaPlayer.h"
#include "SlowReads.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The encoded files are made once and shared by all the tests through the static folder, while the
// framework builds a new fixture, and so a new player, for each test. No test inherits an open
// file, a position or a volume from another.
class MediaPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("lutem-player-" + std::to_string(getpid()));
        fs::create_directories(dir);
        ASSERT_EQ(EncodeToneFile((dir / "three.mp3").string(), 3.0, 2, mbr128, mmStereo), "");
        ASSERT_EQ(EncodeToneFile((dir / "short.mp3").string(), 0.3, 2, mbr128, mmStereo), "");
        // This file exists but holds no audio, which tells a failure to decode from a failure to
        // find the file.
        std::ofstream((dir / "text.mp3").string()) << "not an mp3 at all, just some words\n";
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    TMediaPlayer player{CreateNullPlayerOutput};
    static inline fs::path dir;
};

} // namespace

TEST_F(MediaPlayerTest, OpensAFileAtPositionZeroWithItsLengthInMilliseconds) {
    player.SetFileName((dir / "three.mp3").string());
    player.Open();
    EXPECT_TRUE(player.DeviceOpen());
    EXPECT_EQ(player.Mode(), pmStopped);
    EXPECT_EQ(player.Position(), 0);
    // Three seconds, plus the encoder's delay and padding (under two frames).
    EXPECT_GE(player.Length(), 3000);
    EXPECT_LE(player.Length(), 3060);
}

TEST_F(MediaPlayerTest, AFileThatCannotBeOpenedRaisesAndLeavesNoDeviceOpen) {
    for (const char* name : {"text.mp3", "missing.mp3"}) {
        // Each round opens a good file first. Without it, a closed device after the failed Open
        // would prove nothing, as it might never have been open.
        player.SetFileName((dir / "three.mp3").string());
        player.Open();
        player.SetFileName((dir / name).string());
        EXPECT_THROW(player.Open(), std::exception) << name;
        EXPECT_FALSE(player.DeviceOpen()) << "the previous file was closed";
        EXPECT_EQ(player.Mode(), pmNotReady);
    }
}

TEST_F(MediaPlayerTest, WithoutAnOpenFilePlayPauseStopAndSeekRaise) {
    EXPECT_THROW(player.Play(), EPlayerError);
    EXPECT_THROW(player.Pause(), EPlayerError);
    EXPECT_THROW(player.Stop(), EPlayerError);
    EXPECT_THROW(player.SetPosition(10), EPlayerError);
    // Asking for the position is the exception: it answers 0 instead of raising.
    EXPECT_EQ(player.Position(), 0);
}

TEST_F(MediaPlayerTest, ThePositionFollowsPlayingPausingStoppingAndSeeking) {
    player.SetFileName((dir / "three.mp3").string());
    player.Open();
    player.Play();
    EXPECT_EQ(player.Mode(), pmPlaying);
    std::this_thread::sleep_for(400ms);
    const int64_t played = player.Position();
    EXPECT_NEAR(double(played), 400, 80);

    player.Pause();
    EXPECT_EQ(player.Mode(), pmPaused);
    const int64_t paused = player.Position();
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(double(player.Position()), double(paused), 10) << "a pause holds the position";
    // Pause is a toggle: called while paused, it plays on from the held position.
    player.Pause(); // resumes
    EXPECT_EQ(player.Mode(), pmPlaying);
    std::this_thread::sleep_for(200ms);
    // Measured from the paused position, not from the start, so that the lateness of the earlier
    // sleeps doesn't add up.
    EXPECT_NEAR(double(player.Position()), double(paused) + 200, 60);

    player.Stop();
    EXPECT_EQ(player.Mode(), pmStopped);
    const int64_t stopped = player.Position();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(player.Position(), stopped) << "stop keeps the position";

    player.Play();
    std::this_thread::sleep_for(100ms);
    player.SetPosition(2500); // seeking stops playback
    EXPECT_EQ(player.Mode(), pmStopped);
    EXPECT_EQ(player.Position(), 2500);
    player.Play();
    std::this_thread::sleep_for(200ms);
    // 2500 plus 200 ms played, still short of the end at 3000 or a little more, so the end of the
    // file can't cut the measure short.
    EXPECT_NEAR(double(player.Position()), 2700, 60);
}

TEST_F(MediaPlayerTest, AtTheEndItStopsAtTheLengthAndPlayStartsAgainFromTheBeginning) {
    player.SetFileName((dir / "short.mp3").string());
    player.Open();
    player.Play();
    // Twice the nominal 300 ms, which leaves room for the encoder's padding and a slow start.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(player.Position(), player.Length());
    EXPECT_EQ(player.Mode(), pmStopped);
    player.Play();
    std::this_thread::sleep_for(100ms);
    // About 100 is expected. A player that had stayed at the end would report at least 300.
    EXPECT_LT(player.Position(), 200) << "played again from the start";
    EXPECT_EQ(player.Mode(), pmPlaying);
}

TEST_F(MediaPlayerTest, SeeksAreClampedToTheFileAndTheVolumeToOneThousand) {
    player.SetFileName((dir / "three.mp3").string());
    player.Open();
    player.SetPosition(-50);
    EXPECT_EQ(player.Position(), 0);
    player.SetPosition(999999);
    EXPECT_EQ(player.Position(), player.Length());
    player.SetVolume(1500);
    EXPECT_EQ(player.Volume(), 1000u);
    player.SetVolume(555);
    EXPECT_EQ(player.Volume(), 555u);
}

TEST_F(MediaPlayerTest, AFolderThatReadsSlowlyNeverHoldsUpTheCallsOfThePlayer) {
    // The whole file takes 0.8 s to read, and the reads stall for 0.25 s every eight frames.
    TSlowReads slow({800, 250, 8});
    player.SetFileName((dir / "three.mp3").string());
    auto start = std::chrono::steady_clock::now();
    player.Open();
    // Reading everything would take 800 ms, so staying under 300 shows that Open returned with
    // most of the file still unread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms) << "Open read the whole file";
    EXPECT_NEAR(double(player.Length()), 3000, 100) << "the file's own estimate";

    // The calls the window's timer and its user make while the reads stall.
    std::chrono::steady_clock::duration longest{};
    // Only the slowest call is kept, so a single one that waits is enough to fail the check at the
    // end.
    auto timed = [&](const std::function<void()>& call) {
        const auto before = std::chrono::steady_clock::now();
        call();
        longest = std::max(longest, std::chrono::steady_clock::now() - before);
    };
    timed([&] { player.Play(); });
    start = std::chrono::steady_clock::now();
    for (int tick = 0; std::chrono::steady_clock::now() - start < 1500ms; ++tick) {
        timed([&] { player.Position(); });
        // With 20 ms per tick, Pause comes about every 300 ms, in turn pausing and resuming, so
        // the calls meet the stalls in both states.
        if (tick % 15 == 14) timed([&] { player.Pause(); });
        std::this_thread::sleep_for(20ms);
    }
    timed([&] { player.Stop(); });
    timed([&] { player.SetPosition(1000); });
    timed([&] { player.Play(); });
    std::this_thread::sleep_for(300ms);
    // Closing is timed while the player is playing, so it may not wait for a stalled read either.
    timed([&] { player.Close(); });
    // The limit is a fifth of one 250 ms stall: a call that sat through even half of one would
    // exceed it.
    EXPECT_LT(longest, 50ms) << "a call waited for the folder";
}

TEST_F(MediaPlayerTest, TheExactLengthFollowsTheEstimateAndPlayingIsHeardToTheEnd) {
    // Here the whole read is spread over 300 ms without stalls. It is set up before Open so that
    // the file's first reads are already slowed.
    TSlowReads slow({300, 0, 1});
    player.SetFileName((dir / "short.mp3").string());
    player.Open();
    const auto start = std::chrono::steady_clock::now();
    // The deadline turns a length that never becomes exact into a failed check below instead of a
    // test that hangs.
    while (!player.LengthExact() && std::chrono::steady_clock::now() - start < 3s)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(player.LengthExact());
    EXPECT_GE(player.Length(), 300);
    EXPECT_LE(player.Length(), 360);
    player.Play();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(player.Mode(), pmStopped);
    // The position is compared with the exact length, which may differ from the estimate that Open
    // started with.
    EXPECT_EQ(player.Position(), player.Length());
}
