/*
 * Stands between a reader and an input, passing initialisation, data, format reads and flush
 * through unless a handler is assigned to take the step over. DoInit settles the size and resets
 * the delivered count, DoGetData adds to that count, and DoFlush ends the active state.
 */
#include "AudioProcessor.h"

#include "AuException.h"

TAudioProcessor::TAudioProcessor(std::string name) : TAuConverter(std::move(name)) {}

TAuInput* TAudioProcessor::RequireInput() {
    TAuInput* input = Input();
    if (!input) throw EAuException("Input is not assigned.");
    return input;
}

uint32_t TAudioProcessor::ReadParameter(const TGetParameterEvent32& handler,
                                        uint32_t (TAuInput::*read)()) {
    TAuInput* input = RequireInput();
    if (!handler) return (input->*read)();
    // A handler that leaves the parameter alone yields 0, not the input's own value.
    uint32_t param = 0;
    handler(this, param);
    return param;
}

uint32_t TAudioProcessor::InBitsPerSample() {
    return ReadParameter(OnGetBitsPerSample, &TAuInput::InBitsPerSample);
}

uint32_t TAudioProcessor::InChannels() {
    return ReadParameter(OnGetChannels, &TAuInput::InChannels);
}

uint32_t TAudioProcessor::InSampleRate() {
    return ReadParameter(OnGetSampleRate, &TAuInput::InSampleRate);
}

uint32_t TAudioProcessor::TotalTime() {
    return ReadParameter(OnGetTotalTime, &TAuInput::TotalTime);
}

void TAudioProcessor::DoInit() {
    TAuInput* input = RequireInput();
    // OnInit replaces the input's Init and the size query together: OnGetSize is not consulted,
    // and an untouched totalSize keeps the previous size.
    if (OnInit) {
        int64_t totalSize = Size();
        OnInit(this, totalSize);
        SetSize(totalSize);
    } else {
        input->Init();
        if (OnGetSize) {
            int64_t param = Size();
            OnGetSize(this, param);
            SetSize(param);
        } else {
            SetSize(input->Size());
        }
    }
    // Reached only when nothing above threw, so a failed start does not mark the processor active.
    SetActive(true);
    SetDeliveredBytes(0);
}

void TAudioProcessor::DoFlush() {
    TAuInput* input = RequireInput();
    if (OnFlush)
        OnFlush(this);
    else
        input->Flush();
    SetActive(false);
}

void TAudioProcessor::DoGetData(void*& Buffer, uint32_t& Bytes) {
    TAuInput* input = RequireInput();
    // Reset before each read, so a HoldBack call covers just the read whose handler made it.
    FHoldsBack = false;
    if (OnGetData) {
        OnGetData(this, Buffer, Bytes);
        if (FHoldsBack) {
            Buffer = nullptr;
            Bytes = 0;
        }
    } else {
        input->GetData(Buffer, Bytes);
    }
    AddDeliveredBytes(Bytes);
}
