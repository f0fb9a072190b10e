// The capture source over simulated devices: device list, opening errors, pacing, lengths.
#include "DXAudioIn.h"
#include "AudioProcessor.h"
#include "EngineFixtures.h"
#include "Mp3Decode.h"
#include "ReadBlock.h"
#include "SimulatedCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

void SetCdFormat(TDXAudioIn& in) {
    in.SetInBitsPerSample(16);
    in.SetInChannels(2);
    in.SetInSampleRate(44100);
}

} // namespace

TEST(DXAudioInTest, ListsAtMostSixteenDevicesWithNamesCutTo127Characters) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("Micro " + std::to_string(i));
    names[1] = std::string(130, 'e');
    names[2] = std::string(126, 'a') + "éèà"; // characters, not bytes
    TSimulatedCaptureSystem system(names);
    TDXAudioIn in;
    EXPECT_EQ(in.DeviceCount(), 16);
    EXPECT_EQ(in.DeviceName(0), "Micro 0");
    EXPECT_EQ(in.DeviceName(1), std::string(127, 'e'));
    EXPECT_EQ(in.DeviceName(2), std::string(126, 'a') + "é");
    EXPECT_EQ(in.DeviceName(15), "Micro 15");
    EXPECT_EQ(in.DeviceName(16), "");
    EXPECT_EQ(in.DeviceName(-1), "");
}

TEST(DXAudioInTest, WithoutDevicesOrWithNumberOutsideTheListInitRaisesInvalidDeviceNumber) {
    {
        TSimulatedCaptureSystem none(std::vector<std::string>{});
        TDXAudioIn in;
        EXPECT_EQ(in.DeviceCount(), 0);
        EXPECT_EQ(in.DeviceName(0), "");
        EXPECT_EQ(InitError(in), "Invalid device number");
        EXPECT_TRUE(in.Exhausted());
    }
    TSimulatedCaptureSystem one;
    TDXAudioIn in;
    for (int32_t number : {-1, 1}) {
        in.SetDeviceNumber(number);
        EXPECT_EQ(InitError(in), "Invalid device number") << number;
    }
}

TEST(DXAudioInTest, OpeningFailuresNameTheErrorAndAFlushAllowsANewTry) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    struct Case {
        HRESULT open, buffer;
        std::string message;
    };
    for (const Case& c :
         {Case{DSERR_ALLOCATED, DS_OK, "Failed to create DirectSound device: DSERR_ALLOCATED"},
          Case{DSERR_NODRIVER, DS_OK, "Failed to create DirectSound device: DSERR_NODRIVER"},
          Case{HRESULT(0x80000001), DS_OK, "Failed to create DirectSound device: Unknown"},
          Case{DS_OK, DSERR_BADFORMAT, "Failed to create DirectSound buffer"}}) {
        system.OpenResult = c.open;
        system.BufferResult = c.buffer;
        EXPECT_EQ(InitError(in), c.message);
        // Active stays set until the flush that ends the run.
        EXPECT_TRUE(in.Active());
        EXPECT_EQ(InitError(in), "The component is busy");
        in.Flush();
        EXPECT_FALSE(in.Active());
        EXPECT_EQ(system.OpenDevices, 0);
    }
    system.OpenResult = system.BufferResult = DS_OK;
    EXPECT_EQ(InitError(in), "");
    EXPECT_EQ(system.OpenDevices, 1);
    in.Flush();
    EXPECT_EQ(system.OpenDevices, 0);
}

TEST(DXAudioInTest, GetDataOnAClosedSourceRaises) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    void* buffer = nullptr;
    uint32_t bytes = 100;
    try {
        in.GetData(buffer, bytes);
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "The Stream is not opened");
    }
}

