#include "DXAudioIn.h"

#include "AuException.h"
#include "EventHandler.h"
#include "Utf8Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

TDXAudioIn::TDXAudioIn(std::string name) : TAuInput(std::move(name)) {
    SetSize(-1);
    RefreshDevices();
}

void TDXAudioIn::RefreshDevices() {
    std::vector<TCaptureDeviceInfo> devices;
    DSEnumerateCapture([&](const TCaptureDeviceId* id, const std::string& description,
                           const std::string& identity, bool playback) {
        if (devices.size() >= MaxDevices) return false;
        devices.push_back(
            {id ? *id : TCaptureDeviceId{}, CutToCharacters(description, 127), identity, playback});
        return true;
    });
    std::lock_guard lock(FDevicesLock);
    FDevices = std::move(devices);
}

int32_t TDXAudioIn::DeviceCount() const {
    std::lock_guard lock(FDevicesLock);
    return static_cast<int32_t>(FDevices.size());
}

TCaptureDeviceInfo TDXAudioIn::DeviceOf(int32_t number) const {
    std::lock_guard lock(FDevicesLock);
    if (number < 0 || number >= static_cast<int32_t>(FDevices.size()))
        throw EAuException("Invalid device number");
    return FDevices[static_cast<size_t>(number)];
}

TDXAudioIn::~TDXAudioIn() {
    while (FOpenCount > 0)
        CloseDevice();
}

uint32_t TDXAudioIn::TotalTime() {
    const int64_t samples = FSamplesToRead;
    const uint32_t rate = FRate;
    if (samples < 0 || rate == 0) return 0;
    return static_cast<uint32_t>(std::nearbyint(static_cast<double>(samples) / rate));
}

void TDXAudioIn::SetFramesInBuffer(uint32_t v) {
    if (!Active()) FFramesInBuffer = v;
}

void TDXAudioIn::SetRecTime(int32_t v) {
    FRecTime = v;
    FSamplesToRead = v < 0 ? -1 : int64_t(v) * FRate;
}

std::string TDXAudioIn::DeviceName(int32_t i) const {
    std::lock_guard lock(FDevicesLock);
    if (i < 0 || i >= static_cast<int32_t>(FDevices.size())) return {};
    return FDevices[static_cast<size_t>(i)].Name;
}

std::string TDXAudioIn::DeviceIdentity(int32_t i) const {
    std::lock_guard lock(FDevicesLock);
    if (i < 0 || i >= static_cast<int32_t>(FDevices.size())) return {};
    return FDevices[static_cast<size_t>(i)].Identity;
}

bool TDXAudioIn::DeviceIsPlayback(int32_t i) const {
    std::lock_guard lock(FDevicesLock);
    if (i < 0 || i >= static_cast<int32_t>(FDevices.size())) return false;
    return FDevices[static_cast<size_t>(i)].Playback;
}

void TDXAudioIn::Pause() {
    FCapturing = false;
    DSStopCapture(FDS);
}

void TDXAudioIn::Resume() {
    DSStartCapture(FDS);
    FCapturing = true;
}

void TDXAudioIn::SetKeepDeviceOpen(bool keep) {
    std::lock_guard lock(SourceLock());
    FKeepDeviceOpen = keep;
    if (!keep && FKept) CloseKeptDevice();
}

bool TDXAudioIn::KeptDeviceServes(const TCaptureDeviceId& id, bool withPlayback) {
    return FKept && id == FOpenId && withPlayback == FOpenWithPlayback &&
           ReducesNoise() == FOpenReducingNoise && FOpenFormat.Bits == FBits &&
           FOpenFormat.Rate == FRate && FOpenFormat.Channels == FChannels &&
           FOpenFrames == FFramesInBuffer && !DSCaptureLost(FDS);
}

void TDXAudioIn::CloseKeptDevice() {
    FKept = false;
    FCapturing = false;
    DSStopCapture(FDS);
    CloseDevice();
}

bool TDXAudioIn::Drain() {
    {
        std::lock_guard lock(FWaitLock);
        FDraining = true;
    }
    FWaitCondition.notify_all();
    return true;
}

void TDXAudioIn::Wait(uint32_t ms) {
    std::unique_lock lock(FWaitLock);
    FWaitCondition.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return FDraining.load(); });
}

void TDXAudioIn::OpenDevice(const TCaptureDeviceId& id, bool withPlayback) {
    if (FOpenCount == 0) {
        FDS = DSoundWrapper{};
        FOpenId = id;
        FOpenWithPlayback = withPlayback;
        FOpenReducingNoise = ReducesNoise();
        FOpenFormat = {FBits, FRate, FChannels};
        FOpenFrames = FFramesInBuffer;
        const HRESULT result = DSOpenCapture(FDS, FOpenId, withPlayback, FOpenReducingNoise);
        if (result != DS_OK)
            throw EAuException(std::string("Failed to create DirectSound device: ") +
                               DSErrorName(result));
        FLocalBufferSize = (FBits / 8) * FFramesInBuffer * FChannels;
        FLocalBuffer.assign(FLocalBufferSize, 0);
        // The device's ring is larger than the local block, so that a reader held up for a few
        // seconds (a slow disk, a network folder) finds everything still there.
        const uint32_t ringBytes =
            std::max(FLocalBufferSize, RingSeconds * FRate.load() * (FBits / 8) * FChannels);
        if (DSCreateCaptureBuffer(FDS, FBits, FRate, ringBytes, FChannels) != DS_OK)
            throw EAuException("Failed to create DirectSound buffer");
    }
    ++FOpenCount;
}

