// An output that consumes its stream at the real pace of the format, into nothing.
#include "PlayerOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class TNullPlayerOutput final : public IPlayerOutput {
public:
    ~TNullPlayerOutput() override { Close(); }

    // Ends any earlier clock thread first, so the fields below can be set without the lock. The
    // volume has no effect, and the empty text reports success.
    std::string Open(const TPlaybackFormat& format, uint32_t, TPullCallback pull) override {
        Close();
        FFormat = format;
        FPull = std::move(pull);
        FHeard = 0;
        FQuit = false;
        FPaused = false;
        FClock = std::thread([this] { Run(); });
        return {};
    }

    // Joins outside the lock, because the thread needs FLock to leave its wait and see FQuit. A
    // second call, or one before Open, finds nothing to join.
    void Close() override {
        {
            std::lock_guard lock(FLock);
            FQuit = true;
        }
        FWake.notify_all();
        if (FClock.joinable()) FClock.join();
    }

    void SetPaused(bool paused) override {
        std::lock_guard lock(FLock);
        FPaused = paused;
    }

    int64_t HeardFrames() override { return FHeard.load(); }
    void SetVolume(uint32_t) override {}

private:
    // Every 5 ms, takes the frames that became due.
    void Run() {
        std::vector<uint8_t> buffer;
        double owed = 0;
        auto last = std::chrono::steady_clock::now();
        bool ended = false;
        std::unique_lock lock(FLock);
        while (!FQuit) {
            FWake.wait_for(lock, 5ms, [this] { return FQuit; });
            const auto now = std::chrono::steady_clock::now();
            // Time spent paused is skipped rather than saved up, so resuming brings no burst;
            // after the end the thread idles here until Close.
            if (FPaused || ended) {
                last = now;
                continue;
            }
            owed += std::chrono::duration<double>(now - last).count() * FFormat.Rate;
            last = now;
            // The fraction is carried over: at 44100 Hz, 5 ms makes 220.5 frames, so 220 are taken
            // and 0.5 stays for the next turn.
            const auto frames = static_cast<size_t>(owed);
            owed -= double(frames);
            if (frames == 0) continue;
            buffer.resize(frames * FFormat.FrameBytes());
            // Runs with FLock held, so SetPaused and Close wait for it, and the callback must not
            // call either.
            const size_t got = FPull(buffer.data(), buffer.size(), ended);
            FHeard += int64_t(got / FFormat.FrameBytes());
            // What was not there yet is not owed later: a real output would have played silence.
            if (got < buffer.size()) owed = 0;
        }
    }

    TPlaybackFormat FFormat;
    TPullCallback FPull;
    std::atomic<int64_t> FHeard{0};
    std::mutex FLock;
    std::condition_variable FWake;
    bool FQuit = false;
    bool FPaused = false;
    std::thread FClock;
};

} // namespace

std::unique_ptr<IPlayerOutput> CreateNullPlayerOutput() {
    return std::make_unique<TNullPlayerOutput>();
}