TEST(DXAudioInTest, DeliversTheDevicesAudioWithoutGapOrRepeatAndPacesItsReader) {
    // Alone, and mixed with what the computer plays when that is silence (it adds nothing).
    for (const bool withPlayback : {false, true}) {
        SCOPED_TRACE(withPlayback ? "with the playback" : "alone");
        TSimulatedCaptureSystem system;
        system.HasPlayback = true;
        system.PlaybackAmplitude = 0;
        system.PlaybackClock = 0.9997;
        TDXAudioIn in;
        SetCdFormat(in);
        in.SetPollingInterval(50);
        in.SetAddPlayback(withPlayback);
        TAudioProcessor processor;
        processor.SetInput(&in);
        TCollectingSink sink;
        sink.ChunkSize = 16384;
        sink.SetInput(&processor);
        const auto start = std::chrono::steady_clock::now();
        sink.Run();
        std::this_thread::sleep_for(600ms);
        sink.Stop(false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto collected = sink.Collected();
        // Everything captured, in order, from the device's first frame: no more than real time.
        ASSERT_GT(collected.size(), 44100u * 4 / 4);
        EXPECT_LE(collected.size(), static_cast<size_t>(seconds * 44100 * 4) + 4096);
        EXPECT_EQ(collected, system.ExpectedTone({16, 44100, 2}, collected.size() / 4));
        EXPECT_EQ(system.PlaybackOpens, withPlayback ? 1 : 0);
        EXPECT_EQ(system.OpenDevices + system.OpenPlaybacks, 0);
        EXPECT_FALSE(in.Active());
    }
}

TEST(DXAudioInTest, RecTimeBoundsTheRunToExactlyThatManyFrames) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetRecTime(10);
    EXPECT_EQ(in.SamplesToRead(), 441000);
    EXPECT_EQ(in.TotalTime(), 10u);
    EXPECT_EQ(in.TotalSamples(), 441000);
    in.Init();
    EXPECT_EQ(in.Size(), 441000 * 4);
    in.Flush();

    // A short bounded run ends by itself with the last block cut to fit.
    in.SetInSampleRate(8000);
    in.SetInChannels(1);
    in.SetRecTime(1);
    in.SetPollingInterval(30);
    TCollectingSink sink;
    sink.ChunkSize = 5000;
    sink.SetInput(&in);
    ASSERT_TRUE(RunToEnd(sink, 5s));
    EXPECT_EQ(sink.Collected().size(), 16000u);
}

TEST(DXAudioInTest, RecTimeZeroGivesNoDataAtAll) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetRecTime(0);
    EXPECT_EQ(in.SamplesToRead(), 0);
    in.Init();
    EXPECT_EQ(in.Size(), -1);
    void* buffer = nullptr;
    uint32_t bytes = 4096;
    in.GetData(buffer, bytes);
    EXPECT_EQ(bytes, 0u);
    in.SetRecTime(-1);
    EXPECT_EQ(in.SamplesToRead(), -1);
    EXPECT_EQ(in.TotalTime(), 0u);
    in.Flush();
}

TEST(DXAudioInTest, FramesInBufferChangesOnlyWhileClosed) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    EXPECT_EQ(in.FramesInBuffer(), 65536u);
    in.Init();
    in.SetFramesInBuffer(1000);
    EXPECT_EQ(in.FramesInBuffer(), 65536u);
    in.Flush();
    in.SetFramesInBuffer(1000);
    EXPECT_EQ(in.FramesInBuffer(), 1000u);
}

TEST(DXAudioInTest, PauseStopsTheDeviceAndLosesNothingCapturedBefore) {
    for (const bool withPlayback : {false, true}) {
        SCOPED_TRACE(withPlayback ? "with the playback" : "alone");
        TSimulatedCaptureSystem system;
        system.HasPlayback = true;
        system.PlaybackAmplitude = 0;
        TDXAudioIn in;
        SetCdFormat(in);
        in.SetPollingInterval(20);
        in.SetAddPlayback(withPlayback);
        in.Init();
        std::this_thread::sleep_for(100ms);
        in.Pause();
        EXPECT_EQ(system.StopCalls, 1);
        std::this_thread::sleep_for(100ms);
        in.Resume();
        EXPECT_EQ(system.StartCalls, 2);
        std::vector<uint8_t> data(44100 * 4 / 10); // what 100 ms hold
        bool end = false;
        EXPECT_EQ(ReadBlock(&in, data.data(), static_cast<uint32_t>(data.size()), end),
                  data.size());
        EXPECT_EQ(data, system.ExpectedTone({16, 44100, 2}, data.size() / 4));
        in.Flush();
    }
}

