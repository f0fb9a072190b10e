// Eight hours at 128 kbit/s without pacing: a steady tone through the processor (with a peak
// handler like the recorder's) into the MP3 sink, the way a whole night's recording goes. Reports
// the encoding time, the resident memory over the run, and what decoding the file gives back.
//   long_recording_bench [hours] [file]     default: 8 hours, a file in /tmp (removed after)
#include "AudioProcessor.h"
#include "MP3Out.h"
#include "ReadBlock.h"
#include "UnpacedSource.h"

#include <mpg123.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The second field of statm counts the pages held in memory, so it is multiplied by the page size:
// 2560 pages of 4096 bytes give 10 MiB. If the file cannot be read, both counts stay zero and the
// result is 0.
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct TDecodeCount {
    // Empty when the decoder reached the end of the file, otherwise why it stopped. main takes its
    // exit code from it.
    std::string Error;
    int64_t Frames = 0; // per channel
    long Rate = 0;
    int64_t Length = 0; // what mpg123_scan gives, per channel
};

// Decodes the whole file, counting samples, without keeping them.
TDecodeCount DecodeAndCount(const std::string& path) {
    TDecodeCount result;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle || mpg123_open(handle, path.c_str()) != MPG123_OK) {
        result.Error = "cannot open";
        return result;
    }
    int channels = 0, encoding = 0;
    mpg123_getformat(handle, &result.Rate, &channels, &encoding);
    // The scan goes through every frame, so the length read next is counted and not estimated from
    // the file size. The seek then puts decoding back at the first sample before the count starts.
    mpg123_scan(handle);
    result.Length = mpg123_length(handle);
    mpg123_seek(handle, 0, SEEK_SET);
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        const int status = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        // Counted before the status is looked at, since a read can hand over samples along with
        // its final status. At two bytes a sample, a full buffer of 65536 stereo bytes is 16384
        // frames.
        result.Frames += int64_t(done) / (2 * std::max(channels, 1));
        if (status == MPG123_DONE) break;
        // A new format is only an announcement, so the loop goes on reading. Other statuses end
        // the count and leave their text in Error.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            result.Error = mpg123_strerror(handle);
            break;
        }
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::atof(argv[1]) : 8.0;
    const std::string path =
        argc > 2 ? argv[2] : "/tmp/lutem-long-" + std::to_string(getpid()) + ".mp3";
    // Eight hours are 1,270,080,000 frames, or 5,080,320,000 bytes at four bytes a frame. That is
    // past 32 bits, hence the 64-bit counts.
    const int64_t frames = int64_t(hours * 3600 * 44100);
    TUnpacedSource source(frames * 4);
    TAudioProcessor processor;
    processor.SetInput(&source);
    std::vector<uint8_t> block(65536);
    // Volatile, so that the compiler keeps the peak search although nothing reads its result.
    volatile int16_t peak = 0;
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        bool end = false;
        // Bytes comes in as the size asked for and goes out as the size read, capped at what block
        // can hold.
        Bytes = ReadBlock(&source, block.data(), std::min<uint32_t>(Bytes, 65536), end);
        const auto* samples = reinterpret_cast<const int16_t*>(block.data());
        int16_t top = 0;
        // Steps over left and right pairs: 8 bytes are 4 samples, so i takes 0 and 2.
        for (uint32_t i = 0; i + 1 < Bytes / 2; i += 2)
            top =
                std::max<int16_t>(top, static_cast<int16_t>(std::abs(samples[i] + samples[i + 1])));
        peak = top;
        Buffer = Bytes ? block.data() : nullptr;
    };
    TMP3Out out;
    out.SetInput(&processor);
    out.SetBitRate(mbr128);
    out.SetFileName(path);

    const auto start = std::chrono::steady_clock::now();
    out.Run();
    const int64_t minute = int64_t(60) * 44100 * 4;
    double afterFirstMinute = -1, highest = 0;
    // Run returns while the encoding goes on, so main polls until the sink is idle. The time
    // measured can be up to one sleep of 50 ms too long.
    while (out.Status() != osIdle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double rss = ResidentMiB();
        // The baseline is the first reading after 10,584,000 bytes (one minute) have left the
        // source, which keeps start-up allocations out of the growth. The value -1 means it has
        // not been taken yet.
        if (afterFirstMinute < 0 && source.DeliveredBytes() >= minute) afterFirstMinute = rss;
        if (afterFirstMinute >= 0) highest = std::max(highest, rss);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out.ThreadErrorText().empty()) {
        std::printf("the run failed: %s\n", out.ThreadErrorText().c_str());
        return 1;
    }
    std::printf("encoded %.2f h of audio in %.1f s (%.0fx real time)\n", hours, seconds,
                hours * 3600 / seconds);
    std::printf("resident memory: %.1f MiB after the first minute, at most %.1f MiB after it "
                "(growth %.2f MiB)\n",
                afterFirstMinute, highest, highest - afterFirstMinute);
    // Opened at its end, so the read position is the file's size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::printf("file: %lld bytes\n", static_cast<long long>(file.tellg()));

    const TDecodeCount decoded = DecodeAndCount(path);
    std::printf("decoded: %s, %lld frames against %lld recorded (%+lld: encoder delay and "
                "padding), scanned length %lld frames = %.3f s\n",
                decoded.Error.empty() ? "whole file, no error" : decoded.Error.c_str(),
                static_cast<long long>(decoded.Frames), static_cast<long long>(frames),
                static_cast<long long>(decoded.Frames - frames),
                static_cast<long long>(decoded.Length),
                decoded.Rate ? double(decoded.Length) / double(decoded.Rate) : 0.0);
    if (argc <= 2) std::remove(path.c_str());
    return decoded.Error.empty() ? 0 : 1;
}
