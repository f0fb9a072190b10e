/*
 * Answers mixer calls from plain structs that a test fills in, in place of real sound hardware.
 * The constructor registers the object as the mixer system and the destructor unregisters it. Open
 * hands out a handle mapped to a device index; the line and control calls turn that handle back
 * into the device, then search its lines and controls by id. Reads and writes go straight to the
 * public Devices tree, so a test can change a value or error between calls and inspect what was
 * set.
 */
#include "ScriptedMixer.h"

#include <algorithm>

TScriptedLine ScriptedLine(const std::string& name, uint32_t target) {
    TScriptedLine line;
    line.Name = name;
    line.Target = target;
    return line;
}

// The control ids 1, 2 and 3 are fixed here, so controls that a test adds to the source lines need
// other ids to be found by ControlWithId.
TScriptedDevice ScriptedCard(const std::string& name, std::vector<TScriptedLine> lines,
                             uint32_t volume) {
    TScriptedDevice device;
    device.Name = name;
    TScriptedDestination destination;
    destination.Line = ScriptedLine("Enregistrement");
    // Kept far from the source ids, which count up from 0 below, because LineWithId takes the
    // first match.
    destination.Line.LineId = 0xFFFF0000;
    destination.Line.Controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, 1, 65535, {}, {volume}});
    destination.Line.Controls.push_back({MIXERCONTROL_CONTROLTYPE_MUTE, 2, 1, {}, {0}});
    // A single line leaves nothing to choose, so it gets no selector. With three lines the
    // selector holds three names and the values 1, 0, 0: the first line is selected.
    if (lines.size() > 1) {
        TScriptedControl selector{MIXERCONTROL_CONTROLTYPE_MUX, 3, 1, {}, {}};
        for (const TScriptedLine& line : lines) {
            selector.Items.push_back(line.Name);
            selector.Values.push_back(0);
        }
        selector.Values[0] = 1;
        destination.Line.Controls.push_back(selector);
    }
    // Replaces whatever LineId the caller set, so ids are unique within the card.
    for (size_t j = 0; j < lines.size(); ++j)
        lines[j].LineId = uint32_t(j);
    // Moved last, since the selector and the numbering above still read the lines.
    destination.Sources = std::move(lines);
    device.Destinations.push_back(std::move(destination));
    return device;
}

TScriptedMixerSystem::TScriptedMixerSystem(std::vector<TScriptedDevice> devices)
    : Devices(std::move(devices)) {
    SetMixerSystem(this);
}

TScriptedMixerSystem::~TScriptedMixerSystem() {
    SetMixerSystem(nullptr);
}

// Looks at the first destination only. The pointer leads into Devices, so it dangles once the
// vectors that hold the control are resized or replaced.
TScriptedControl* TScriptedMixerSystem::DestinationControl(size_t device, uint32_t type) {
    if (device >= Devices.size() || Devices[device].Destinations.empty()) return nullptr;
    for (TScriptedControl& control : Devices[device].Destinations[0].Line.Controls)
        if (control.Type == type) return &control;
    return nullptr;
}

void TScriptedMixerSystem::Notify(size_t device, uint32_t msg, uintptr_t id) {
    for (auto [handle, open] : FOpen) // a copy: the callback may close and reopen
        if (open.Device == device && open.Callback) open.Callback(msg, handle, id);
}

uint32_t TScriptedMixerSystem::GetNumDevs() {
    return uint32_t(Devices.size());
}

// An unknown device is refused before its scripted error is looked up, and caps stays untouched on
// failure. The name is cut to 31 characters, as Windows' 32-character field with its terminator
// would, while Description keeps it whole.
MMRESULT TScriptedMixerSystem::GetDevCaps(uint32_t device, MIXERCAPS& caps) {
    if (device >= Devices.size()) return MMSYSERR_BADDEVICEID;
    if (Devices[device].CapsError) return Devices[device].CapsError;
    caps.szPname = CutToCharacters(Devices[device].Name, 31);
    caps.cDestinations = uint32_t(Devices[device].Destinations.size());
    caps.Description = Devices[device].Name;
    caps.Identity = Devices[device].Identity;
    return MMSYSERR_NOERROR;
}

// Handles count upwards and are not reused, so a closed one stays invalid. The same device may be
// open under several handles at once.
MMRESULT TScriptedMixerSystem::Open(HMIXER& mixer, uint32_t device, TMixerCallback callback) {
    if (device >= Devices.size()) return MMSYSERR_BADDEVICEID;
    if (Devices[device].OpenError) return Devices[device].OpenError;
    mixer = ++FLastHandle;
    FOpen[mixer] = {device, std::move(callback)};
    return MMSYSERR_NOERROR;
}

