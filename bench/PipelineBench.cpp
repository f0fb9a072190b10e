// One hour of 44.1 kHz 16-bit stereo PCM from an unpaced memory source, through the processor
// with a data handler that copies and takes the peak (as the recorder's does), into the null
// sink. Reports the pipeline's throughput.
#include "AudioProcessor.h"
#include "NULLOut.h"
#include "ReadBlock.h"
#include "UnpacedSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int64_t OneHourBytes = int64_t(44100) * 4 * 3600;

void BM_OneHourThroughProcessorIntoNullSink(benchmark::State& state) {
    TUnpacedSource source(OneHourBytes);
    TAudioProcessor processor;
    processor.SetInput(&source);
    std::vector<uint8_t> block;
    volatile int16_t peak = 0;
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        block.resize(Bytes);
        bool end = false;
        Bytes = ReadBlock(&source, block.data(), Bytes, end);
        const auto* samples = reinterpret_cast<const int16_t*>(block.data());
        int16_t top = 0;
        for (uint32_t i = 0; i < Bytes / 2; ++i)
            top = std::max<int16_t>(top, static_cast<int16_t>(std::abs(samples[i])));
        peak = top;
        Buffer = block.data();
    };
    TNULLOut sink;
    sink.SetInput(&processor);
    for (auto _ : state) {
        sink.Run();
        while (sink.Status() != osIdle)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetBytesProcessed(state.iterations() * OneHourBytes);
    state.counters["audio_hours"] = double(state.iterations());
}
BENCHMARK(BM_OneHourThroughProcessorIntoNullSink)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
