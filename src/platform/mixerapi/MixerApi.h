#pragma once

// The sound cards' mixers, in the shape the mixer component expects of the waveform-audio mixer
// API: devices with capabilities, a destination line and its source lines per device, controls
// found by type, control values and list texts, and change notices sent to the opener. On Linux
// every source of the sound server is one device; tests install a mixer system of their own.
//
// Names are UTF-8; szPname holds at most 31 characters and szName 63 (the fixed buffers of the
// original structures, counted in characters rather than bytes).

#include "Utf8Text.h"

#include <cstdint>
#include <functional>
#include <string>

using MMRESULT = uint32_t;
using HMIXER = uintptr_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MIXERR_INVALVALUE = 1026;

constexpr uint32_t MIXER_OBJECTF_HANDLE = 0x80000000;
constexpr uint32_t MIXER_GETLINEINFOF_DESTINATION = 0x00000000;
constexpr uint32_t MIXER_GETLINEINFOF_SOURCE = 0x00000001;
constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_LISTTEXT = 0x00000001;
constexpr uint32_t MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr uint32_t CALLBACK_WINDOW = 0x00010000;

constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;

constexpr uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;
constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;

constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

struct MIXERCAPS {
    std::string szPname;
    uint32_t cDestinations = 0;
    // Beyond the original structure, what Linux knows of the device: the whole name that szPname
    // cuts, and the sound server's own name of it, which tells two like-named devices apart and
    // is the identity of its capture device too (empty when the mixer system does not know it).
    std::string Description;
    std::string Identity;
};

struct MIXERLINE {
    uint32_t cbStruct = 168;
    uint32_t dwDestination = 0;
    uint32_t dwSource = 0;
    uint32_t dwLineID = 0;
    uint32_t cConnections = 0;
    std::string szName;
    uint32_t TargetType = MIXERLINE_TARGETTYPE_UNDEFINED; // Target.dwType
};

struct MIXERCONTROL {
    uint32_t dwControlID = 0;
    uint32_t dwControlType = 0;
    uint32_t cMultipleItems = 0;
    uint32_t dwMaximum = 0; // Bounds.dwMaximum
};

struct MIXERLINECONTROLS {
    uint32_t cbStruct = 24;
    uint32_t dwLineID = 0;
    uint32_t dwControlType = 0;
    uint32_t cControls = 1;
    uint32_t cbmxctrl = 148;
    MIXERCONTROL* pamxctrl = nullptr;
};

struct MIXERCONTROLDETAILS_LISTTEXT {
    uint32_t dwParam1 = 0;
    uint32_t dwParam2 = 0;
    std::string szName;
};

struct MIXERCONTROLDETAILS {
    uint32_t cbStruct = 24;
    uint32_t dwControlID = 0;
    uint32_t cChannels = 1;
    uint32_t cMultipleItems = 0;
    uint32_t cbDetails = 4;
    // Values: one 32-bit value per item (per channel when there are no items), as unsigned
    // values or booleans; list texts: one entry per item.
    uint32_t* paDetails = nullptr;
    MIXERCONTROLDETAILS_LISTTEXT* paListText = nullptr;
};

// Receives the change notices of an open mixer: the message, the mixer's handle (wParam) and the
// line or control concerned (lParam). Always called on the main thread.
using TMixerCallback = std::function<void(uint32_t msg, uintptr_t wParam, uintptr_t lParam)>;

uint32_t mixerGetNumDevs();
MMRESULT mixerGetDevCapsA(uint32_t device, MIXERCAPS* caps, uint32_t size);
MMRESULT mixerOpen(HMIXER* mixer, uint32_t device, TMixerCallback callback, uintptr_t instance,
                   uint32_t flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINE* line, uint32_t flags);
MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLS* controls, uint32_t flags);
MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags);
MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags);

// What the calls above are carried out by: the sound server's mixers unless a test installed
// another (nullptr restores the sound server's).
class IMixerSystem {
public:
    virtual ~IMixerSystem() = default;
    virtual uint32_t GetNumDevs() = 0;
    virtual MMRESULT GetDevCaps(uint32_t device, MIXERCAPS& caps) = 0;
    virtual MMRESULT Open(HMIXER& mixer, uint32_t device, TMixerCallback callback) = 0;
    virtual MMRESULT Close(HMIXER mixer) = 0;
    virtual MMRESULT GetLineInfo(HMIXER mixer, MIXERLINE& line, uint32_t flags) = 0;
    virtual MMRESULT GetLineControls(HMIXER mixer, MIXERLINECONTROLS& controls, uint32_t flags) = 0;
    virtual MMRESULT GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details,
                                       uint32_t flags) = 0;
    virtual MMRESULT SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details,
                                       uint32_t flags) = 0;
};

IMixerSystem& MixerSystem();
void SetMixerSystem(IMixerSystem* system);
// The sound server's mixers.
IMixerSystem& PulseMixerSystem();
