#pragma once

#include "AuInput.h"
#include "DSoundCapture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct TCaptureDeviceInfo {
    TCaptureDeviceId Id{}; // all zero for the default input
    std::string Name;      // at most 127 characters
    std::string Identity;  // the sound server's own name of it; empty for the default input
    bool Playback = false; // it records what an output plays (a monitor)
};

// The capture source at the head of the recorder's chain. It lists the machine's capture devices
// once, when created. While open it keeps a capture ring on the device side and a local block;
// whenever the block is used up it sleeps PollingInterval ms, then copies everything captured
// meanwhile into the block.
//
// A refill that finds nothing tells a lost device (gone, killed, the server lost: the end of the
// data) from a late one (a stalled server, a radio hiccup): it waits for a late device. The ring
// holds at least RingSeconds of audio, so a reader that stalls that long (a slow disk) loses
// nothing; a reader that falls further behind loses whole frames, never a mix of old and new
// audio, and hears of it through OnOverrun.
//
// With KeepDeviceOpen, a Flush leaves the device open and capturing into its ring, and the next
// Init on the same device (by its identity, whatever its number in the list) and format picks up
// exactly where the last reader stopped, the unread rest of its local block included: a reader
// that takes over from another (recording after monitoring) starts with the audio right after
// what the other one read, without waiting for a device to open. Another device, another format, a
// paused or lost device (gone, or its sound server restarted) opens anew.
//
// With AddPlayback, the device records the chosen input mixed with what the computer plays (the
// output the user hears, followed when it changes), as one device: see TMixedCaptureDevice. A
// device that itself records what an output plays is never mixed with it. Switching AddPlayback
// reopens the device at the next Init; the device kept open otherwise stays.
class TDXAudioIn : public TAuInput {
public:
    static constexpr int MaxDevices = 16;
    static constexpr uint32_t RingSeconds = 4;

    explicit TDXAudioIn(std::string name = {});
    ~TDXAudioIn() override;

    uint32_t InBitsPerSample() override { return FBits; }
    uint32_t InChannels() override { return FChannels; }
    uint32_t InSampleRate() override { return FRate; }
    void SetInBitsPerSample(uint32_t v) { FBits = v; }
    void SetInChannels(uint32_t v) { FChannels = v; }
    void SetInSampleRate(uint32_t v) { FRate = v; }
    uint32_t TotalTime() override;
    int64_t TotalSamples() override { return FSamplesToRead; }
    // Stop and restart the capturing of the open device; nothing captured before is lost.
    void Pause() override;
    void Resume() override;
    bool Drain() override;

    uint32_t FramesInBuffer() const { return FFramesInBuffer; }
    // Ignored while the source is open.
    void SetFramesInBuffer(uint32_t v);
    uint32_t PollingInterval() const { return FPollingInterval; }
    void SetPollingInterval(uint32_t v) { FPollingInterval = v; }
    int64_t SamplesToRead() const { return FSamplesToRead; }
    void SetSamplesToRead(int64_t v) { FSamplesToRead = v; }
    int32_t RecTime() const { return FRecTime; }
    void SetRecTime(int32_t v);
    int32_t DeviceNumber() const { return FDeviceNumber; }
    void SetDeviceNumber(int32_t v) { FDeviceNumber = v; }
    int32_t DeviceCount() const;
    std::string DeviceName(int32_t i) const;
    // The sound server's own name of device i (empty for the default input, and outside the
    // list): what tells two like-named devices apart, and pairs a device with its mixer.
    std::string DeviceIdentity(int32_t i) const;
    // Whether device i records what an output plays (false outside the list).
    bool DeviceIsPlayback(int32_t i) const;
    // Lists the machine's capture devices again (a microphone plugged in since). The device in
    // use, open or kept open, is not touched: the next Init finds it by its identity.
    void RefreshDevices();
    bool AddPlayback() const { return FAddPlayback; }
    // Taken at the next Init. Any thread.
    void SetAddPlayback(bool add) { FAddPlayback = add; }
    // Whether the chosen device is recorded mixed with what the computer plays: AddPlayback,
    // unless the device itself records what an output plays (it would be recorded twice).
    bool MixesPlayback() const;
    // With ReduceNoise, the chosen input comes without its steady background noise (a fan, hiss,
    // hum), unless it records what an output plays; what the computer plays, mixed in, is left as
    // it is. Taken at the next Init, as AddPlayback. Any thread.
    bool ReduceNoise() const { return FReduceNoise; }
    void SetReduceNoise(bool reduce) { FReduceNoise = reduce; }
    bool ReducesNoise() const;
    bool KeepDeviceOpen() const { return FKeepDeviceOpen; }
    // Off (the default): each Flush closes the device. Turned off while a device is kept open, it
    // closes it.
    void SetKeepDeviceOpen(bool keep);
    // The next Init on a device kept open starts with what the device captures from then on: what
    // its ring and the local block hold is dropped (a reader that wants the live sound after a
    // gap). Any thread.
    void DiscardCaptured() { FDiscard = true; }
    // Whether a device is kept open for the next Init.
    bool DeviceKept() const { return FKept; }
    int32_t OverrunCount() const { return FOverrunCount; }
    // Frames the device overwrote before they were read, since the source was opened.
    int64_t DroppedFrames() const { return FDroppedFrames; }

