// The mixer on the real sound server: every source is a device named by its description (cut to
// 31 characters, as the capture devices' names are) and known by the source's own name, as its
// capture device is; a monitor's line has no target, the volume reaches the server, and the
// server's changes come back as notices on the main thread.
#include "DXAudioIn.h"
#include "EngineFixtures.h"
#include "PulseBench.h"
#include "WaveMixer.h"

#include <gtest/gtest.h>

namespace {

int32_t MixerNamed(TSystemMixer& mixer, const std::string& name) {
    std::vector<std::string> names;
    mixer.GetMixerNames(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int32_t(i);
    return -1;
}

} // namespace

TEST(MixerPulseTest, EverySourceIsADeviceNamedAsItsCaptureDevice) {
    REQUIRE_SOUND_SERVER();
    TTestNullSink a("mixa"), b("mixb");
    ASSERT_TRUE(a.Loaded() && b.Loaded());
    TSystemMixer mixer;
    TDXAudioIn capture;
    ASSERT_GE(mixer.MixerCount(), 2);
    for (const TTestNullSink* sink : {&a, &b}) {
        const std::string name = CutToCharacters(sink->MonitorDescription(), 31);
        const int32_t device = MixerNamed(mixer, name);
        ASSERT_GE(device, 0) << name;
        mixer.SetMixerID(uint32_t(device));
        EXPECT_EQ(mixer.MixerName(), name);
        EXPECT_EQ(mixer.DestinationCount(), 1);
        EXPECT_EQ(mixer.Destination()->TargetType(), mtWaveIn);
        EXPECT_TRUE(mixer.Destination()->Has(mcVolume));
        EXPECT_TRUE(mixer.Destination()->Has(mcMute));
        EXPECT_FALSE(mixer.Destination()->Has(mcSelect)) << "a null sink's monitor has no ports";
        ASSERT_EQ(mixer.LineCount(), 1);
        EXPECT_EQ(mixer.Lines(0)->Name(), sink->MonitorDescription());
        EXPECT_EQ(mixer.Lines(0)->TargetType(), mtUndefined) << "a monitor comes after inputs";
        EXPECT_EQ(mixer.MixerDescription(), sink->MonitorDescription());
        // The capture device of the same identity: what pairs an input with its device.
        EXPECT_EQ(mixer.MixerIdentity(), sink->SinkName() + ".monitor");
        int matches = 0;
        for (int32_t k = 0; k < capture.DeviceCount(); ++k)
            if (capture.DeviceIdentity(k) == mixer.MixerIdentity()) {
                ++matches;
                EXPECT_EQ(capture.DeviceName(k), sink->MonitorDescription());
            }
        EXPECT_EQ(matches, 1) << name;
    }
    EXPECT_EQ(capture.DeviceName(0), "Entrée par défaut") << "the default input stays first";
    EXPECT_EQ(capture.DeviceCount(), int32_t(mixer.MixerCount()) + 1);
}

TEST(MixerPulseTest, TheVolumeReachesTheServerAndItsChangesComeBackAsNotices) {
    REQUIRE_SOUND_SERVER();
    TTestNullSink sink("mixvol");
    ASSERT_TRUE(sink.Loaded());
    TSystemMixer mixer;
    const int32_t device = MixerNamed(mixer, CutToCharacters(sink.MonitorDescription(), 31));
    ASSERT_GE(device, 0);
    mixer.SetMixerID(uint32_t(device));
    mixer.Destination()->SetVolume(50);
    ASSERT_EQ(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    const std::string shown = RunCommand("pactl get-source-volume " + sink.SinkName() + ".monitor");
    EXPECT_NE(shown.find("/  50% /"), std::string::npos) << shown;
    EXPECT_EQ(mixer.Destination()->Volume(), 50);

    int volumeNotices = 0;
    mixer.OnControlChange = [&](TSystemMixer*, TSystemMixerLine* line, TMixerControlType type) {
        if (line == mixer.Destination() && type == mcVolume) ++volumeNotices;
    };
    RunCommand("pactl set-source-volume " + sink.SinkName() + ".monitor 30%");
    EXPECT_TRUE(PumpUntil([&] { return volumeNotices > 0; }, std::chrono::seconds(3)));
    mixer.Refresh(true); // lines are re-read only by a refresh
    EXPECT_EQ(mixer.Destination()->Volume(), 30);

    // Above 100 % with a balance between the channels: read as the top of the scale, and a new
    // volume keeps the balance.
    volumeNotices = 0;
    RunCommand("pactl set-source-volume " + sink.SinkName() + ".monitor 150% 120%");
    EXPECT_TRUE(PumpUntil([&] { return volumeNotices > 0; }, std::chrono::seconds(3)));
    EXPECT_EQ(mixer.Destination()->Volume(), 100);
    mixer.Destination()->SetVolume(50);
    const std::string balanced =
        RunCommand("pactl get-source-volume " + sink.SinkName() + ".monitor");
    EXPECT_NE(balanced.find("/  50% /"), std::string::npos) << balanced;
    EXPECT_NE(balanced.find("/  40% /"), std::string::npos) << balanced;
}
