#include "PulseBench.h"

#include "EngineFixtures.h"
#include "PulseConnection.h"

#include <pulse/simple.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

bool SoundServerReachable() {
    return TPulseConnection::Shared().Connect();
}

std::string RunCommand(const std::string& command, bool* ok) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (ok) *ok = false;
        return output;
    }
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = pclose(pipe);
    if (ok) *ok = status == 0;
    return output;
}

TTestNullSink::TTestNullSink(const std::string& tag) {
    const std::string suffix = tag + std::to_string(getpid());
    FSinkName = "lutem_test_" + suffix;
    FDescription = "LutemTest" + suffix;
    bool ok = false;
    const std::string out =
        RunCommand("pactl load-module module-null-sink sink_name=" + FSinkName +
                       " rate=44100 channels=2 sink_properties=device.description=" + FDescription,
                   &ok);
    if (ok) FModule = std::atoi(out.c_str());
    FLoaded = std::chrono::steady_clock::now();
}

void TTestNullSink::WaitForFirstBlock() const {
    std::this_thread::sleep_until(FLoaded + std::chrono::milliseconds(2200));
}

TTestNullSink::~TTestNullSink() {
    Unload();
}

void TTestNullSink::Unload() {
    if (FModule < 0) return;
    RunCommand("pactl unload-module " + std::to_string(FModule));
    FModule = -1;
}

TTonePlayer::TTonePlayer(const std::string& sinkName, double frequency, double amplitude,
                         double seconds) {
    FThread = std::thread([=, this] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        int error = 0;
        // A short buffer: an idle null sink renders in two-second blocks, and it keeps to the
        // latency its streams ask for, so a low-latency player keeps its monitor flowing finely.
        pa_buffer_attr attr{};
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(50 * PA_USEC_PER_MSEC, &spec));
        pa_simple* simple = pa_simple_new(nullptr, "lutem-tests", PA_STREAM_PLAYBACK,
                                          sinkName.c_str(), "tone", &spec, nullptr, &attr, &error);
        if (!simple) {
            FFailed = true;
            return;
        }
        const auto tone = SineTone(44100, 2, frequency, seconds, amplitude);
        // 50 ms at a time, so that a test that ends early is not held up by the rest.
        for (size_t at = 0; at < tone.size() && !FQuit; at += 8820) {
            const size_t n = std::min<size_t>(8820, tone.size() - at);
            if (pa_simple_write(simple, tone.data() + at, n, &error) < 0) {
                FFailed = true;
                break;
            }
        }
        if (!FQuit) pa_simple_drain(simple, &error);
        pa_simple_free(simple);
    });
}

TTonePlayer::~TTonePlayer() {
    FQuit = true;
    if (FThread.joinable()) FThread.join();
}

TMonitorRecorder::TMonitorRecorder(const std::string& sinkName) {
    FThread = std::thread([=, this] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
        int error = 0;
        pa_simple* simple =
            pa_simple_new(nullptr, "lutem-tests", PA_STREAM_RECORD, (sinkName + ".monitor").c_str(),
                          "monitor", &spec, nullptr, &attr, &error);
        if (!simple) {
            FFailed = true;
            return;
        }
        std::vector<int16_t> block(441 * 2);
        while (!FQuit) {
            if (pa_simple_read(simple, block.data(), block.size() * 2, &error) < 0) {
                FFailed = true;
                break;
            }
            std::lock_guard lock(FLock);
            FSamples.insert(FSamples.end(), block.begin(), block.end());
            FArrivals.emplace_back(FSamples.size() / 2, std::chrono::steady_clock::now());
        }
        pa_simple_free(simple);
    });
}

TMonitorRecorder::~TMonitorRecorder() {
    FQuit = true;
    if (FThread.joinable()) FThread.join();
}

std::vector<double> TMonitorRecorder::Left() const {
    std::lock_guard lock(FLock);
    std::vector<double> left(FSamples.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = FSamples[2 * i];
    return left;
}

std::optional<std::chrono::steady_clock::time_point>
TMonitorRecorder::FirstSound(double threshold) const {
    std::lock_guard lock(FLock);
    for (size_t i = 0; i < FSamples.size() / 2; ++i) {
        if (std::abs(double(FSamples[2 * i])) <= threshold) continue;
        for (const auto& [end, when] : FArrivals)
            if (end > i)
                return when - std::chrono::microseconds(int64_t(end - i) * 1000000 / 44100);
    }
    return std::nullopt;
}

double Frequency(const std::vector<double>& x, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0;
}

size_t Onset(const std::vector<double>& x, double threshold) {
    size_t i = 0;
    while (i < x.size() && std::abs(x[i]) <= threshold)
        ++i;
    return i;
}