MMRESULT TScriptedMixerSystem::Close(HMIXER mixer) {
    return FOpen.erase(mixer) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

// The handle stores an index, not a pointer, so Devices may grow while a mixer is open but must
// not shrink below that index.
TScriptedDevice* TScriptedMixerSystem::DeviceOf(HMIXER mixer) {
    const auto open = FOpen.find(mixer);
    return open == FOpen.end() ? nullptr : &Devices[open->second.Device];
}

TScriptedLine* TScriptedMixerSystem::LineWithId(TScriptedDevice& device, uint32_t lineId) {
    for (TScriptedDestination& destination : device.Destinations) {
        if (destination.Line.LineId == lineId) return &destination.Line;
        for (TScriptedLine& line : destination.Sources)
            if (line.LineId == lineId) return &line;
    }
    return nullptr;
}

// Ids are looked up across the whole device, not per line: with duplicates the first match wins, a
// destination's own controls before those of its sources.
TScriptedControl* TScriptedMixerSystem::ControlWithId(TScriptedDevice& device, uint32_t controlId) {
    for (TScriptedDestination& destination : device.Destinations) {
        for (TScriptedControl& control : destination.Line.Controls)
            if (control.Id == controlId) return &control;
        for (TScriptedLine& line : destination.Sources)
            for (TScriptedControl& control : line.Controls)
                if (control.Id == controlId) return &control;
    }
    return nullptr;
}

// The caller fills in dwDestination, and dwSource too for a source query; both are range-checked.
// Any flag other than the source one is answered with the destination line.
MMRESULT TScriptedMixerSystem::GetLineInfo(HMIXER mixer, MIXERLINE& line, uint32_t flags) {
    TScriptedDevice* device = DeviceOf(mixer);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (line.dwDestination >= device->Destinations.size()) return MIXERR_INVALLINE;
    TScriptedDestination& destination = device->Destinations[line.dwDestination];
    const TScriptedLine* found = &destination.Line;
    if (flags == MIXER_GETLINEINFOF_SOURCE) {
        if (line.dwSource >= destination.Sources.size()) return MIXERR_INVALLINE;
        found = &destination.Sources[line.dwSource];
    }
    // Tested before the first field is written, so a scripted failure leaves the caller's
    // structure as it was.
    if (found->InfoError) return found->InfoError;
    line.dwLineID = found->LineId;
    line.cConnections =
        flags == MIXER_GETLINEINFOF_SOURCE ? 0 : uint32_t(destination.Sources.size());
    line.szName = CutToCharacters(found->Name, 63);
    line.TargetType = found->Target;
    return MMSYSERR_NOERROR;
}

// Returns one control, the first of the requested type, so pamxctrl needs room for one entry. Its
// item count is 0 for a plain volume or mute and 3 for a selector over three lines.
MMRESULT TScriptedMixerSystem::GetLineControls(HMIXER mixer, MIXERLINECONTROLS& controls,
                                               uint32_t) {
    TScriptedDevice* device = DeviceOf(mixer);
    if (!device) return MMSYSERR_INVALHANDLE;
    TScriptedLine* line = LineWithId(*device, controls.dwLineID);
    if (!line) return MIXERR_INVALLINE;
    for (const TScriptedControl& control : line->Controls)
        if (control.Type == controls.dwControlType) {
            *controls.pamxctrl = {control.Id, control.Type, uint32_t(control.Items.size()),
                                  control.Maximum};
            return MMSYSERR_NOERROR;
        }
    return MIXERR_INVALCONTROL;
}

MMRESULT TScriptedMixerSystem::GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details,
                                                 uint32_t flags) {
    TScriptedDevice* device = DeviceOf(mixer);
    if (!device) return MMSYSERR_INVALHANDLE;
    TScriptedControl* control = ControlWithId(*device, details.dwControlID);
    if (!control) return MIXERR_INVALCONTROL;
    // Affects reads only; SetControlDetails does not consult it.
    if (control->ReadError) return control->ReadError;
    if (flags == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        for (size_t i = 0; i < details.cMultipleItems && i < control->Items.size(); ++i)
            details.paListText[i] = {uint32_t(i), 0, control->Items[i]};
        return MMSYSERR_NOERROR;
    }
    // A count of 0 still means one value, as for a volume. Stopping at the stored values leaves
    // any further entries of the caller's array unchanged.
    const size_t n = std::max<size_t>(details.cMultipleItems, 1);
    for (size_t i = 0; i < n && i < control->Values.size(); ++i)
        details.paDetails[i] = control->Values[i];
    return MMSYSERR_NOERROR;
}

MMRESULT TScriptedMixerSystem::SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details,
                                                 uint32_t) {
    TScriptedDevice* device = DeviceOf(mixer);
    if (!device) return MMSYSERR_INVALHANDLE;
    TScriptedControl* control = ControlWithId(*device, details.dwControlID);
    if (!control) return MIXERR_INVALCONTROL;
    const size_t n = std::max<size_t>(details.cMultipleItems, 1);
    // Replaces the whole list, so paDetails must hold n values and a selector's caller passes one
    // for each item. Values are stored as given, neither clamped to Maximum nor made exclusive,
    // and no notice is sent.
    control->Values.assign(details.paDetails, details.paDetails + n);
    ++control->Writes;
    return MMSYSERR_NOERROR;
}
