// Without a sound server, and with one that is killed while in use or answers late: the capture
// source and the mixer fail with their own error codes, quickly, and never abort; once the server
// is back they find it again. The server-less tests run with PULSE_SERVER pointing nowhere; the
// others start a daemon of their own.
#include "AuException.h"
#include "DXAudioIn.h"
#include "EngineFixtures.h"
#include "PulseBench.h"
#include "ReadBlock.h"
#include "WaveMixer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The recorder's capture settings on the private server's null sink's monitor.
bool CaptureTheNullSink(TDXAudioIn& in) {
    in.SetInBitsPerSample(16);
    in.SetInChannels(2);
    in.SetInSampleRate(44100);
    in.SetPollingInterval(50);
    for (int32_t i = 0; i < in.DeviceCount(); ++i)
        if (in.DeviceName(i) == "Monitor of LutemNull") {
            in.SetDeviceNumber(i);
            return true;
        }
    return false;
}

// Opens the mixer of the private server's null sink's monitor.
bool MixTheNullSink(TSystemMixer& mixer) {
    std::vector<std::string> names;
    mixer.GetMixerNames(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "Monitor of LutemNull") {
            mixer.SetMixerID(uint32_t(i));
            return mixer.MixerName() == names[i];
        }
    return false;
}

std::string SourceVolume() {
    return RunCommand("pactl get-source-volume lutem_null.monitor");
}

} // namespace

TEST(NoSoundServerTest, NoDevicesAndInitRaisesInvalidDeviceNumberWithoutHanging) {
    const auto start = Clock::now();
    TDXAudioIn in;
    EXPECT_EQ(in.DeviceCount(), 0);
    EXPECT_EQ(in.DeviceName(0), "");
    try {
        in.Init();
        FAIL() << "Init must raise";
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "Invalid device number");
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST(NoSoundServerTest, TheMixerHasNoDeviceAndItsLinesFailWithoutHanging) {
    const auto start = Clock::now();
    TSystemMixer mixer;
    EXPECT_EQ(mixer.MixerCount(), 0);
    EXPECT_EQ(mixer.Handle(), 0u);
    EXPECT_EQ(mixer.Destination()->Volume(), -1);
    EXPECT_NE(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    mixer.Destination()->SetVolume(50);
    EXPECT_NE(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST(SoundServerLossTest, TheMixerOfAKilledServerFailsWithNoDriverWritesNothingAndFindsItAgain) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    RunCommand("pactl set-source-volume lutem_null.monitor 70%");
    TSystemMixer mixer;
    ASSERT_TRUE(MixTheNullSink(mixer));
    ASSERT_EQ(mixer.Destination()->Volume(), 70);

    server.Kill();
    // Every call on a line: refused with the mixer API's code for a missing driver, at once.
    const auto start = Clock::now();
    mixer.Destination()->SetVolume(30);
    EXPECT_EQ(mixer.Destination()->LastError(), MMSYSERR_NODRIVER);
    EXPECT_EQ(mixer.Destination()->Volume(), -1);
    EXPECT_EQ(mixer.Destination()->LastError(), MMSYSERR_NODRIVER);
    mixer.Destination()->SelectSource(0);
    EXPECT_NE(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    EXPECT_LT(Clock::now() - start, 2s);

    // The server comes back (with its own settings): the mixer finds it again, and the volume
    // refused while it was gone is not written behind the user's back.
    ASSERT_TRUE(server.Start());
    RunCommand("pactl set-source-volume lutem_null.monitor 80%");
    mixer.Refresh(false);
    ASSERT_TRUE(MixTheNullSink(mixer));
    EXPECT_EQ(mixer.Destination()->Volume(), 80);
    EXPECT_NE(SourceVolume().find("/  80% /"), std::string::npos) << SourceVolume();
    mixer.Destination()->SetVolume(40);
    EXPECT_EQ(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    EXPECT_NE(SourceVolume().find("/  40% /"), std::string::npos) << SourceVolume();
}

TEST(SoundServerLossTest, CaptureFromAKilledServerEndsItsDataAndOpensAgainOnceItIsBack) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    TDXAudioIn in;
    ASSERT_TRUE(CaptureTheNullSink(in));
    std::vector<uint8_t> block(4410 * 4);
    bool end = false;
    in.Init();
    ASSERT_EQ(ReadBlock(&in, block.data(), uint32_t(block.size()), end), block.size());

    server.Kill();
    const auto killed = Clock::now();
    while (!end && Clock::now() - killed < 3s)
        ReadBlock(&in, block.data(), uint32_t(block.size()), end);
    EXPECT_TRUE(end) << "a lost server ends the data";
    in.Flush();
    EXPECT_EQ(InitError(in), "Failed to create DirectSound device: DSERR_NODRIVER");
    in.Flush();
    in.RefreshDevices();
    EXPECT_EQ(in.DeviceCount(), 0);

    ASSERT_TRUE(server.Start());
    in.RefreshDevices();
    ASSERT_TRUE(CaptureTheNullSink(in));
    ASSERT_EQ(InitError(in), "");
    EXPECT_EQ(ReadBlock(&in, block.data(), uint32_t(block.size()), end), block.size());
    EXPECT_FALSE(end);
    in.Flush();
}

TEST(SoundServerLossTest, AServerThatAnswersLateIsWaitedForBrieflyAndFoundOnceItAnswers) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    server.Freeze();
    // Mixer and capture come up while the server does not answer, then it does.
    std::thread thaw([&] {
        std::this_thread::sleep_for(1500ms);
        server.Thaw();
    });
    TSystemMixer mixer;
    TDXAudioIn in;
    thaw.join();
    mixer.Refresh(false);
    EXPECT_TRUE(MixTheNullSink(mixer));
    EXPECT_GE(mixer.Destination()->Volume(), 0);
    in.RefreshDevices();
    EXPECT_TRUE(CaptureTheNullSink(in));
}
