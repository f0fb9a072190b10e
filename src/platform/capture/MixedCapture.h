#pragma once

#include "DSoundCapture.h"
#include "TwoSourceMixer.h"

#include <memory>
#include <mutex>
#include <vector>

// A capture device that records an input mixed with what the computer plays, as one device: the
// input's device sets the pace and decides when the device is lost; the playback's is followed
// (TTwoSourceMixer), and its silence or absence never ends anything. The mix goes into the target
// of CreateBuffer. Only 16-bit formats are mixed; another format records the input alone.
class TMixedCaptureDevice final : public ICaptureDevice {
public:
    TMixedCaptureDevice(std::unique_ptr<ICaptureDevice> input,
                        std::unique_ptr<ICaptureDevice> playback);
    ~TMixedCaptureDevice() override;

    HRESULT CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) override;
    void Start() override;
    void Stop() override;
    bool Lost() override { return FInput->Lost(); }
    // What the input holds back, mixed, into the target.
    void HandOver() override;

private:
    class TTap final : public ICaptureTarget {
    public:
        TTap(TMixedCaptureDevice& owner, bool input) : FOwner(owner), FInput(input) {}
        void Write(const void* data, size_t count) override;
        void WriteSilence(size_t count, uint8_t silence) override;

    private:
        TMixedCaptureDevice& FOwner;
        const bool FInput;
    };

    // What the devices deliver, under the lock.
    void Arrived(bool input, const void* data, size_t count);

    std::mutex FLock;
    ICaptureTarget* FTarget = nullptr;
    std::unique_ptr<TTwoSourceMixer> FMixer;
    std::vector<uint8_t> FOut;
    TTap FInputTap{*this, true}, FPlaybackTap{*this, false};
    // Declared last, so destroyed first: they write into the taps until they are gone.
    std::unique_ptr<ICaptureDevice> FInput, FPlayback;
};
