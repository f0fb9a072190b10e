// Capture from the real sound server: a tone played into a null sink comes back through its
// monitor, through the capture source and the processor, unchanged and on time.
#include "AudioProcessor.h"
#include "DXAudioIn.h"
#include "EngineFixtures.h"
#include "PulseBench.h"
#include "ReadBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The name must match exactly; the first match wins, and -1 means none.
int32_t DeviceNamed(TDXAudioIn& in, const std::string& name) {
    for (int32_t i = 0; i < in.DeviceCount(); ++i)
        if (in.DeviceName(i) == name) return i;
    return -1;
}

// The recorder's capture settings on the monitor of a null sink; false when it is not listed.
bool CaptureMonitorOf(TDXAudioIn& in, const TTestNullSink& sink) {
    in.SetInBitsPerSample(16);
    in.SetInChannels(2);
    // Rate and channel count are those the null sink is loaded with, so the samples need no
    // resampling before they are compared with the tone.
    in.SetInSampleRate(44100);
    in.SetFramesInBuffer(65535);
    in.SetPollingInterval(200);
    const int32_t device = DeviceNamed(in, sink.MonitorDescription());
    in.SetDeviceNumber(device);
    return device >= 0;
}

std::vector<double> LeftChannel(const std::vector<uint8_t>& pcm) {
    std::vector<double> samples(pcm.size() / 4);
    // A frame is four bytes, left channel first and low byte first: 18 FC reads as 0xFC18, which
    // the cast to 16 bits turns into -1000.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(pcm[i * 4] | (pcm[i * 4 + 1] << 8));
    return samples;
}

// The span of samples whose 10 ms windows all carry sound: the tone, without silence around it.
std::pair<size_t, size_t> SoundingSpan(const std::vector<double>& x) {
    const size_t window = 441;
    size_t first = x.size(), last = 0;
    // Only whole windows count, so a tail under 441 samples is left out. A quiet window between
    // two loud ones stays inside the span. Without a loud window, first is not below last, which
    // the caller's ASSERT_LT catches.
    for (size_t w = 0; w + window <= x.size(); w += window) {
        double peak = 0;
        for (size_t i = w; i < w + window; ++i)
            peak = std::max(peak, std::abs(x[i]));
        if (peak > 1000) {
            first = std::min(first, w);
            last = w + window;
        }
    }
    return {first, last};
}

double RmsDb(const std::vector<double>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return 10 * std::log10(sum / double(to - from) / (32767.0 * 32767.0));
}

// A sine obeys x[n+1] = 2 cos(w) x[n] - x[n-1]; a missing or repeated block breaks it.
double WorstResidual(const std::vector<double>& x, size_t from, size_t to, double frequency) {
    // Rounding puts each sample off by at most 0.5, which keeps the residual of a whole tone near
    // 2. Dropping from a peak of 16384 straight to silence at 1000 Hz gives about 16,200, so the
    // caller's limit of 200 lies well between.
    const double c = 2 * std::cos(2 * std::numbers::pi * frequency / 44100.0);
    double worst = 0;
    for (size_t i = from + 1; i + 1 < to; ++i)
        worst = std::max(worst, std::abs(x[i + 1] - c * x[i] + x[i - 1]));
    return worst;
}

} // namespace

