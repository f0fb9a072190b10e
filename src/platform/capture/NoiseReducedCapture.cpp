/*
 * Puts a noise reducer between an input device and the caller's target: the input writes into the
 * filter, which processes each block and passes on whatever comes out. The lock covers the
 * reducer, the target and the shared output buffer.
 */
#include "NoiseReducedCapture.h"

#include <stdexcept>

TNoiseReducedCaptureDevice::TNoiseReducedCaptureDevice(std::unique_ptr<ICaptureDevice> input)
    : FInput(std::move(input)) {}

TNoiseReducedCaptureDevice::~TNoiseReducedCaptureDevice() {
    FInput.reset(); // no more writes into the filter
}

HRESULT TNoiseReducedCaptureDevice::CreateBuffer(const TCaptureFormat& format,
                                                 ICaptureTarget& target) {
    if (format.Bits != 16) return DSERR_BADFORMAT;
    {
        std::lock_guard lock(FLock);
        try {
            // The reducer refuses a format by throwing; the caller gets an error code instead.
            FReducer = std::make_unique<TNoiseReducer>(format.Rate, format.Channels);
        } catch (const std::runtime_error&) {
            return DSERR_BADFORMAT;
        }
        FTarget = &target;
    }
    return FInput->CreateBuffer(format, FFilter);
}

void TNoiseReducedCaptureDevice::TFilter::Write(const void* data, size_t count) {
    std::lock_guard lock(FOwner.FLock);
    if (!FOwner.FReducer) return;
    FOwner.FOut.clear();
    FOwner.FReducer->Process(data, count, FOwner.FOut);
    if (!FOwner.FOut.empty()) FOwner.FTarget->Write(FOwner.FOut.data(), FOwner.FOut.size());
}

// A hole in what the input delivers goes through as silence, in its place in time.
void TNoiseReducedCaptureDevice::TFilter::WriteSilence(size_t count, uint8_t silence) {
    const std::vector<uint8_t> hole(count, silence);
    Write(hole.data(), hole.size());
}

void TNoiseReducedCaptureDevice::HandOver() {
    // Called before taking the lock, since the input may write into the filter, which locks the
    // same non-recursive mutex. Coming first also lets that audio pass through the reducer before
    // the flush.
    FInput->HandOver();
    std::lock_guard lock(FLock);
    if (!FReducer) return;
    FOut.clear();
    FReducer->Flush(FOut);
    if (!FOut.empty()) FTarget->Write(FOut.data(), FOut.size());
}
