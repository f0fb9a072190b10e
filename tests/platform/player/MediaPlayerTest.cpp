// The media player on a null output: opening, lengths, the position as the output plays, pause,
// stop, seeks, the end of a file, and the errors of a player without a file.
#include "MediaPlayer.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class MediaPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("lutem-player-" + std::to_string(getpid()));
        fs::create_directories(dir);
        ASSERT_EQ(EncodeToneFile((dir / "three.mp3").string(), 3.0, 2, mbr128, mmStereo), "");
        ASSERT_EQ(EncodeToneFile((dir / "short.mp3").string(), 0.3, 2, mbr128, mmStereo), "");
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
    player.Pause(); // resumes
    EXPECT_EQ(player.Mode(), pmPlaying);
    std::this_thread::sleep_for(200ms);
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
    EXPECT_NEAR(double(player.Position()), 2700, 60);
}

TEST_F(MediaPlayerTest, AtTheEndItStopsAtTheLengthAndPlayStartsAgainFromTheBeginning) {
    player.SetFileName((dir / "short.mp3").string());
    player.Open();
    player.Play();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(player.Position(), player.Length());
    EXPECT_EQ(player.Mode(), pmStopped);
    player.Play();
    std::this_thread::sleep_for(100ms);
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
