// Arbitrary bytes as an MP3 file: validity, length and a full read must never crash, hang or leak.
#include "WMIn.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One in-memory file for the whole run, rewritten for each input.
    static const int fd = memfd_create("lutem-fuzz.mp3", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;

    TMP3In in;
    in.SetFileName(path);
    if (in.Valid()) {
        (void)in.Size();
        (void)in.TotalTime();
        try {
            in.Init();
            uint64_t total = 0;
            for (int calls = 0; calls < 100000; ++calls) {
                void* buffer = nullptr;
                uint32_t bytes = 65536;
                in.GetData(buffer, bytes);
                if (bytes == 0) break;
                total += bytes;
            }
            in.Flush();
        } catch (const std::exception&) {
        }
    }
    in.SetFileName("");
    return 0;
}
