// Measures a folder of recordings as the catalogue does: for each file, FileName, Valid, Size and
// TotalTime, then the empty name to close it. Prints the time per file over a warm pass.
//   catalogue_bench FOLDER [passes]
#include "WMIn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [passes]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".mp3") files.push_back(entry.path());
    TMP3In in;
    double best = 1e9;
    uint64_t totalHundredths = 0;
    for (int pass = 0; pass <= passes; ++pass) { // pass 0 warms the cache
        totalHundredths = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& file : files) {
            in.SetFileName(file.string());
            if (in.Valid()) {
                (void)in.Size();
                totalHundredths += in.Duration();
                (void)in.TotalTime();
            }
            in.SetFileName("");
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (pass > 0) best = std::min(best, ms);
    }
    std::printf("%zu files, %.3f ms per file (best of %d warm passes), %.2f s of audio each\n",
                files.size(), best / double(files.size()), passes,
                files.empty() ? 0.0 : double(totalHundredths) / 100.0 / double(files.size()));
    return 0;
}
