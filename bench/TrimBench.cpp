// How long trimming a long recording takes: a recording of HOURS (2 by default) at 128 kbit/s,
// made of the frames of a ten-second tone over and over, is trimmed to the part from 00:10:00 to
// an hour and fifty minutes, the result on the disk (synced). With --cold (as root), the system's
// file cache is emptied first, as after a restart.
//   trim_bench [HOURS] [FOLDER] [--cold]
#include "EngineFixtures.h"
#include "FileHandle.h"
#include "MP3Out.h"
#include "Mp3Trim.h"
#include "MpegFrames.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    double hours = 2;
    fs::path folder = fs::current_path();
    bool cold = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
        else if (positional++ == 0)
            hours = std::atof(argv[i]);
        else
            folder = argv[i];
    }
    const fs::path tone = folder / "trim-bench-tone.mp3";
    const fs::path source = folder / "trim-bench-source.mp3";
    const fs::path target = folder / "trim-bench-part.mp3";
    {
        TMemorySource input(SineTone(44100, 2, 440, 10.0));
        TMP3Out out;
        out.SetInput(&input);
        out.SetHeadTagBytes(16384);
        out.SetFileName(tone.string());
        RunToEnd(out);
    }
    std::ifstream in(tone, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string head = bytes.substr(0, 16384);
    // Whole frames only, and not the encoder's last ones, which hold its padding.
    size_t framesEnd = 16384, frameCount = 0;
    while (frameCount < 300) {
        const auto frame =
            LayerThreeFrame(reinterpret_cast<const uint8_t*>(bytes.data()) + framesEnd);
        if (!frame) break;
        framesEnd += frame->Bytes;
        ++frameCount;
    }
    const std::string frames = bytes.substr(16384, framesEnd - 16384);
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << head;
        const double seconds = double(frameCount) * 1152 / 44100.0;
        for (double done = 0; done < hours * 3600; done += seconds)
            out << frames;
        out << bytes.substr(bytes.size() - 128);
    }
    if (cold) {
        sync();
        std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
    }
    const auto start = std::chrono::steady_clock::now();
    TFileHandle src(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    TFileHandle dst(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const TMp3Trim trim =
        TrimMp3(src.Get(), dst.Get(), 10 * 60 * 1000, int64_t((hours * 3600 - 10 * 60) * 1000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("trimmed a %.1f h recording (%.0f MB%s) to %.1f h in %.3f s%s%s\n", hours,
                double(fs::file_size(source)) / 1e6, cold ? ", cold cache" : "",
                trim.Seconds / 3600, seconds, trim.Error.empty() ? "" : ": ", trim.Error.c_str());
    fs::remove(tone);
    fs::remove(source);
    fs::remove(target);
    return trim.Error.empty() ? 0 : 1;
}