TEST(DXAudioInTest, AnUnpluggedDeviceEndsTheDataWithinOnePollingInterval) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(50);
    TCollectingSink sink;
    sink.SetInput(&in);
    std::atomic<bool> done{false};
    sink.OnDone = [&](TAuComponent*) { done = true; };
    sink.Run();
    std::this_thread::sleep_for(200ms);
    system.Unplugged = true;
    const auto unplugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 2s));
    // What was captured is drained first, then the data ends without waiting for more.
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 50ms + 100ms);
    EXPECT_EQ(sink.ThreadErrorText(), "");
}

TEST(DXAudioInTest, ALateDeviceIsWaitedForAndItsAudioGoesOnWithoutAGap) {
    // A stalled sound server: the source is still there, nothing arrives for 1.5 s.
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(50);
    TCollectingSink sink;
    sink.SetInput(&in);
    std::atomic<bool> done{false};
    sink.OnDone = [&](TAuComponent*) { done = true; };
    sink.Run();
    std::this_thread::sleep_for(300ms);
    system.Stalled = true;
    PumpFor(1500ms);
    EXPECT_FALSE(done) << "a late refill ended the run";
    EXPECT_EQ(sink.Status(), osBusy);
    system.Stalled = false;
    PumpFor(400ms);
    sink.Stop(false);
    EXPECT_FALSE(done);
    const auto collected = sink.Collected();
    ASSERT_GT(collected.size(), 44100u * 4 / 2);
    // The stall left no hole: the tone continues where it stopped.
    EXPECT_EQ(collected, system.ExpectedTone({16, 44100, 2}, collected.size() / 4));
}

TEST(DXAudioInTest, AReaderHeldUpTwoSecondsLosesNothingAndLongerIsCountedAsOverrun) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(20);
    std::atomic<int> notices{0};
    in.OnOverrun = [&](TAuComponent*) { ++notices; };
    TCollectingSink sink; // keeps the event dispatcher alive
    in.Init();
    std::vector<uint8_t> block(44100 * 4 / 10);
    bool end = false;
    ReadBlock(&in, block.data(), static_cast<uint32_t>(block.size()), end);
    // A writer held up for two seconds loses nothing: the ring holds more than that.
    std::this_thread::sleep_for(2s);
    std::vector<uint8_t> caughtUp(44100 * 4 * 2);
    ReadBlock(&in, caughtUp.data(), static_cast<uint32_t>(caughtUp.size()), end);
    EXPECT_EQ(in.OverrunCount(), 0);
    EXPECT_EQ(in.DroppedFrames(), 0);
    // Held up longer than the ring: the oldest audio is dropped in whole frames and counted.
    std::this_thread::sleep_for(std::chrono::seconds(TDXAudioIn::RingSeconds + 1));
    std::vector<uint8_t> after(44100 * 4 / 10);
    ReadBlock(&in, after.data(), static_cast<uint32_t>(after.size()), end);
    in.Flush();
    EXPECT_GE(in.OverrunCount(), 1);
    EXPECT_GT(in.DroppedFrames(), 0);
    PumpUntil([&] { return notices > 0; }, 1s);
    EXPECT_EQ(notices, in.OverrunCount());
}

TEST(DXAudioInTest, ADrainHandsOverWhatWasCapturedAtOnceThenEndsTheData) {
    // Mixed with what the computer plays, the input's last moments are handed over too.
    for (const bool withPlayback : {false, true}) {
        SCOPED_TRACE(withPlayback ? "with the playback" : "alone");
        TSimulatedCaptureSystem system;
        system.HasPlayback = true;
        system.PlaybackAmplitude = 0;
        TDXAudioIn in;
        SetCdFormat(in);
        in.SetPollingInterval(200);
        in.SetAddPlayback(withPlayback);
        in.Init();
        std::this_thread::sleep_for(300ms);
        system.Stalled = true; // nothing more comes: the drain must not wait for it
        std::this_thread::sleep_for(20ms);
        const uint64_t captured = system.FramesWritten;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(in.Drain());
        std::vector<uint8_t> all(44100 * 4 * 2);
        bool end = false;
        const uint32_t got = ReadBlock(&in, all.data(), static_cast<uint32_t>(all.size()), end);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
        EXPECT_TRUE(end);
        EXPECT_EQ(got, captured * 4);
        in.Flush();
        // Opened again, it waits for its device as usual.
        system.Stalled = false;
        in.Init();
        EXPECT_EQ(ReadBlock(&in, all.data(), 4410 * 4, end), 4410u * 4);
        EXPECT_FALSE(end);
        in.Flush();
    }
}

