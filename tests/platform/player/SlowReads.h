/*
 * Puts timed waits in front of an MPEG reader so that a test can meet slow storage on demand.
 * While a TSlowReads object lives, the factory it sets hands out TSlowMpegReader wrappers, which
 * pass their calls on to an inner reader and sleep first in two of them, OpenStream and
 * GetNextSample. The delays are copied into the factory and from there into the readers, so the
 * caller's struct may go at once. The sleeps block the thread that makes the call.
 */
#pragma once

// Files on a network folder on a bad day, for the media reader: reading a whole file for its exact
// length takes ScanMs, and every StallEvery-th decoded frame waits StallMs for the disk. The MPEG
// reader on libmpg123 does the rest. Installed for the life of the object.

#include "SyncReader.h"

#include <chrono>
#include <thread>

struct TSlowReadDelays {
    int ScanMs = 0;
    int StallMs = 0;
    // Divides the sample count in GetNextSample, so it must not be 0.
    int StallEvery = 1;
};

class TSlowMpegReader final : public ISyncReader {
public:
    explicit TSlowMpegReader(TSlowReadDelays delays)
        : FInner(CreateMpegAudioReader()), FDelays(delays) {}

    void SetExactDuration(bool exact) override {
        // Remembered here too because OpenStream decides on the scan wait by it; a call after
        // opening is too late for that stream.
        FExact = exact;
        FInner->SetExactDuration(exact);
    }
    HRESULT OpenStream(TAudioStream& stream) override {
        if (FExact) std::this_thread::sleep_for(std::chrono::milliseconds(FDelays.ScanMs));
        return FInner->OpenStream(stream);
    }
    HRESULT GetOutputCount(uint32_t& count) override { return FInner->GetOutputCount(count); }
    bool OutputIsAudio(uint32_t output) override { return FInner->OutputIsAudio(output); }
    TWaveFormat CurrentFormat(uint32_t output) override { return FInner->CurrentFormat(output); }
    uint32_t FormatCount(uint32_t output) override { return FInner->FormatCount(output); }
    TOutputFormat Format(uint32_t output, uint32_t index) override {
        return FInner->Format(output, index);
    }
    HRESULT SetOutputSetting(uint32_t output, const std::string& name, int32_t value) override {
        return FInner->SetOutputSetting(output, name, value);
    }
    HRESULT SetOutputFormat(uint32_t output, uint32_t index) override {
        return FInner->SetOutputFormat(output, index);
    }
    uint16_t StreamNumberForOutput(uint32_t output) override {
        return FInner->StreamNumberForOutput(output);
    }
    HRESULT SetReadStreamSamples(uint16_t stream) override {
        return FInner->SetReadStreamSamples(stream);
    }
    std::optional<TAttribute> Attribute(const std::string& name) override {
        return FInner->Attribute(name);
    }
    bool GetNextSample(uint16_t stream, const uint8_t*& buffer, uint32_t& length) override {
        // Counted before the test: with StallEvery 3, calls 3, 6 and 9 wait. Neither SetRange nor
        // Close resets the count.
        if (++FSamples % FDelays.StallEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FDelays.StallMs));
        return FInner->GetNextSample(stream, buffer, length);
    }
    HRESULT SetRange(uint64_t start100ns) override { return FInner->SetRange(start100ns); }
    void Close() override { FInner->Close(); }

private:
    std::unique_ptr<ISyncReader> FInner;
    TSlowReadDelays FDelays;
    // A stream opened without a call to SetExactDuration waits ScanMs as well.
    bool FExact = true;
    int FSamples = 0;
};

class TSlowReads {
public:
    explicit TSlowReads(TSlowReadDelays delays) {
        // The delays are captured by value because the factory runs after this constructor has
        // returned.
        SetSyncReaderFactory([delays] { return std::make_unique<TSlowMpegReader>(delays); });
    }
    ~TSlowReads() { SetSyncReaderFactory(nullptr); }
    // A copy's destructor would remove the factory while the first object still relies on it.
    TSlowReads(const TSlowReads&) = delete;
    TSlowReads& operator=(const TSlowReads&) = delete;
};
