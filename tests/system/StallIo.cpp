// A disk that stalls on demand, for tests of a program that must not lose audio when its disk
// stops answering for a while (a USB stick under load, a network folder, a slow sync).
//
// Preloaded into the program under test:
//
//     LD_PRELOAD=/path/to/libstall_io.so LUTEM_STALL_FLAG=/tmp/some-flag program ...
//
// While the file named by LUTEM_STALL_FLAG exists, every write, writev, pwrite, pwrite64, fsync
// and fdatasync on a regular file whose path ends in ".mp3" waits (a deleted file's too); the
// calls go on within 10 ms of the flag's removal. Create the flag to stall the disk, remove it to
// let it go. A call already under way when the flag appears is not held. Every other call goes
// straight to the C library. Without LUTEM_STALL_FLAG nothing ever waits.
//
// The library defines `lutem_stall_io_loaded` (an int, 1), so that a test can tell whether it was
// preloaded (dlsym(RTLD_DEFAULT, "lutem_stall_io_loaded")).
//
// When the program is built with a sanitizer, its runtime must come first:
// LD_PRELOAD="$(gcc -print-file-name=libasan.so):/path/to/libstall_io.so".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

extern "C" {
__attribute__((visibility("default"))) int lutem_stall_io_loaded = 1;
}

namespace {

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsStalledFile(int handle) {
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    std::string_view name(path, size_t(length));
    constexpr std::string_view deleted = " (deleted)";
    if (name.ends_with(deleted)) name.remove_suffix(deleted.size());
    return name.ends_with(".mp3");
}

void WaitWhileStalled(int handle) {
    const char* flag = std::getenv("LUTEM_STALL_FLAG");
    if (!flag || !*flag) return;
    const int savedError = errno;
    struct stat info {};
    if (stat(flag, &info) == 0 && IsStalledFile(handle)) {
        const timespec step{0, 10 * 1000 * 1000};
        while (stat(flag, &info) == 0)
            nanosleep(&step, nullptr);
    }
    errno = savedError;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    WaitWhileStalled(fd);
    return real(fd, buffer, count);
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* parts,
                                                      int count) {
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    WaitWhileStalled(fd);
    return real(fd, parts, count);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buffer, size_t count,
                                                      off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    WaitWhileStalled(fd);
    return real(fd, buffer, count, offset);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buffer, size_t count,
                                                        off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    WaitWhileStalled(fd);
    return real(fd, buffer, count, offset);
}

__attribute__((visibility("default"))) int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    WaitWhileStalled(fd);
    return real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd) {
    static const auto real = Next<int (*)(int)>("fdatasync");
    WaitWhileStalled(fd);
    return real(fd);
}

} // extern "C"