// One device across readers: what a reader that takes over (recording after monitoring) gets.

TEST(DXAudioInTest, KeptOpenTheNextReaderGoesOnExactlyWhereTheLastOneStoppedWithoutWaiting) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(20);
    in.SetKeepDeviceOpen(true);
    in.Init();
    // The first reader stops in the middle of its local block.
    std::vector<uint8_t> first(10000);
    bool end = false;
    ASSERT_EQ(ReadBlock(&in, first.data(), uint32_t(first.size()), end), first.size());
    in.Flush();
    EXPECT_FALSE(in.Active());
    EXPECT_TRUE(in.DeviceKept());
    EXPECT_EQ(system.OpenDevices, 1) << "the device stays open";
    const uint64_t atFlush = system.FramesOfDevice(1);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(system.FramesOfDevice(1), atFlush + 44100 / 10) << "and goes on capturing";

    const int starts = system.StartCalls;
    in.Init();
    EXPECT_EQ(system.LatestDevice, 1) << "no other device";
    EXPECT_EQ(system.StartCalls, starts) << "nothing to start or wait for";
    std::vector<uint8_t> second(44100 * 4 / 2);
    ASSERT_EQ(ReadBlock(&in, second.data(), uint32_t(second.size()), end), second.size());
    in.Flush();
    // Both readers together: the device's audio from its first frame, without gap or repeat.
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(both, system.ExpectedTone({16, 44100, 2}, both.size() / 4));
    EXPECT_EQ(in.OverrunCount(), 0);

    in.SetKeepDeviceOpen(false);
    EXPECT_FALSE(in.DeviceKept());
    EXPECT_EQ(system.OpenDevices, 0);
}

TEST(DXAudioInTest, AnotherDeviceOrFormatAPausedOrALostDeviceOpensAnewTheSameDeviceElsewhereNot) {
    const std::vector<std::string> names{"Entrée par défaut", "Micro A", "Micro B"};
    struct Case {
        const char* what;
        std::function<void(TDXAudioIn&, TSimulatedCaptureSystem&)> between; // after the Flush
        bool reopened;
        std::function<void(TDXAudioIn&)> beforeFlush = {};
    };
    const Case cases[] = {
        {"the same device", [](TDXAudioIn&, TSimulatedCaptureSystem&) {}, false},
        {"another device", [](TDXAudioIn& in, TSimulatedCaptureSystem&) { in.SetDeviceNumber(2); },
         true},
        {"the same device at another number after a new listing",
         [](TDXAudioIn& in, TSimulatedCaptureSystem& system) {
             system.SetDeviceNames({"Entrée par défaut", "Micro USB", "Micro A", "Micro B"});
             in.RefreshDevices();
             in.SetDeviceNumber(2);
         },
         false},
        {"another rate",
         [](TDXAudioIn& in, TSimulatedCaptureSystem&) { in.SetInSampleRate(22050); }, true},
        {"another ring",
         [](TDXAudioIn& in, TSimulatedCaptureSystem&) { in.SetFramesInBuffer(1000); }, true},
        {"a lost device",
         [](TDXAudioIn&, TSimulatedCaptureSystem& system) { system.LostDevice = 1; }, true},
        {"a device paused when flushed", [](TDXAudioIn&, TSimulatedCaptureSystem&) {}, true,
         [](TDXAudioIn& in) { in.Pause(); }},
    };
    for (const Case& c : cases) {
        TSimulatedCaptureSystem system(names);
        TDXAudioIn in;
        SetCdFormat(in);
        in.SetPollingInterval(20);
        in.SetKeepDeviceOpen(true);
        in.SetDeviceNumber(1);
        in.Init();
        std::vector<uint8_t> block(4410 * 4);
        bool end = false;
        ReadBlock(&in, block.data(), uint32_t(block.size()), end);
        if (c.beforeFlush) c.beforeFlush(in);
        in.Flush();
        c.between(in, system);
        in.Init();
        EXPECT_EQ(system.LatestDevice, c.reopened ? 2 : 1) << c.what;
        EXPECT_EQ(system.OpenDevices, 1) << c.what << ": one device open";
        EXPECT_EQ(system.LastOpenedId(),
                  TSimulatedCaptureSystem::IdOf(in.DeviceName(in.DeviceNumber())))
            << c.what;
        EXPECT_EQ(ReadBlock(&in, block.data(), uint32_t(block.size()), end), block.size())
            << c.what;
        in.Flush();
    }
}

