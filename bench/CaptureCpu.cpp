// Captures the default input for 10 s through the recorder's monitoring chain (capture source,
// processor with a copying data handler, null sink) and prints the process's CPU time over the
// wall time. Needs a sound server: bench/capture_cpu.sh starts a private one with a tone playing.
#include "AudioProcessor.h"
#include "DXAudioIn.h"
#include "NULLOut.h"
#include "ReadBlock.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    TDXAudioIn in;
    if (in.DeviceCount() == 0) {
        std::fprintf(stderr, "no capture device: is a sound server running?\n");
        return 1;
    }
    in.SetInBitsPerSample(16);
    in.SetInChannels(2);
    in.SetInSampleRate(44100);
    in.SetFramesInBuffer(65535);
    in.SetPollingInterval(200);
    TAudioProcessor processor;
    processor.SetInput(&in);
    std::vector<uint8_t> block(65536);
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        bool end = false;
        Bytes = ReadBlock(&in, block.data(), std::min<uint32_t>(Bytes, 65536), end);
        Buffer = block.data();
    };
    TNULLOut sink;
    sink.SetInput(&processor);
    sink.Run();
    // Leave out the start (connection, first fragment) from the measurement.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const int64_t captured = in.DeliveredBytes();
    sink.Stop(false);
    std::printf("captured %.1f s of audio; CPU %.3f s over %.1f s wall: %.3f %% of one core\n",
                double(captured) / 176400.0, cpu, wall, 100.0 * cpu / wall);
    return captured > 0 ? 0 : 1;
}