    TNotifyEvent OnOverrun;

protected:
    void DoInit() override;
    void DoFlush() override;
    void DoGetData(void*& Buffer, uint32_t& Bytes) override;

private:
    void OpenDevice(const TCaptureDeviceId& id, bool withPlayback);
    void CloseDevice();
    // Whether the device kept open serves an Init on device `id`, mixed with the playback or
    // not, in the stored format.
    bool KeptDeviceServes(const TCaptureDeviceId& id, bool withPlayback);
    // The device `number` is: its identifier and whether it records an output. Raises "Invalid
    // device number" outside the list.
    TCaptureDeviceInfo DeviceOf(int32_t number) const;
    void CloseKeptDevice();
    void Refill();
    // Sleeps up to `ms`, less when a drain is asked for.
    void Wait(uint32_t ms);

    DSoundWrapper FDS;
    // Listed again on the main thread while a reader may open a device.
    mutable std::mutex FDevicesLock;
    std::vector<TCaptureDeviceInfo> FDevices;
    std::atomic<uint32_t> FFramesInBuffer{65536};
    std::atomic<uint32_t> FPollingInterval{200};
    uint32_t FLocalBufferSize = 0;
    std::vector<uint8_t> FLocalBuffer;
    std::atomic<int32_t> FDeviceNumber{0};
    std::atomic<uint32_t> FBits{8};
    std::atomic<uint32_t> FChannels{1};
    std::atomic<uint32_t> FRate{8000};
    int32_t FOpenCount = 0;
    std::atomic<int32_t> FOverrunCount{0};
    std::atomic<int64_t> FDroppedFrames{0};
    std::atomic<bool> FDraining{false};
    uint64_t FDrainEnd = 0; // worker only: where the captured audio stood when the drain began
    std::mutex FWaitLock;
    std::condition_variable FWaitCondition;
    std::atomic<int64_t> FSamplesToRead{-1};
    std::atomic<int32_t> FRecTime{-1};
    std::atomic<bool> FKeepDeviceOpen{false};
    std::atomic<bool> FAddPlayback{false};
    std::atomic<bool> FReduceNoise{false};
    std::atomic<bool> FKept{false};      // the device stays open between a Flush and an Init
    std::atomic<bool> FCapturing{false}; // the open device captures (not paused)
    std::atomic<bool> FDiscard{false};
    // What the open device was opened as.
    TCaptureDeviceId FOpenId{};
    bool FOpenWithPlayback = false;
    bool FOpenReducingNoise = false;
    TCaptureFormat FOpenFormat{0, 0, 0};
    uint32_t FOpenFrames = 0;
};