void TDXAudioIn::CloseDevice() {
    if (FOpenCount == 1) {
        DSRelease(FDS);
        FLocalBuffer.clear();
        FLocalBuffer.shrink_to_fit();
    }
    if (FOpenCount > 0) --FOpenCount;
}

bool TDXAudioIn::ReducesNoise() const {
    return FReduceNoise && !DeviceIsPlayback(FDeviceNumber);
}

bool TDXAudioIn::MixesPlayback() const {
    return FAddPlayback && !DeviceIsPlayback(FDeviceNumber);
}

void TDXAudioIn::DoInit() {
    if (Active()) throw EAuException("The component is busy");
    const TCaptureDeviceInfo device = DeviceOf(FDeviceNumber);
    const TCaptureDeviceId& id = device.Id;
    const bool withPlayback = MixesPlayback();
    if (FRecTime > 0) FSamplesToRead = int64_t(FRecTime) * FRate;
    const bool reuse = KeptDeviceServes(id, withPlayback);
    if (FKept && !reuse) CloseKeptDevice();
    FKept = false;
    const bool discard = FDiscard.exchange(false);
    FDraining = false;
    FDrainEnd = 0;
    FDroppedFrames = 0;
    SetDeliveredBytes(0);
    SetActive(true);
    FFrameBytes = static_cast<uint16_t>((FChannels * FBits) / 8);
    SetSize(FSamplesToRead > 0 ? FSamplesToRead * FFrameBytes : -1);
    if (reuse) {
        // The device never stopped: the reader goes on from where the last one stopped, unless
        // it wants the live sound, or nobody read for longer than the ring holds (what is left
        // of that is old, and begins with a hole).
        if (discard || DSUnreadBytes(FDS) > FDS.RingSize) {
            DSSkipCaptured(FDS);
            FBlockPos = FBlockEnd = 0;
        }
        return;
    }
    FBlockEnd = 0;
    FBlockPos = 1; // the first GetData refills
    OpenDevice(id, withPlayback);
    DSStartCapture(FDS);
    FCapturing = true;
}

void TDXAudioIn::DoFlush() {
    // Kept open, the device goes on capturing into its ring for the next reader. A paused one is
    // closed: the next reader would otherwise have to wake it up.
    if (FKeepDeviceOpen && FOpenCount == 1 && FCapturing && !DSCaptureLost(FDS)) {
        FKept = true;
        SetActive(false);
        return;
    }
    FCapturing = false;
    DSStopCapture(FDS);
    // A device whose buffer could not be created was opened without being counted.
    if (FOpenCount == 0) DSRelease(FDS);
    CloseDevice();
    SetActive(false);
}

void TDXAudioIn::DoGetData(void*& Buffer, uint32_t& Bytes) {
    if (!Active()) throw EAuException("The Stream is not opened");
    if (FSamplesToRead >= 0 && DeliveredBytes() >= Size()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    if (FBlockPos >= FBlockEnd) Refill();
    Bytes = std::min(Bytes, FBlockEnd - FBlockPos);
    const int64_t size = Size();
    if (size > 0 && size - DeliveredBytes() < Bytes)
        Bytes = static_cast<uint32_t>(size - DeliveredBytes());
    Buffer = FLocalBuffer.data() + FBlockPos;
    FBlockPos += Bytes;
    AddDeliveredBytes(Bytes);
}

void TDXAudioIn::Refill() {
    FBlockPos = FBlockEnd = 0;
    // A lost device delivers nothing more, and a reader that caught up with a stall has a whole
    // block waiting: neither needs the sleep.
    if (!FDraining && !DSCaptureLost(FDS) && DSCapturedBytes(FDS) < FLocalBufferSize)
        Wait(FPollingInterval);
    for (;;) {
        uint32_t wanted = FLocalBufferSize;
        if (FDraining) {
            // What the device captured by the drain, not what it goes on capturing meanwhile.
            if (FDrainEnd == 0) {
                DSHandOver(FDS);
                FDrainEnd = FDS.ReadTotal + DSCapturedBytes(FDS);
            }
            wanted = static_cast<uint32_t>(
                std::min<uint64_t>(wanted, FDrainEnd - std::min(FDrainEnd, FDS.ReadTotal)));
        }
        const uint64_t droppedBefore = FDS.Dropped;
        FBlockEnd = DSReadCaptured(FDS, FLocalBuffer.data(), wanted);
        if (FDS.Dropped != droppedBefore) {
            FDroppedFrames +=
                int64_t((FDS.Dropped - droppedBefore) / std::max<uint32_t>(FFrameBytes, 1));
            ++FOverrunCount;
            if (OnOverrun)
                if (TEventHandler* dispatcher = EventHandler())
                    dispatcher->PostError(this, OnOverrun);
        }
        if (FBlockEnd > 0 || FDraining || DSCaptureLost(FDS)) return;
        // Late, not lost: the device is there but nothing came yet (a stalled server, a
        // Bluetooth hiccup). Wait for it in short steps; a drain ends the wait.
        Wait(std::clamp<uint32_t>(FPollingInterval, 5, 50));
    }
}
