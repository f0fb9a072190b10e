#pragma once

// Capture devices and their rings, in the shape the capture source expects: a device list with a
// 16-byte identifier and a name per device, a device per identifier, a looping capture ring of a
// given size and PCM format, a read position, reads of one or two regions of the ring, start,
// stop and release. The program's devices are the sound server's sources; tests plug in devices
// of their own through SetCaptureSystem.

#include "CaptureRing.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using HRESULT = int32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_ALLOCATED = HRESULT(0x8878000A);
constexpr HRESULT DSERR_INVALIDPARAM = HRESULT(0x80070057);
constexpr HRESULT DSERR_INVALIDCALL = HRESULT(0x88780032);
constexpr HRESULT DSERR_GENERIC = HRESULT(0x80004005);
constexpr HRESULT DSERR_BADFORMAT = HRESULT(0x88780064);
constexpr HRESULT DSERR_UNSUPPORTED = HRESULT(0x80004001);
constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078);
constexpr HRESULT DSERR_ALREADYINITIALIZED = HRESULT(0x88780082);

// "DSERR_..." for the codes above, "Unknown" for any other.
const char* DSErrorName(HRESULT code);

// 16 bytes naming a capture device; all zero for the default input.
using TCaptureDeviceId = std::array<uint8_t, 16>;

struct TCaptureFormat {
    uint32_t Bits;
    uint32_t Rate;
    uint32_t Channels;
    uint32_t BlockAlign() const { return Bits / 8 * Channels; }
};

// An opened capture device. Its data goes to the target given to CreateBuffer (the ring), from
// whatever thread the device runs on, until it is stopped or destroyed.
class ICaptureDevice {
public:
    virtual ~ICaptureDevice() = default;
    virtual HRESULT CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // The device is gone (unplugged, its source removed, the server lost): nothing more will come.
    virtual bool Lost() { return false; }
    // Puts into the target at once whatever captured audio the device still holds back (a reader
    // that wants everything up to now). Any thread.
    virtual void HandOver() {}
};

// Called once per device: its identifier (none for the default input), its description, the
// sound server's own name of it (empty for the default input), by which the mixer knows the same
// device, and whether it records what an output plays (a monitor). Returning false stops the
// enumeration.
using TCaptureEnumCallback =
    std::function<bool(const TCaptureDeviceId* id, const std::string& description,
                       const std::string& identity, bool playback)>;

class ICaptureSystem {
public:
    virtual ~ICaptureSystem() = default;
    virtual void Enumerate(const TCaptureEnumCallback& callback) = 0;
    virtual HRESULT Open(const TCaptureDeviceId& id, std::unique_ptr<ICaptureDevice>& device) = 0;
    // What the computer plays, as the user hears it: the output the user listens to now, and the
    // next one when the user changes it. A system without one answers DSERR_UNSUPPORTED.
    virtual HRESULT OpenPlayback(std::unique_ptr<ICaptureDevice>& /*device*/) {
        return DSERR_UNSUPPORTED;
    }
    // Waits at most `limit` for the system to answer (a sound server that is slow to start);
    // false when it did not. A system that needs no waiting answers at once.
    virtual bool WaitUntilAnswering(std::chrono::milliseconds /*limit*/) { return true; }
};

// The sound server's capture system unless a test installed another (nullptr restores it).
ICaptureSystem& CaptureSystem();
void SetCaptureSystem(ICaptureSystem* system);

// The open capture device of one source.
struct DSoundWrapper {
    std::unique_ptr<ICaptureDevice> dsc;
    std::unique_ptr<TCaptureRing> buffer;
    uint32_t ReadOffset = 0; // the reader's place in the ring
    uint32_t RingSize = 0;
    uint32_t FrameBytes = 1;
    uint64_t ReadTotal = 0; // bytes the reader has taken or skipped
    uint64_t Dropped = 0;   // bytes the device overwrote before they were read
};

void DSEnumerateCapture(const TCaptureEnumCallback& callback);
// The capture system answers, or `limit` has passed: false then.
bool DSWaitForCaptureSystem(std::chrono::milliseconds limit);
// With `withPlayback`, the device records the input mixed with what the computer plays (see
// TMixedCaptureDevice); without a playback to be had, the input alone. With `reduceNoise`, the
// input comes without its background noise (TNoiseReducedCaptureDevice), the playback as it is.
HRESULT DSOpenCapture(DSoundWrapper& ds, const TCaptureDeviceId& id, bool withPlayback = false,
                      bool reduceNoise = false);
HRESULT DSCreateCaptureBuffer(DSoundWrapper& ds, uint32_t bits, uint32_t rate, uint32_t bytes,
                              uint32_t channels);
void DSStartCapture(DSoundWrapper& ds);
void DSStopCapture(DSoundWrapper& ds);
// Bytes captured since the read offset, at most a ring's worth.
uint32_t DSCapturedBytes(DSoundWrapper& ds);
// Copies up to n captured bytes from the read offset (one or two regions of the ring), advances
// the offset and returns how many came. Audio the device overwrote before it was read is skipped
// in whole frames and counted in `Dropped`.
uint32_t DSReadCaptured(DSoundWrapper& ds, void* dest, uint32_t n);
void DSRelease(DSoundWrapper& ds);
// Bytes captured since the read offset, also beyond a ring's worth (then the oldest were
// overwritten before they were read).
uint64_t DSUnreadBytes(DSoundWrapper& ds);
// Moves the read offset to the end of what was captured, in whole frames: the next read starts
// with what the device captures from now on.
void DSSkipCaptured(DSoundWrapper& ds);
// True when the open device will deliver nothing more.
bool DSCaptureLost(DSoundWrapper& ds);
// Everything the device captured so far goes into the ring, also what it holds back.
void DSHandOver(DSoundWrapper& ds);
