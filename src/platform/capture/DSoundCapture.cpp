/*
 * Carries one recording from device to reader: a capture system opens a device, the device writes
 * into a ring, and the read calls compare the ring's running total with the reader's own. The
 * wrapper holds this state, so a device must be opened before its buffer is created, and the
 * buffer must exist before starting or reading. Only the choice of capture system is global.
 */
#include "DSoundCapture.h"

#include "MixedCapture.h"
#include "NoiseReducedCapture.h"
#include "PulseCapture.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<ICaptureSystem*> installedSystem{nullptr};

} // namespace

const char* DSErrorName(HRESULT code) {
    switch (code) {
    case DSERR_ALLOCATED:
        return "DSERR_ALLOCATED";
    case DSERR_INVALIDPARAM:
        return "DSERR_INVALIDPARAM";
    case DSERR_INVALIDCALL:
        return "DSERR_INVALIDCALL";
    case DSERR_GENERIC:
        return "DSERR_GENERIC";
    case DSERR_BADFORMAT:
        return "DSERR_BADFORMAT";
    case DSERR_UNSUPPORTED:
        return "DSERR_UNSUPPORTED";
    case DSERR_NODRIVER:
        return "DSERR_NODRIVER";
    case DSERR_ALREADYINITIALIZED:
        return "DSERR_ALREADYINITIALIZED";
    default:
        return "Unknown";
    }
}

ICaptureSystem& CaptureSystem() {
    // Loaded once, so the pointer tested is the one returned even if another thread installs a
    // different system in between.
    if (ICaptureSystem* system = installedSystem.load()) return *system;
    return PulseCaptureSystem();
}

void SetCaptureSystem(ICaptureSystem* system) {
    // Only the pointer is kept, not ownership: the system must stay alive while it is installed or
    // in use.
    installedSystem.store(system);
}

void DSEnumerateCapture(const TCaptureEnumCallback& callback) {
    CaptureSystem().Enumerate(callback);
}

bool DSWaitForCaptureSystem(std::chrono::milliseconds limit) {
    return CaptureSystem().WaitUntilAnswering(limit);
}

HRESULT DSOpenCapture(DSoundWrapper& ds, const TCaptureDeviceId& id, bool withPlayback,
                      bool reduceNoise) {
    ICaptureSystem& system = CaptureSystem();
    std::unique_ptr<ICaptureDevice> input;
    const HRESULT result = system.Open(id, input);
    // Wrapped before the mixer is built, so the mixer receives input that is already filtered.
    if (result == DS_OK && input && reduceNoise)
        input = std::make_unique<TNoiseReducedCaptureDevice>(std::move(input));
    if (result != DS_OK || !withPlayback) {
        ds.dsc = std::move(input);
        return result;
    }
    std::unique_ptr<ICaptureDevice> playback;
    if (system.OpenPlayback(playback) != DS_OK || !playback) {
        ds.dsc = std::move(input);
        return DS_OK;
    }
    ds.dsc = std::make_unique<TMixedCaptureDevice>(std::move(input), std::move(playback));
    return DS_OK;
}

HRESULT DSCreateCaptureBuffer(DSoundWrapper& ds, uint32_t bits, uint32_t rate, uint32_t bytes,
                              uint32_t channels) {
    if (!ds.dsc) return DSERR_INVALIDCALL;
    const TCaptureFormat format{bits, rate, channels};
    ds.RingSize = bytes;
    auto ring = std::make_unique<TCaptureRing>(bytes);
    const HRESULT result = ds.dsc->CreateBuffer(format, *ring);
    if (result != DS_OK) return result;
    // The ring enters the wrapper only once the device has accepted the format, and the reader's
    // counters restart with it because they count against this ring's total.
    ds.buffer = std::move(ring);
    ds.ReadOffset = 0;
    ds.ReadTotal = 0;
    ds.Dropped = 0;
    // At least 1, because DSSkipCaptured divides by it and fewer than 8 bits give a block size of
    // 0.
    ds.FrameBytes = std::max<uint32_t>(format.BlockAlign(), 1);
    return DS_OK;
}

void DSStartCapture(DSoundWrapper& ds) {
    if (ds.buffer && ds.dsc) ds.dsc->Start();
}

void DSStopCapture(DSoundWrapper& ds) {
    if (ds.buffer && ds.dsc) ds.dsc->Stop();
}

uint32_t DSCapturedBytes(DSoundWrapper& ds) {
    if (!ds.buffer) return 0;
    // With a ring of 1000 bytes, 5300 written and 4000 read, 1300 are unread but only 1000 can
    // still be there.
    return static_cast<uint32_t>(
        std::min<uint64_t>(ds.buffer->Written() - ds.ReadTotal, ds.buffer->Size()));
}

uint32_t DSReadCaptured(DSoundWrapper& ds, void* dest, uint32_t n) {
    if (!ds.buffer || n == 0) return 0;
    const uint32_t got = ds.buffer->ReadFrom(ds.ReadTotal, dest, n, ds.FrameBytes, ds.Dropped);
    // Derived from the total: 5300 in a ring of 1000 gives offset 300.
    ds.ReadOffset = static_cast<uint32_t>(ds.ReadTotal % ds.buffer->Size());
    return got;
}

void DSRelease(DSoundWrapper& ds) {
    // The device writes into the ring until it is gone: release it first.
    if (ds.dsc && ds.buffer) ds.dsc->Stop();
    ds.dsc.reset();
    ds.buffer.reset();
}

uint64_t DSUnreadBytes(DSoundWrapper& ds) {
    return ds.buffer ? ds.buffer->Written() - ds.ReadTotal : 0;
}

void DSSkipCaptured(DSoundWrapper& ds) {
    if (!ds.buffer) return;
    const uint64_t unread = ds.buffer->Written() - ds.ReadTotal;
    // Rounded down to keep the reader on a frame boundary: 1003 unread bytes in 4-byte frames
    // advance it by 1000.
    ds.ReadTotal += unread / ds.FrameBytes * ds.FrameBytes;
    ds.ReadOffset = static_cast<uint32_t>(ds.ReadTotal % ds.buffer->Size());
}

bool DSCaptureLost(DSoundWrapper& ds) {
    return ds.dsc && ds.dsc->Lost();
}

void DSHandOver(DSoundWrapper& ds) {
    if (ds.dsc && ds.buffer) ds.dsc->HandOver();
}
