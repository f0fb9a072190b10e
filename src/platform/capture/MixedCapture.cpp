#include "MixedCapture.h"

#include <chrono>

namespace {

// When a block arrived: the clock the playback's delay is measured by.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TMixedCaptureDevice::TMixedCaptureDevice(std::unique_ptr<ICaptureDevice> input,
                                         std::unique_ptr<ICaptureDevice> playback)
    : FInput(std::move(input)), FPlayback(std::move(playback)) {}

TMixedCaptureDevice::~TMixedCaptureDevice() {
    FInput.reset();
    FPlayback.reset();
}

HRESULT TMixedCaptureDevice::CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) {
    if (format.Bits != 16) {
        FPlayback.reset();
        return FInput->CreateBuffer(format, target);
    }
    {
        std::lock_guard lock(FLock);
        FTarget = &target;
        FMixer = std::make_unique<TTwoSourceMixer>(format.Channels, format.Rate);
    }
    const HRESULT result = FInput->CreateBuffer(format, FInputTap);
    if (result != DS_OK) return result;
    // Nothing to be had of the playback: the input alone.
    if (FPlayback && FPlayback->CreateBuffer(format, FPlaybackTap) != DS_OK) FPlayback.reset();
    return DS_OK;
}

void TMixedCaptureDevice::Start() {
    {
        std::lock_guard lock(FLock);
        if (FMixer) FMixer->Restart();
    }
    // The playback first: its frames are there when the input's first block asks for them.
    if (FPlayback) FPlayback->Start();
    FInput->Start();
}

void TMixedCaptureDevice::Stop() {
    FInput->Stop();
    if (FPlayback) FPlayback->Stop();
    HandOver();
}

void TMixedCaptureDevice::HandOver() {
    std::lock_guard lock(FLock);
    if (!FMixer || !FTarget) return;
    FOut.clear();
    FMixer->Flush(SteadySeconds(), FOut);
    if (!FOut.empty()) FTarget->Write(FOut.data(), FOut.size());
}

void TMixedCaptureDevice::Arrived(bool input, const void* data, size_t count) {
    std::lock_guard lock(FLock);
    if (!FMixer || !FTarget) return;
    const double now = SteadySeconds();
    if (!input) {
        FMixer->Playback(data, count, now);
        return;
    }
    FOut.clear();
    FMixer->Input(data, count, now, FOut);
    if (!FOut.empty()) FTarget->Write(FOut.data(), FOut.size());
}

void TMixedCaptureDevice::TTap::Write(const void* data, size_t count) {
    FOwner.Arrived(FInput, data, count);
}

void TMixedCaptureDevice::TTap::WriteSilence(size_t count, uint8_t) {
    // Only 16-bit frames are mixed: their silence is zero.
    FOwner.Arrived(FInput, nullptr, count);
}
