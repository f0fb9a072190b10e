/*
 * Produces sine tones in real time on one thread per device, standing in for sound hardware. The
 * system object registers itself, lists names and opens devices; a device's CreateBuffer starts
 * its clock thread, and Start and Stop merely switch delivery on and off. That thread turns
 * elapsed time into frames, writes them to the ring and reports input frames back through
 * AddFrames. Devices read the system's settings and update its counters through a reference, so
 * they must be destroyed before it.
 */
#include "SimulatedCapture.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Taking the frame modulo the rate keeps the phase small and precise on long runs; a whole-number
// frequency completes whole periods each second, so the wrap is seamless. At 1000 Hz, rate 48000
// and amplitude 0.5, frame 12 is a quarter period and gives about 16384. Amplitude must not exceed
// 1, or the result leaves the 16-bit range.
int16_t ToneSample(double frequency, double amplitude, uint32_t rate, uint64_t frame) {
    const double phase = 2 * std::numbers::pi * frequency * double(frame % rate) / rate;
    return static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(phase)));
}

class TSimulatedDevice final : public ICaptureDevice {
public:
    // `playback`: what the computer plays, with the system's playback tone and clock.
    TSimulatedDevice(TSimulatedCaptureSystem& system, bool playback)
        : FSystem(system), FPlayback(playback), FNumber(playback ? 0 : ++system.LatestDevice) {
        // Playback devices keep number 0 and use up none of the inputs' numbers, so opening one
        // does not shift which input LostDevice names.
        ++(FPlayback ? FSystem.OpenPlaybacks : FSystem.OpenDevices);
    }
    ~TSimulatedDevice() override {
        // The thread uses this object's members, so it must end before they go. It is not joinable
        // when CreateBuffer was not called or failed.
        FQuit = true;
        if (FClock.joinable()) FClock.join();
        --(FPlayback ? FSystem.OpenPlaybacks : FSystem.OpenDevices);
    }

    // Format and ring are set before the thread starts, which lets it read them without the lock.
    // The ring is kept by pointer and must outlive the device. Call this once per device:
    // assigning over a running std::thread ends the program.
    HRESULT CreateBuffer(const TCaptureFormat& format, ICaptureTarget& ring) override {
        if (FSystem.BufferResult != DS_OK) return FSystem.BufferResult;
        FFormat = format;
        FRing = &ring;
        FClock = std::thread([this] { Tick(); });
        return DS_OK;
    }
    void Start() override {
        if (!FPlayback) ++FSystem.StartCalls;
        // Resetting the tick time keeps the pause before Start from being owed as frames. FFrame
        // is left alone, so the tone resumes where it stopped.
        std::lock_guard lock(FLock);
        FRunning = true;
        FLastTick = std::chrono::steady_clock::now();
    }
    bool Lost() override {
        return !FPlayback && (FSystem.Unplugged || FSystem.LostDevice == FNumber);
    }
    void Stop() override {
        if (!FPlayback) ++FSystem.StopCalls;
        {
            // Waits for a tick in progress; after this the device writes nothing more until the
            // next Start. The lock is released before the simulated hang.
            std::lock_guard lock(FLock);
            FRunning = false;
        }
        // The hang is read as it goes: a test may end it early, as a disk that answers at last.
        const auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - since <
               std::chrono::milliseconds(FSystem.StopDelayMs.load()))
            std::this_thread::sleep_for(5ms);
    }

private:
    // Every 5 ms, writes the frames that became due since the last tick.
    void Tick() {
        std::vector<uint8_t> bytes;
        // The fraction of a frame carried over between ticks. At 44100 Hz, 5 ms is 220.5 frames:
        // 220 are written, 0.5 is kept, and the next such tick writes 221.
        double owed = 0;
        while (!FQuit) {
            std::this_thread::sleep_for(5ms);
            // Held through the ring write, so the ring must not call Start or Stop on this device
            // from Write.
            std::lock_guard lock(FLock);
            const auto now = std::chrono::steady_clock::now();
            if (!FRunning || (!FPlayback && (FSystem.Unplugged || FSystem.LostDevice == FNumber ||
                                             FSystem.Stalled))) {
                // Moves the time on while idle, so that no burst of missed frames follows when
                // delivery resumes.
                FLastTick = now;
                continue;
            }
            // Uses the measured time rather than the nominal 5 ms, so a late wake-up is made up
            // for.
            owed += std::chrono::duration<double>(now - FLastTick).count() * FFormat.Rate *
                    (FPlayback ? FSystem.PlaybackClock : 1.0);
            FLastTick = now;
            const auto frames = static_cast<uint64_t>(owed);
            owed -= double(frames);
            bytes.resize(frames * FFormat.BlockAlign());
            for (uint64_t f = 0; f < frames; ++f, ++FFrame) {
                const int16_t sample =
                    FPlayback ? ToneSample(FSystem.PlaybackFrequency, FSystem.PlaybackAmplitude,
                                           FFormat.Rate, FFrame)
                              : ToneSample(FSystem.Frequency, FSystem.Amplitude.load(),
                                           FFormat.Rate, FFrame);
                for (uint32_t c = 0; c < FFormat.Channels; ++c) {
                    // Channels are interleaved and carry the same sample. In 16-bit stereo, frame
                    // 3, channel 1 starts at byte (3 * 2 + 1) * 2 = 14.
                    uint8_t* at = bytes.data() + (f * FFormat.Channels + c) * (FFormat.Bits / 8);
                    if (FFormat.Bits == 8) {
                        // 8-bit PCM is unsigned with silence at 128: sample 0 gives 128, and 16384
                        // gives 64 + 128 = 192.
                        at[0] = static_cast<uint8_t>((sample >> 8) + 128);
                    } else {
                        at[0] = static_cast<uint8_t>(sample & 0xFF);
                        at[1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
                    }
                }
            }
            FRing->Write(bytes.data(), bytes.size());
            // Counted after the write, so the counters do not run ahead of the ring.
            if (!FPlayback) FSystem.AddFrames(FNumber, frames);
        }
    }

    TSimulatedCaptureSystem& FSystem;
    const bool FPlayback;
    const int FNumber;
    TCaptureFormat FFormat{16, 44100, 2};
    ICaptureTarget* FRing = nullptr;
    std::mutex FLock;
    bool FRunning = false;
    std::chrono::steady_clock::time_point FLastTick;
    uint64_t FFrame = 0;
    std::atomic<bool> FQuit{false};
    std::thread FClock;
};

} // namespace

