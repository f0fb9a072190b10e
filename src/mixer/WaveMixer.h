#pragma once

// The mixer component: one sound card's mixer (a source of the sound server), its destination
// line and the source lines connected to it, a volume per line on a 0..100 scale, and the
// destination's input selector. It forwards the mixer's change notices as two events, on the
// main thread. Its calls fail quietly: each line keeps the mixer API's result of its last
// operation in LastError.

#include "MixerApi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TMixerControlType { mcVolume, mcMute, mcSelect, mcMix };
enum TMixerTargetType { mtUndefined, mtWaveOut, mtWaveIn, mtMidiOut, mtMidiIn, mtAux };

// The set of control kinds a line has.
using TMixerControls = uint8_t;
constexpr TMixerControls ControlBit(TMixerControlType type) {
    return TMixerControls(1u << type);
}

class TSystemMixer;

class TSystemMixerLine {
public:
    TSystemMixerLine(TSystemMixer* mixer, int32_t sourceIndex);

    // Re-reads the line and its controls; -1 stands for the destination itself.
    void Update(int32_t sourceIndex);
    bool GetControl(TMixerControlType type);
    bool FindControl(uint32_t controlId, TMixerControlType& type) const;
    // The item of that selector control whose text is the name of source line `sourceIndex`.
    int32_t FindSourceItem(int32_t sourceIndex, TMixerControlType type);

    const std::string& Name() const { return FLineInfo.szName; }
    TMixerTargetType TargetType() const;
    // 0..100; -1 when the line has no volume or it cannot be read.
    int32_t Volume();
    void SetVolume(int32_t v);
    void SelectSource(int32_t sourceIndex);

    int32_t SourceIndex() const { return FSourceIndex; }
    MMRESULT LastError() const { return FLastError; }
    TMixerControls AvailableControls() const { return FAvailableControls; }
    bool Has(TMixerControlType type) const { return FAvailableControls & ControlBit(type); }
    const MIXERLINE& LineInfo() const { return FLineInfo; }
    const MIXERCONTROL& ControlInfo(TMixerControlType type) const { return FControlInfo[type]; }

private:
    int32_t FSourceIndex = -1;
    TSystemMixer* FMixer;
    MIXERLINE FLineInfo;
    MMRESULT FLastError = MMSYSERR_NOERROR;
    TMixerControls FAvailableControls = 0;
    std::array<MIXERCONTROL, 4> FControlInfo{};
};

using TMixerLineNotifyEvent =
    std::function<void(TSystemMixer* Sender, TSystemMixerLine* MixerLine)>;
using TMixerControlNotifyEvent = std::function<void(
    TSystemMixer* Sender, TSystemMixerLine* MixerLine, TMixerControlType ControlType)>;

class TSystemMixer {
public:
    TSystemMixer();
    ~TSystemMixer();
    TSystemMixer(const TSystemMixer&) = delete;
    TSystemMixer& operator=(const TSystemMixer&) = delete;

    uint32_t MixerID() const { return FCurrentMixer; }
    void SetMixerID(uint32_t id);
    std::string MixerName() const { return FMixerCaps.szPname; }
    void SetMixerName(const std::string& name);
    // The open device's whole name, and its identity on the sound server (see MIXERCAPS).
    std::string MixerDescription() const { return FMixerCaps.Description; }
    std::string MixerIdentity() const { return FMixerCaps.Identity; }
    uint32_t DestinationID() const { return FCurrentDestination; }
    void SetDestinationID(uint32_t id);
    std::string DestinationName() const { return FDestination->Name(); }
    void SetDestinationName(const std::string& name);

    uint16_t MixerCount() const;
    uint16_t DestinationCount() const { return uint16_t(FMixerCaps.cDestinations & 0xFFFF); }
    TSystemMixerLine* Destination() const { return FDestination.get(); }
    uint16_t LineCount() const { return uint16_t(FDestination->LineInfo().cConnections & 0xFFFF); }
    // The source line at `index`; raises std::out_of_range outside 0..LineCount()-1.
    TSystemMixerLine* Lines(int32_t index) const;

    int32_t GetMixerNames(std::vector<std::string>& list) const;
    int32_t GetDestinationNames(std::vector<std::string>& list) const;

    void Refresh(bool destinationOnly);
    // The notices of the open mixer (the hidden window's messages).
    void WndProc(uint32_t msg, uintptr_t wParam, uintptr_t lParam);

    HMIXER Handle() const { return FMixerHandle; }

    TMixerLineNotifyEvent OnLineChange;
    TMixerControlNotifyEvent OnControlChange;

private:
    friend class TSystemMixerLine;
    void CreateLines();
    void ClearLines();
    void DoLineChange(TSystemMixerLine* line);
    void DoControlChange(TSystemMixerLine* line, TMixerControlType type);

    HMIXER FMixerHandle = 0;
    uint32_t FCurrentMixer = 0;
    MIXERCAPS FMixerCaps;
    uint32_t FCurrentDestination = 0;
    std::vector<std::unique_ptr<TSystemMixerLine>> FLines;
    std::unique_ptr<TSystemMixerLine> FDestination;
    // Notices reach the mixer through this, so none reaches a mixer that is gone.
    std::shared_ptr<TSystemMixer*> FSelf;
};

// (a * b) / c with a 64-bit product, rounded to the nearest, halves away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