TEST(DXAudioInTest, ADiscardOrALongerGapThanTheRingStartsTheNextReaderWithTheLiveSound) {
    TSimulatedCaptureSystem system;
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(20);
    in.SetKeepDeviceOpen(true);
    std::atomic<int> notices{0};
    in.OnOverrun = [&](TAuComponent*) { ++notices; };
    TCollectingSink dispatcherUser; // keeps the event dispatcher alive
    std::vector<uint8_t> block(44100 * 4);
    // What the first refill of a new reader hands over: a block, all of which was captured.
    auto firstRefill = [&] {
        void* buffer = nullptr;
        uint32_t bytes = uint32_t(block.size());
        in.GetData(buffer, bytes);
        return bytes;
    };
    in.Init();
    firstRefill();
    in.Flush();
    std::this_thread::sleep_for(500ms);
    in.Init();
    EXPECT_GT(firstRefill(), 44100u * 4 * 4 / 10) << "without a discard: what was captured since";
    in.Flush();

    std::this_thread::sleep_for(500ms);
    in.DiscardCaptured();
    in.Init();
    EXPECT_LT(firstRefill(), 44100u * 4 / 10) << "after a discard: only what comes from now on";
    in.Flush();

    // Nobody reads for longer than the ring holds: what is left would begin with a hole.
    std::this_thread::sleep_for(std::chrono::seconds(TDXAudioIn::RingSeconds + 1));
    in.Init();
    EXPECT_LT(firstRefill(), 44100u * 4 / 10);
    in.Flush();
    EXPECT_EQ(in.OverrunCount(), 0);
    EXPECT_EQ(in.DroppedFrames(), 0);
    PumpFor(50ms);
    EXPECT_EQ(notices, 0);
}

// The input and what the computer plays, recorded together as one device.

namespace {

// `seconds` of what the source delivers, as 16-bit samples.
std::vector<int16_t> Capture(TDXAudioIn& in, double seconds) {
    std::vector<int16_t> samples(size_t(seconds * 44100) * 2);
    bool end = false;
    const uint32_t got = ReadBlock(&in, samples.data(), uint32_t(samples.size() * 2), end);
    samples.resize(got / 2);
    return samples;
}

} // namespace

