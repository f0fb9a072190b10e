#include "DSoundCapture.h"

#include "PulseCapture.h"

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
    if (ICaptureSystem* system = installedSystem.load()) return *system;
    return PulseCaptureSystem();
}

void SetCaptureSystem(ICaptureSystem* system) {
    installedSystem.store(system);
}

void DSEnumerateCapture(const TCaptureEnumCallback& callback) {
    CaptureSystem().Enumerate(callback);
}

HRESULT DSOpenCapture(DSoundWrapper& ds, const TCaptureDeviceId& id) {
    return CaptureSystem().Open(id, ds.dsc);
}

HRESULT DSCreateCaptureBuffer(DSoundWrapper& ds, uint32_t bits, uint32_t rate, uint32_t bytes,
                              uint32_t channels) {
    if (!ds.dsc) return DSERR_INVALIDCALL;
    ds.RingSize = bytes;
    auto ring = std::make_unique<TCaptureRing>(bytes);
    const HRESULT result = ds.dsc->CreateBuffer(TCaptureFormat{bits, rate, channels}, *ring);
    if (result != DS_OK) return result;
    ds.buffer = std::move(ring);
    ds.ReadOffset = 0;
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
    const int64_t captured = int64_t(ds.buffer->WritePosition()) - ds.ReadOffset;
    return static_cast<uint32_t>(captured < 0 ? captured + ds.RingSize : captured);
}

void DSReadCaptured(DSoundWrapper& ds, void* dest, uint32_t n) {
    if (!ds.buffer || n == 0) return;
    uint32_t second = 0;
    ds.buffer->Read(ds.ReadOffset, dest, n, second);
    ds.ReadOffset = static_cast<uint32_t>((uint64_t(ds.ReadOffset) + n) % ds.RingSize);
}

void DSRelease(DSoundWrapper& ds) {
    // The device writes into the ring until it is gone: release it first.
    if (ds.dsc && ds.buffer) ds.dsc->Stop();
    ds.dsc.reset();
    ds.buffer.reset();
}

bool DSCaptureLost(DSoundWrapper& ds) {
    return ds.dsc && ds.dsc->Lost();
}
