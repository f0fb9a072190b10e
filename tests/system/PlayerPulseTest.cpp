// The media player on the real sound server: played into a null sink of the test's own and heard
// through its monitor, after a seek, at the volume asked, without touching the output's volume,
// and from a folder that reads slowly.
#include "EngineFixtures.h"
#include "MP3Out.h"
#include "MediaPlayer.h"
#include "PulseBench.h"
#include "SlowReads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Two seconds at 500 Hz, then two at 1500 Hz.
std::string TwoToneFile() {
    const std::string path =
        (fs::temp_directory_path() / ("lutem-two-tones-" + std::to_string(getpid()) + ".mp3"))
            .string();
    auto pcm = SineTone(44100, 2, 500, 2.0);
    const auto second = SineTone(44100, 2, 1500, 2.0);
    pcm.insert(pcm.end(), second.begin(), second.end());
    TMemorySource source(pcm);
    TMP3Out out;
    out.SetInput(&source);
    out.SetFileName(path);
    EXPECT_TRUE(RunToEnd(out));
    return path;
}

// The first line of a command's output that holds `key`, from the key on.
std::string PactlLine(const std::string& command, const std::string& key) {
    const std::string out = RunCommand(command);
    const size_t at = out.find(key);
    if (at == std::string::npos) return {};
    return out.substr(at, out.find('\n', at) - at);
}

} // namespace

TEST(PlayerPulseTest, AfterASeekTheRightAudioIsHeardAndThePositionIsWhatTheListenerHears) {
    REQUIRE_SOUND_SERVER();
    const std::string file = TwoToneFile();
    TTestNullSink sink("player");
    ASSERT_TRUE(sink.Loaded());
    // Silence at a low latency keeps the null sink rendering finely: alone, an idle null sink
    // renders two seconds at a time.
    TTonePlayer keepAlive(sink.SinkName(), 1000, 0.0, 8.0);
    sink.WaitForFirstBlock();
    TMediaPlayer player([&] { return CreatePulsePlayerOutput(sink.SinkName()); });
    player.SetFileName(file);
    player.Open();
    EXPECT_NEAR(double(player.Length()), 4000, 60);
    player.Play();
    std::this_thread::sleep_for(300ms);
    player.SetPosition(2500); // seeking stops playback
    EXPECT_EQ(player.Mode(), pmStopped);
    std::this_thread::sleep_for(300ms);
    TMonitorRecorder monitor(sink.SinkName());
    std::this_thread::sleep_for(200ms);
    const auto started = std::chrono::steady_clock::now();
    player.Play();
    std::this_thread::sleep_for(800ms);
    const double position = double(player.Position());
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(monitor.Failed());
    const auto heard = monitor.FirstSound(1000);
    ASSERT_TRUE(heard);
    const double latency = std::chrono::duration<double, std::milli>(*heard - started).count();
    const auto x = monitor.Left();
    // From the first sound on, only the tone after the seek point: 1500 Hz.
    const size_t onset = Onset(x, 1000);
    ASSERT_GT(x.size(), onset + 44100 / 2);
    const double early = Frequency(x, onset + 441, onset + 441 * 10);
    const double later = Frequency(x, onset + 441 * 10, onset + 44100 / 2);
    std::cout << "after the seek: " << early << " Hz at once, " << later << " Hz later; heard "
              << latency << " ms after Play; position " << position << " ms after " << elapsed
              << " ms of play\n";
    EXPECT_NEAR(early, 1500, 30) << "audio from before the seek point was heard";
    EXPECT_NEAR(later, 1500, 10);
    // The position counts what was heard: it lags the wall clock by the time to the first sound.
    EXPECT_NEAR(position, 2500 + elapsed - latency, 60);
    player.Close();
    fs::remove(file);
}

TEST(PlayerPulseTest, TheVolumeIsTheStreamsOwnAndTheOutputKeepsItsVolume) {
    REQUIRE_SOUND_SERVER();
    const std::string file = TwoToneFile();
    TTestNullSink sink("volume");
    ASSERT_TRUE(sink.Loaded());
    const std::string sinkVolume = PactlLine("pactl get-sink-volume " + sink.SinkName(), "Volume:");
    TMediaPlayer player([&] { return CreatePulsePlayerOutput(sink.SinkName()); });
    player.SetFileName(file);
    player.Open();
    player.SetVolume(500);
    player.Play();
    std::this_thread::sleep_for(300ms);
    player.SetVolume(125);
    std::this_thread::sleep_for(200ms);
    // The stream's volume: 0.125 as a linear factor is pactl's 50 % (a cubic scale).
    const std::vector<std::string> inputs = OwnStreams("sink-inputs");
    ASSERT_EQ(inputs.size(), 1u) << "this process plays one stream";
    EXPECT_NE(inputs[0].find("media.name = \"Lecture\""), std::string::npos) << inputs[0];
    EXPECT_NE(inputs[0].find("/  50% /"), std::string::npos) << inputs[0];
    EXPECT_EQ(PactlLine("pactl get-sink-volume " + sink.SinkName(), "Volume:"), sinkVolume)
        << "the output's own volume changed";
    player.Close();
    fs::remove(file);
}

TEST(PlayerPulseTest, AFolderThatReadsSlowlyNeverHoldsUpTheWindowsTimer) {
    REQUIRE_SOUND_SERVER();
    const std::string file = TwoToneFile();
    TTestNullSink sink("slow");
    ASSERT_TRUE(sink.Loaded());
    // Every eighth frame waits a quarter of a second for the disk.
    TSlowReads slow({800, 250, 8});
    TMediaPlayer player([&] { return CreatePulsePlayerOutput(sink.SinkName()); });
    player.SetFileName(file);
    player.Open();
    player.Play();
    // The window's timer asks for the position every 25 ms; libpulse's lock is taken for it.
    std::chrono::steady_clock::duration longest{};
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2s) {
        const auto before = std::chrono::steady_clock::now();
        player.Position();
        longest = std::max(longest, std::chrono::steady_clock::now() - before);
        std::this_thread::sleep_for(25ms);
    }
    const double position = double(player.Position());
    player.Close();
    std::cout << "longest position call: "
              << std::chrono::duration<double, std::milli>(longest).count() << " ms; heard "
              << position << " ms in 2 s\n";
    EXPECT_LT(longest, 50ms) << "the stream's callback read the file under libpulse's lock";
    EXPECT_GT(position, 500) << "the sound goes on, if late";
    fs::remove(file);
}