TEST(DXAudioInTest, WithThePlaybackAddedTheDeviceRecordsBothAndReopensOnlyWhenThatChanges) {
    TSimulatedCaptureSystem system({"Entrée par défaut", "Micro USB", "Monitor of Haut-parleurs"});
    system.HasPlayback = true;
    system.Amplitude = 0.5;          // the microphone: 1000 Hz at -6 dB
    system.PlaybackAmplitude = 0.25; // what the computer plays: 440 Hz at -12 dB
    system.PlaybackClock = 1.0005;   // on a clock of its own, 500 ppm fast
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(20);
    in.SetKeepDeviceOpen(true);
    in.SetDeviceNumber(1);
    auto levels = [](const std::vector<int16_t>& samples) {
        // After the first 0.2 s, where what the computer plays is not there yet.
        return std::pair(ToneLevel(samples, 2, 44100, 1000, 8820),
                         ToneLevel(samples, 2, 44100, 440, 8820));
    };

    in.Init();
    auto [micro, playback] = levels(Capture(in, 1.0));
    in.Flush();
    EXPECT_NEAR(micro, -6, 1);
    EXPECT_LT(playback, -60) << "the input alone";
    EXPECT_EQ(system.PlaybackOpens, 0);

    // Added: the device kept open is opened anew, with the playback.
    in.SetAddPlayback(true);
    in.Init();
    EXPECT_EQ(system.LatestDevice, 2) << "reopened";
    EXPECT_EQ(system.PlaybackOpens, 1);
    const auto mixed = Capture(in, 2.0);
    EXPECT_GE(mixed.size(), 2 * 44100u * 2) << "the input sets the pace";
    std::tie(micro, playback) = levels(mixed);
    EXPECT_NEAR(micro, -6, 1);
    EXPECT_NEAR(playback, -12, 1.5) << "what the computer plays, at its own level";
    in.Flush();
    // Still added: the device kept open serves the next reader.
    in.Init();
    EXPECT_EQ(system.LatestDevice, 2);
    EXPECT_EQ(system.PlaybackOpens, 1);
    std::tie(micro, playback) = levels(Capture(in, 1.0));
    EXPECT_NEAR(playback, -12, 1.5);
    in.Flush();

    // Taken off: opened anew, without.
    in.SetAddPlayback(false);
    in.Init();
    EXPECT_EQ(system.LatestDevice, 3);
    EXPECT_EQ(system.OpenPlaybacks, 0);
    std::tie(micro, playback) = levels(Capture(in, 1.0));
    EXPECT_LT(playback, -60);
    in.Flush();

    // An input that records an output is never mixed with one.
    in.SetAddPlayback(true);
    in.SetDeviceNumber(2);
    EXPECT_TRUE(in.DeviceIsPlayback(2));
    EXPECT_FALSE(in.DeviceIsPlayback(1));
    in.Init();
    std::tie(micro, playback) = levels(Capture(in, 1.0));
    EXPECT_LT(playback, -60);
    EXPECT_EQ(system.PlaybackOpens, 1);
    in.Flush();
    in.SetKeepDeviceOpen(false);
    EXPECT_EQ(system.OpenDevices + system.OpenPlaybacks, 0);
}

TEST(DXAudioInTest, WithNoiseReductionTheInputLosesItsSteadyNoiseAndThePlaybackKeepsItsLevel) {
    TSimulatedCaptureSystem system({"Entrée par défaut", "Micro USB", "Monitor of Haut-parleurs"});
    system.HasPlayback = true;
    system.Amplitude = 0.01;         // the microphone hears only a steady hum, at -40 dB
    system.PlaybackAmplitude = 0.25; // what the computer plays: 440 Hz at -12 dB
    TDXAudioIn in;
    SetCdFormat(in);
    in.SetPollingInterval(20);
    in.SetKeepDeviceOpen(true);
    in.SetDeviceNumber(1);
    in.SetAddPlayback(true);
    in.SetReduceNoise(true);
    EXPECT_TRUE(in.ReducesNoise());
    // Once the reducer has heard the hum for 2 s.
    auto levels = [](const std::vector<int16_t>& samples) {
        return std::pair(ToneLevel(samples, 2, 44100, 1000, 2 * 44100),
                         ToneLevel(samples, 2, 44100, 440, 2 * 44100));
    };

    in.Init();
    auto [hum, playback] = levels(Capture(in, 3.5));
    in.Flush();
    EXPECT_LT(hum, -40 - 12) << "the hum, 12 dB lower at least";
    EXPECT_NEAR(playback, -12, 1.5) << "what the computer plays, untouched";

    // Turned off: the device kept open is opened anew, and the hum is back.
    in.SetReduceNoise(false);
    const int opened = system.LatestDevice;
    in.Init();
    EXPECT_EQ(system.LatestDevice, opened + 1) << "reopened";
    std::tie(hum, playback) = levels(Capture(in, 2.5));
    in.Flush();
    EXPECT_NEAR(hum, -40, 1);

    // An input that records an output is music to keep, never "noise".
    in.SetReduceNoise(true);
    in.SetDeviceNumber(2);
    EXPECT_FALSE(in.ReducesNoise());
    in.SetKeepDeviceOpen(false);
}