TSimulatedCaptureSystem::TSimulatedCaptureSystem(std::vector<std::string> deviceNames)
    : FNames(std::move(deviceNames)) {
    SetCaptureSystem(this);
}

TSimulatedCaptureSystem::~TSimulatedCaptureSystem() {
    SetCaptureSystem(nullptr);
}

void TSimulatedCaptureSystem::SetDeviceNames(std::vector<std::string> deviceNames) {
    FNames = std::move(deviceNames);
}

// Fills 16 bytes from two hashes, the second over a changed name. The same name gives the same
// identifier within one run; std::hash promises nothing across runs.
TCaptureDeviceId TSimulatedCaptureSystem::IdOf(const std::string& name) {
    TCaptureDeviceId id{};
    const size_t a = std::hash<std::string>{}(name), b = std::hash<std::string>{}(name + "#");
    for (size_t i = 0; i < 8; ++i) {
        id[i] = static_cast<uint8_t>(a >> (8 * i));
        id[8 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
    return id;
}

// The first name goes out with a null identifier and an empty identity. The listing ends early
// when the callback returns false.
void TSimulatedCaptureSystem::Enumerate(const TCaptureEnumCallback& callback) {
    for (size_t i = 0; i < FNames.size(); ++i) {
        const TCaptureDeviceId id = IdOf(FNames[i]);
        const bool monitor = FNames[i].starts_with("Monitor of ");
        if (!callback(i == 0 ? nullptr : &id, FNames[i], i == 0 ? std::string() : FNames[i],
                      monitor))
            return;
    }
}

HRESULT TSimulatedCaptureSystem::Open(const TCaptureDeviceId& id,
                                      std::unique_ptr<ICaptureDevice>& device) {
    {
        // Recorded before the result is checked, so a refused Open shows up too. The identifier is
        // not compared with the listed names.
        std::lock_guard lock(FFramesLock);
        FLastOpenedId = id;
    }
    if (OpenResult != DS_OK) return OpenResult;
    device = std::make_unique<TSimulatedDevice>(*this, false);
    return DS_OK;
}

TCaptureDeviceId TSimulatedCaptureSystem::LastOpenedId() const {
    std::lock_guard lock(FFramesLock);
    return FLastOpenedId;
}

HRESULT TSimulatedCaptureSystem::OpenPlayback(std::unique_ptr<ICaptureDevice>& device) {
    if (!HasPlayback) return DSERR_UNSUPPORTED;
    ++PlaybackOpens;
    device = std::make_unique<TSimulatedDevice>(*this, true);
    return DS_OK;
}

// Runs on the devices' clock threads, hence the lock around the vector. It is indexed by device
// number: a first report from device 2 makes three slots, with 0 and 1 at zero.
void TSimulatedCaptureSystem::AddFrames(int device, uint64_t frames) {
    FramesWritten += frames;
    std::lock_guard lock(FFramesLock);
    if (FDeviceFrames.size() <= size_t(device)) FDeviceFrames.resize(size_t(device) + 1);
    FDeviceFrames[size_t(device)] += frames;
}

uint64_t TSimulatedCaptureSystem::FramesOfDevice(int number) const {
    std::lock_guard lock(FFramesLock);
    return number >= 0 && size_t(number) < FDeviceFrames.size() ? FDeviceFrames[size_t(number)] : 0;
}

// Matches a device's output only while Frequency and Amplitude stay as they were during capture.
std::vector<uint8_t> TSimulatedCaptureSystem::ExpectedTone(const TCaptureFormat& format,
                                                           size_t frames) const {
    std::vector<uint8_t> bytes(frames * format.Channels * 2);
    for (size_t f = 0; f < frames; ++f) {
        const int16_t sample = ToneSample(Frequency, Amplitude.load(), format.Rate, f);
        for (uint32_t c = 0; c < format.Channels; ++c) {
            bytes[(f * format.Channels + c) * 2] = static_cast<uint8_t>(sample & 0xFF);
            bytes[(f * format.Channels + c) * 2 + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
        }
    }
    return bytes;
}