TEST(PulseCaptureTest, ToneFromTheNullSinksMonitorComesBackUnchangedEvery200ms) {
    REQUIRE_SOUND_SERVER();
    TTestNullSink nullSink("tone");
    ASSERT_TRUE(nullSink.Loaded());
    // Every sample of the tone is checked: a buffer that outlasts a loaded machine's hold-ups.
    TTonePlayer player(nullSink.SinkName(), 1000.0, 0.5, 6.0, 250);
    nullSink.WaitForFirstBlock();

    TDXAudioIn in;
    ASSERT_TRUE(CaptureMonitorOf(in, nullSink)) << "the null sink's monitor is not listed";

    TAudioProcessor processor;
    processor.SetInput(&in);
    std::vector<Clock::time_point> refills;
    std::vector<uint8_t> block;
    // Reads the input itself to time each read. One that takes over 100 ms had to wait for fresh
    // sound and marks a refill; quicker ones found data ready. Buffer points into `block`, which
    // therefore lives outside the callback.
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        block.resize(Bytes);
        const auto before = Clock::now();
        Bytes = ReadOnce(&in, block.data(), Bytes);
        if (Clock::now() - before > 100ms) refills.push_back(Clock::now());
        Buffer = block.data();
    };
    TCollectingSink sink;
    sink.ChunkSize = 16384;
    sink.SetInput(&processor);
    sink.Run();
    // With the 2.2 s waited for the first block this makes 5.2 s, so the 6 s tone is still playing
    // when the capture stops. At one refill every 200 ms, 3 s hold about 15.
    std::this_thread::sleep_for(3s);
    sink.Stop(false);
    ASSERT_FALSE(player.Failed());
    ASSERT_EQ(sink.ThreadErrorText(), "");

    const auto x = LeftChannel(sink.Collected());
    const auto [from, to] = SoundingSpan(x);
    ASSERT_LT(from, to);
    EXPECT_GE(to - from, 44100u * 27 / 10) << "less than 2.7 s of tone captured";
    // Leave out the first and last 10 ms windows, which may be partly silent.
    const size_t a = from + 441, b = to - 441;
    const double frequency = Frequency(x, a, b);
    const double level = RmsDb(x, a, b), played = 20 * std::log10(0.5 / std::sqrt(2.0));
    std::cout << "captured " << double(b - a) / 44100 << " s of tone at " << frequency << " Hz, "
              << level << " dBFS (played " << played << " dBFS)\n";
    EXPECT_NEAR(frequency, 1000.0, 5.0);
    EXPECT_NEAR(level, played, 1.0);
    EXPECT_LT(WorstResidual(x, a, b, frequency), 200.0) << "a gap or a repeated block";

    // Guards the mean below too, which divides by the number of intervals, one fewer than the
    // refills.
    ASSERT_GE(refills.size(), 10u);
    double sum = 0, worst = 0;
    for (size_t i = 1; i < refills.size(); ++i) {
        const double ms =
            std::chrono::duration<double, std::milli>(refills[i] - refills[i - 1]).count();
        sum += ms;
        worst = std::max(worst, std::abs(ms - 200.0));
        // Single intervals get wide bounds, as a busy machine may delay one; the mean is held to
        // 30 ms.
        EXPECT_GT(ms, 150.0);
        EXPECT_LT(ms, 400.0);
    }
    const double mean = sum / double(refills.size() - 1);
    std::cout << "refill interval: mean " << mean << " ms, worst deviation from 200 ms " << worst
              << " ms over " << refills.size() - 1 << " intervals\n";
    EXPECT_NEAR(mean, 200.0, 30.0);
}

TEST(PulseCaptureTest, ASourceThatDisappearsEndsTheDataWithinOnePollingInterval) {
    REQUIRE_SOUND_SERVER();
    TTestNullSink nullSink("gone");
    ASSERT_TRUE(nullSink.Loaded());
    TTonePlayer player(nullSink.SinkName(), 440.0, 0.3, 4.0);
    nullSink.WaitForFirstBlock();
    TDXAudioIn in;
    ASSERT_TRUE(CaptureMonitorOf(in, nullSink));
    TCollectingSink sink;
    sink.SetInput(&in);
    std::atomic<bool> done{false};
    sink.OnDone = [&](TAuComponent*) { done = true; };
    sink.Run();
    std::this_thread::sleep_for(600ms);
    // The run must still be going here, or its end would not show what losing the source does.
    ASSERT_FALSE(done);
    nullSink.Unload();
    // Taken once pactl has returned, so the time the command needs is not counted.
    const auto gone = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 3s)) << "the run did not end";
    const auto ended = Clock::now() - gone;
    std::cout << "the run ended " << std::chrono::duration<double, std::milli>(ended).count()
              << " ms after the source went\n";
    EXPECT_LT(ended, 200ms + 150ms);
    // Asks for more than 44,100 bytes, a quarter of a second, out of the 105,840 that 600 ms of
    // sound come to.
    EXPECT_GT(sink.Collected().size(), 44100u * 4 / 4) << sink.ThreadErrorText();
    EXPECT_FALSE(in.Active());
}

TEST(PulseCaptureTest, ListsTheDefaultInputFirstThenTheServersSources) {
    REQUIRE_SOUND_SERVER();
    TTestNullSink nullSink("list");
    TDXAudioIn in;
    ASSERT_GE(in.DeviceCount(), 2);
    EXPECT_EQ(in.DeviceName(0), "Entrée par défaut");
    // Entry 0 is the default input, so the server's own sources start at 1.
    EXPECT_GE(DeviceNamed(in, nullSink.MonitorDescription()), 1);
    // The default input records too.
    in.SetInBitsPerSample(16);
    in.SetInChannels(2);
    in.SetInSampleRate(44100);
    in.SetPollingInterval(50);
    in.Init();
    // 100 ms of sound, 17,640 bytes: twice the polling interval, so one interval's sound is not
    // enough to fill it.
    std::vector<uint8_t> data(4410 * 4);
    bool end = false;
    EXPECT_EQ(ReadBlock(&in, data.data(), static_cast<uint32_t>(data.size()), end), data.size());
    in.Flush();
}
