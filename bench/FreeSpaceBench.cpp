// What the free-space panel costs the waiting window: one update is a statvfs of the recordings
// folder and the panel's text, at most once every two seconds. "cpu_percent" is the share of one
// CPU that this takes at that pace ("103u": 0.0001 %).
#include "FreeSpace.h"

#include <QDir>

#include <benchmark/benchmark.h>

namespace {

constexpr double SecondsBetweenUpdates = 2.0;

void FreeSpaceUpdate(benchmark::State& state) {
    const QString folder = QDir::homePath();
    QString shown;
    for (auto _ : state) {
        const std::optional<uint64_t> bytes = FreeBytesOf(folder);
        std::optional<int64_t> left;
        if (bytes) left = RecordingSecondsLeft(*bytes, 128);
        const QString text = FreeSpaceText(left, false);
        if (text != shown) shown = text; // the label is only touched when its text changes
        benchmark::DoNotOptimize(shown);
    }
    // Elapsed time per update, over the two seconds between updates, in percent.
    state.counters["cpu_percent"] =
        benchmark::Counter(double(state.iterations()) * SecondsBetweenUpdates / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FreeSpaceUpdate);

} // namespace

BENCHMARK_MAIN();
