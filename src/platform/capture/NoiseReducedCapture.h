#pragma once

#include "DSoundCapture.h"
#include "NoiseReducer.h"

#include <memory>
#include <mutex>
#include <vector>

// A capture device whose input comes out without its background noise (TNoiseReducer), 10 ms
// later. It wraps the input alone, so that what the computer plays, when it is mixed in, is
// never touched. Only 16-bit formats are taken.
class TNoiseReducedCaptureDevice final : public ICaptureDevice {
public:
    explicit TNoiseReducedCaptureDevice(std::unique_ptr<ICaptureDevice> input);
    ~TNoiseReducedCaptureDevice() override;

    HRESULT CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) override;
    void Start() override { FInput->Start(); }
    void Stop() override { FInput->Stop(); }
    bool Lost() override { return FInput->Lost(); }
    // The input's held-back audio, and the frame that waits to be cleaned, into the target.
    void HandOver() override;

private:
    class TFilter final : public ICaptureTarget {
    public:
        explicit TFilter(TNoiseReducedCaptureDevice& owner) : FOwner(owner) {}
        void Write(const void* data, size_t count) override;
        void WriteSilence(size_t count, uint8_t silence) override;

    private:
        TNoiseReducedCaptureDevice& FOwner;
    };

    std::mutex FLock; // the device's thread writes, any thread hands over
    ICaptureTarget* FTarget = nullptr;
    std::unique_ptr<TNoiseReducer> FReducer;
    std::vector<uint8_t> FOut;
    TFilter FFilter{*this};
    // Declared last, so destroyed first: it writes into the filter until it is gone.
    std::unique_ptr<ICaptureDevice> FInput;
};
