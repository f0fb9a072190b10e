#pragma once

// A capture system of simulated devices for tests: each device is a clock that writes a sine tone
// into its ring at the real pace of its sample rate. Installed with SetCaptureSystem for the life
// of the object. A device whose name begins with "Monitor of " records what an output plays.

#include "DSoundCapture.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class TSimulatedCaptureSystem : public ICaptureSystem {
public:
    // Device 0 is the default input (no identifier); the others are identified by their names
    // (their identity is the name itself), as the sound server's sources are, so a device keeps
    // its identity when the list changes.
    explicit TSimulatedCaptureSystem(std::vector<std::string> deviceNames = {"Entrée par défaut"});
    // The devices the next listing finds (plugged in, unplugged, in another order).
    void SetDeviceNames(std::vector<std::string> deviceNames);
    static TCaptureDeviceId IdOf(const std::string& name);
    ~TSimulatedCaptureSystem() override;

    void Enumerate(const TCaptureEnumCallback& callback) override;
    HRESULT Open(const TCaptureDeviceId& id, std::unique_ptr<ICaptureDevice>& device) override;
    HRESULT OpenPlayback(std::unique_ptr<ICaptureDevice>& device) override;

    double Frequency = 1000.0;
    // May change while devices run (a microphone that falls silent, then hears again).
    std::atomic<double> Amplitude{0.5};
    std::atomic<HRESULT> OpenResult{DS_OK};   // what Open answers
    std::atomic<HRESULT> BufferResult{DS_OK}; // what CreateBuffer answers
    // Every device stops delivering, as a source that was unplugged.
    std::atomic<bool> Unplugged{false};
    // The device of that number (from 1, in the order they were opened) is lost alone.
    std::atomic<int> LostDevice{0};
    // Every device delivers nothing for a while but is not lost, as behind a stalled server; its
    // tone goes on where it stopped.
    std::atomic<bool> Stalled{false};
    // A device's Stop takes this long, as a device or disk that hangs.
    std::atomic<int> StopDelayMs{0};
    // Frames written into rings so far, all devices together, and by one device (numbered from
    // 1 in the order they were opened).
    std::atomic<uint64_t> FramesWritten{0};
    std::atomic<int> LatestDevice{0};
    uint64_t FramesOfDevice(int number) const;
    void AddFrames(int device, uint64_t frames);
    std::atomic<int> OpenDevices{0};
    // The identifier the latest Open asked for (Open runs on the sink's worker).
    TCaptureDeviceId LastOpenedId() const;
    std::atomic<int> StartCalls{0}, StopCalls{0};

    // What the computer plays (OpenPlayback), when HasPlayback: a device of its own with a tone of
    // its own, whose clock runs PlaybackClock times as fast as the inputs'. Its devices are not
    // counted with the inputs' above.
    std::atomic<bool> HasPlayback{false};
    double PlaybackFrequency = 440.0;
    double PlaybackAmplitude = 0.25;
    double PlaybackClock = 1.0;
    std::atomic<int> PlaybackOpens{0}, OpenPlaybacks{0};

    // The exact bytes a device produces from its first frame on (16-bit), for comparisons.
    std::vector<uint8_t> ExpectedTone(const TCaptureFormat& format, size_t frames) const;

private:
    std::vector<std::string> FNames;
    mutable std::mutex FFramesLock;
    std::vector<uint64_t> FDeviceFrames;
    TCaptureDeviceId FLastOpenedId{}; // under FFramesLock
};
