#pragma once

// Files that make whoever reads them wait: a named pipe (opening it for reading waits for a
// writer) and a terminal nobody types in (reading it waits for a line). A test puts them where
// the program reads; while the test's operation runs (Arm .. Disarm), a watchdog frees anybody
// still waiting once the grace time is over, so that a program that waits fails the test instead
// of hanging it.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TBlockingFiles {
public:
    explicit TBlockingFiles(std::chrono::milliseconds grace = std::chrono::seconds(10))
        : FGrace(grace), FWatchdog([this] { Watch(); }) {}
    ~TBlockingFiles() {
        FStop = true;
        FWatchdog.join();
        for (int master : FMasters)
            if (master >= 0) ::close(master);
    }
    TBlockingFiles(const TBlockingFiles&) = delete;
    TBlockingFiles& operator=(const TBlockingFiles&) = delete;

    // A named pipe at `path`; false when the file system has none.
    bool AddPipe(const std::filesystem::path& path) {
        if (::mkfifo(path.c_str(), 0644) != 0) return false;
        std::lock_guard lock(FLock);
        FPipes.push_back(path);
        return true;
    }
    // A link at `path` to a terminal nobody types in: a device whose reads wait.
    bool AddTerminal(const std::filesystem::path& path) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) return false;
        const char* slave =
            ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
        std::error_code error;
        if (slave) std::filesystem::create_symlink(slave, path, error);
        if (!slave || error) {
            ::close(master);
            return false;
        }
        std::lock_guard lock(FLock);
        FMasters.push_back(master);
        return true;
    }

    // The operation under test starts: it has the grace time.
    void Arm() {
        FDeadline = std::chrono::steady_clock::now() + FGrace;
        FArmed = true;
    }
    void Disarm() { FArmed = false; }
    // The operation outlasted its grace time: something waited on one of these files.
    bool Released() const { return FReleased; }

private:
    void Watch() {
        while (!FStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!FArmed || std::chrono::steady_clock::now() < FDeadline.load()) continue;
            FReleased = true;
            std::lock_guard lock(FLock);
            // A writer that comes and goes lets a waiting open of the pipe return; its reads
            // then end at once.
            for (const auto& pipe : FPipes) {
                const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
            // A terminal whose other side closes ends its reads with an error.
            for (int& master : FMasters) {
                if (master >= 0) ::close(master);
                master = -1;
            }
        }
    }

    const std::chrono::milliseconds FGrace;
    std::mutex FLock;
    std::vector<std::filesystem::path> FPipes;
    std::vector<int> FMasters;
    std::atomic<bool> FArmed{false}, FReleased{false}, FStop{false};
    std::atomic<std::chrono::steady_clock::time_point> FDeadline{};
    std::thread FWatchdog; // last: it starts once the rest exists
};
