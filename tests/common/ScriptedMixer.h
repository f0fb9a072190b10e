#pragma once

// A mixer system of scripted devices for tests: each device has destinations, each destination
// its source lines, each line its controls, with values and errors set by the test. Installed with
// SetMixerSystem for the life of the object. Notices are delivered at once (tests run on the main
// thread), through Notify.

#include "MixerApi.h"

#include <map>
#include <string>
#include <vector>

struct TScriptedControl {
    uint32_t Type = MIXERCONTROL_CONTROLTYPE_VOLUME;
    uint32_t Id = 0;
    uint32_t Maximum = 65535;
    std::vector<std::string> Items; // a selector's items
    std::vector<uint32_t> Values;   // one per item, or one value
    MMRESULT ReadError = MMSYSERR_NOERROR;
    uint32_t Writes = 0; // how many times it was set
};

struct TScriptedLine {
    std::string Name;
    uint32_t Target = MIXERLINE_TARGETTYPE_WAVEIN;
    uint32_t LineId = 0;
    std::vector<TScriptedControl> Controls;
    MMRESULT InfoError = MMSYSERR_NOERROR;
};

struct TScriptedDestination {
    TScriptedLine Line;
    std::vector<TScriptedLine> Sources;
};

struct TScriptedDevice {
    std::string Name;
    // The sound server's name of it (as its capture device's identity); empty: not known.
    std::string Identity;
    std::vector<TScriptedDestination> Destinations;
    MMRESULT CapsError = MMSYSERR_NOERROR;
    MMRESULT OpenError = MMSYSERR_NOERROR;
};

// A card as the sound server's sources look: one destination (target wave-in) with a volume, a
// mute and, with more than one line, a selector over them.
TScriptedDevice ScriptedCard(const std::string& name, std::vector<TScriptedLine> lines,
                             uint32_t volume = 32768);
TScriptedLine ScriptedLine(const std::string& name, uint32_t target = MIXERLINE_TARGETTYPE_WAVEIN);

class TScriptedMixerSystem : public IMixerSystem {
public:
    explicit TScriptedMixerSystem(std::vector<TScriptedDevice> devices = {});
    ~TScriptedMixerSystem() override;

    std::vector<TScriptedDevice> Devices;
    // The control of that type on a device's destination, or nullptr.
    TScriptedControl* DestinationControl(size_t device, uint32_t type);
    // Sends a notice to whoever has device `device` open.
    void Notify(size_t device, uint32_t msg, uintptr_t id);
    size_t OpenCount() const { return FOpen.size(); }

    uint32_t GetNumDevs() override;
    MMRESULT GetDevCaps(uint32_t device, MIXERCAPS& caps) override;
    MMRESULT Open(HMIXER& mixer, uint32_t device, TMixerCallback callback) override;
    MMRESULT Close(HMIXER mixer) override;
    MMRESULT GetLineInfo(HMIXER mixer, MIXERLINE& line, uint32_t flags) override;
    MMRESULT GetLineControls(HMIXER mixer, MIXERLINECONTROLS& controls, uint32_t flags) override;
    MMRESULT GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details, uint32_t flags) override;
    MMRESULT SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details, uint32_t flags) override;

private:
    TScriptedDevice* DeviceOf(HMIXER mixer);
    TScriptedLine* LineWithId(TScriptedDevice& device, uint32_t lineId);
    TScriptedControl* ControlWithId(TScriptedDevice& device, uint32_t controlId);

    struct TOpen {
        size_t Device;
        TMixerCallback Callback;
    };
    std::map<HMIXER, TOpen> FOpen;
    HMIXER FLastHandle = 0x100;
};
