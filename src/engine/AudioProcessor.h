#pragma once

#include "AuInput.h"

#include <cstdint>
#include <functional>

using TAudioProcessorInitEvent = std::function<void(TAuComponent* Sender, int64_t& TotalSize)>;
using TAudioProcessorFlushEvent = std::function<void(TAuComponent* Sender)>;
using TGetDataEvent = std::function<void(TAuComponent* Sender, void*& Buffer, uint32_t& Bytes)>;
using TGetParameterEvent32 = std::function<void(TAuComponent* Sender, uint32_t& Param)>;
using TGetParameterEvent64 = std::function<void(TAuComponent* Sender, int64_t& Param)>;

// A converter whose every source operation an owner's handler can take over. The recorder hangs
// its level metering on OnGetData. Every operation needs an Input, even the format reads.
//
// Bytes are counted twice (here and in the converter's GetData), so DeliveredBytes is twice the
// bytes handed out, and ElapsedSeconds of the sink that reads the processor counts half-seconds.
class TAudioProcessor : public TAuConverter {
public:
    explicit TAudioProcessor(std::string name = {});

    uint32_t InBitsPerSample() override;
    uint32_t InChannels() override;
    uint32_t InSampleRate() override;
    uint32_t TotalTime() override;
    bool HoldsBack() const override { return FHoldsBack; }
    // For OnGetData: it hands out nothing for now, but has more to come (it waits for sound). The
    // read delivers nothing and HoldsBack, instead of ending the data.
    void HoldBack() { FHoldsBack = true; }

    TAudioProcessorInitEvent OnInit;
    TAudioProcessorFlushEvent OnFlush;
    TGetDataEvent OnGetData;
    TGetParameterEvent32 OnGetSampleRate;
    TGetParameterEvent32 OnGetBitsPerSample;
    TGetParameterEvent32 OnGetChannels;
    TGetParameterEvent32 OnGetTotalTime;
    TGetParameterEvent64 OnGetSize;

protected:
    void DoInit() override;
    void DoFlush() override;
    void DoGetData(void*& Buffer, uint32_t& Bytes) override;
    // The end-of-data trim of a bounded input must see every byte once, not twice.
    int64_t CountedBytes() const override { return DeliveredBytes() / 2; }

private:
    TAuInput* RequireInput();
    bool FHoldsBack = false; // the reader's thread only
    uint32_t ReadParameter(const TGetParameterEvent32& handler, uint32_t (TAuInput::*read)());
};
