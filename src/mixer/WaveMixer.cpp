/*
 * Drives one mixer device through the mixer API: it opens the device, reads the chosen destination
 * line and its source lines, and gets or sets their controls. Refresh is the centre: changing the
 * device or the destination leads there, and it rebuilds the source lines from what the
 * destination reports. Each line caches its line and control records at Update, and later volume,
 * selection and notice handling rely on those records. Change notices enter at WndProc, are
 * matched to a cached line by ID, and leave through the two events.
 */
#include "WaveMixer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace {

// Indexed by TMixerControlType, so the order must follow that enum, as must the entries of
// FControlInfo.
constexpr uint32_t ControlTypeCode[] = {MIXERCONTROL_CONTROLTYPE_VOLUME,
                                        MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLTYPE_MUX,
                                        MIXERCONTROL_CONTROLTYPE_MIXER};
constexpr TMixerControlType AllControlTypes[] = {mcVolume, mcMute, mcSelect, mcMix};

// The name lists' default comparison: without case, the first match.
std::optional<uint32_t> IndexWithoutCase(const std::vector<std::string>& names,
                                         const std::string& name) {
    auto lower = [](std::string text) {
        // The cast matters: std::tolower is undefined for a negative char, which bytes above 127
        // can be.
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = lower(name);
    // With "Line" at 0 and "LINE" at 1, a search for "line" gives 0, so the later duplicate cannot
    // be reached by name.
    for (size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]) == wanted) return uint32_t(i);
    return std::nullopt;
}

// A query or change of one control, all channels as one: `items` entries of `entryBytes` each.
MIXERCONTROLDETAILS DetailsOf(const MIXERCONTROL& control, uint32_t items,
                              uint32_t entryBytes = 4) {
    MIXERCONTROLDETAILS details;
    details.dwControlID = control.dwControlID;
    details.cMultipleItems = items;
    details.cbDetails = entryBytes;
    return details;
}

} // namespace

// Adds half the divisor to the magnitude before dividing, and puts the sign back afterwards, so
// both signs round alike. For 7 * 1 / 2 that is (7 + 1) / 2 = 4, and for -7 it is -4; 7 * 1 / 3
// gives (7 + 1) / 3 = 2.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = int64_t(a) * int64_t(b);
    // Halves away from zero.
    const int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = (product < 0 ? -product : product) + half;
    const int64_t quotient = magnitude / (c < 0 ? -int64_t(c) : int64_t(c));
    return int32_t(negative ? -quotient : quotient);
}

// The line.

TSystemMixerLine::TSystemMixerLine(TSystemMixer* mixer, int32_t sourceIndex) : FMixer(mixer) {
    Update(sourceIndex);
}

// Starts from a fresh record, so nothing of an earlier line shows through if the query fails.
// FLastError keeps the result of the line query alone; a control kind the line lacks only leaves
// its bit unset.
void TSystemMixerLine::Update(int32_t sourceIndex) {
    FSourceIndex = sourceIndex;
    FLineInfo = MIXERLINE{};
    FLineInfo.dwDestination = FMixer->FCurrentDestination;
    if (sourceIndex >= 0) {
        FLineInfo.dwSource = uint32_t(sourceIndex);
        FLastError = mixerGetLineInfoA(FMixer->FMixerHandle, &FLineInfo,
                                       MIXER_OBJECTF_HANDLE | MIXER_GETLINEINFOF_SOURCE);
    } else {
        FLastError = mixerGetLineInfoA(FMixer->FMixerHandle, &FLineInfo,
                                       MIXER_OBJECTF_HANDLE | MIXER_GETLINEINFOF_DESTINATION);
    }
    // Cleared before the early return, so a line that could not be read has no controls and its
    // volume and selection calls stop at their Has tests.
    FAvailableControls = 0;
    if (FLastError != MMSYSERR_NOERROR) return;
    for (TMixerControlType type : AllControlTypes)
        if (GetControl(type)) FAvailableControls |= ControlBit(type);
}

// Needs the line ID that Update has just read. The record is blanked first, and the caller records
// success in FAvailableControls; this method changes neither that set nor FLastError.
bool TSystemMixerLine::GetControl(TMixerControlType type) {
    FControlInfo[type] = MIXERCONTROL{};
    MIXERLINECONTROLS controls;
    controls.dwLineID = FLineInfo.dwLineID;
    controls.dwControlType = ControlTypeCode[type];
    controls.pamxctrl = &FControlInfo[type];
    return mixerGetLineControlsA(FMixer->FMixerHandle, &controls,
                                 MIXER_OBJECTF_HANDLE | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

bool TSystemMixerLine::FindControl(uint32_t controlId, TMixerControlType& type) const {
    // The Has test keeps the blank record of a missing control from matching by accident. On
    // false, `type` is left unset, so callers may read it only after true.
    for (TMixerControlType candidate : AllControlTypes)
        if (Has(candidate) && FControlInfo[candidate].dwControlID == controlId) {
            type = candidate;
            return true;
        }
    return false;
}

TMixerTargetType TSystemMixerLine::TargetType() const {
    // Values 0 to 5 match the enum's order; anything higher becomes mtUndefined.
    return FLineInfo.TargetType <= 5 ? TMixerTargetType(FLineInfo.TargetType) : mtUndefined;
}

int32_t TSystemMixerLine::Volume() {
    // Set in advance, so the early return for a line without a volume control already carries its
    // error.
    FLastError = MIXERR_INVALCONTROL;
    if (!Has(mcVolume)) return -1;
    uint32_t value = 0;
    MIXERCONTROLDETAILS details = DetailsOf(FControlInfo[mcVolume], 0);
    details.paDetails = &value;
    FLastError = mixerGetControlDetailsA(FMixer->FMixerHandle, &details,
                                         MIXER_OBJECTF_HANDLE | MIXER_GETCONTROLDETAILSF_VALUE);
    if (FLastError != MMSYSERR_NOERROR) return -1;
    // The scale runs from raw 0: the control's minimum is not used.
    return MulDiv(int32_t(value), 100, int32_t(FControlInfo[mcVolume].dwMaximum));
}

void TSystemMixerLine::SetVolume(int32_t v) {
    FLastError = MIXERR_INVALCONTROL;
    if (!Has(mcVolume)) return;
    v = std::clamp(v, 0, 100);
    // Half of a 65535 maximum is 32767.5, which rounds to 32768; Volume turns that back into 50.
    uint32_t raw = uint32_t(MulDiv(int32_t(FControlInfo[mcVolume].dwMaximum), v, 100));
    MIXERCONTROLDETAILS details = DetailsOf(FControlInfo[mcVolume], 0); // every channel the same
    details.paDetails = &raw;
    FLastError = mixerSetControlDetails(FMixer->FMixerHandle, &details,
                                        MIXER_OBJECTF_HANDLE | MIXER_SETCONTROLDETAILSF_VALUE);
}

// Asks the selector control for its item texts and returns the position of the one equal to the
// source line's name, case included, or -1. With equal texts the first wins. The result is an
// index into the control's items, which need not be the source line's own index.
int32_t TSystemMixerLine::FindSourceItem(int32_t sourceIndex, TMixerControlType type) {
    if (!Has(type)) {
        FLastError = MIXERR_INVALCONTROL;
        return -1;
    }
    const uint32_t n = FControlInfo[type].cMultipleItems;
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> items(n); // freed however the step ends
    MIXERCONTROLDETAILS details = DetailsOf(FControlInfo[type], n, 72);
    details.paListText = items.data();
    FLastError = mixerGetControlDetailsA(FMixer->FMixerHandle, &details,
                                         MIXER_OBJECTF_HANDLE | MIXER_GETCONTROLDETAILSF_LISTTEXT);
    if (FLastError != MMSYSERR_NOERROR) return -1;
    FLastError = MMSYSERR_INVALPARAM;
    // Lines raises std::out_of_range for an index without a source line, and that passes through
    // SelectSource to its caller.
    const std::string& wanted = FMixer->Lines(sourceIndex)->Name();
    // By name only: the items' line identifiers are not looked at.
    for (uint32_t i = 0; i < n; ++i)
        if (items[i].szName.substr(0, 64) == wanted) return int32_t(i);
    return -1;
}

void TSystemMixerLine::SelectSource(int32_t sourceIndex) {
    // A mixer control wins over a multiplexer.
    TMixerControlType selector;
    if (Has(mcMix))
        selector = mcMix;
    else if (Has(mcSelect))
        selector = mcSelect;
    else {
        FLastError = MIXERR_INVALCONTROL;
        return;
    }
    const int32_t item = FindSourceItem(sourceIndex, selector);
    if (item < 0) {
        // Replaces the error FindSourceItem left, so a failed list query and a name not found look
        // the same to the caller.
        FLastError = MMSYSERR_INVALPARAM;
        return;
    }
    // Exactly one item on, also for a mixer control, which would allow several.
    std::vector<uint32_t> values(FControlInfo[selector].cMultipleItems, 0);
    // The values go out as one array, so the other items are switched off by the same call: item 2
    // of 4 sends 0, 0, 1, 0.
    values[size_t(item)] = 1;
    MIXERCONTROLDETAILS details =
        DetailsOf(FControlInfo[selector], FControlInfo[selector].cMultipleItems);
    details.paDetails = values.data();
    FLastError = mixerSetControlDetails(FMixer->FMixerHandle, &details,
                                        MIXER_OBJECTF_HANDLE | MIXER_SETCONTROLDETAILSF_VALUE);
}

// The mixer.

TSystemMixer::TSystemMixer() : FSelf(std::make_shared<TSystemMixer*>(this)) {
    // Must exist before Refresh, which updates it and takes the line count from it. Its
    // constructor already queries through this mixer, with handle 0; Refresh repeats the query
    // once the device is open.
    FDestination = std::make_unique<TSystemMixerLine>(this, -1);
    Refresh(false);
}

TSystemMixer::~TSystemMixer() {
    ClearLines();
    // Ends the weak pointer held by the notice callback before the device closes, so a notice
    // arriving during the close finds no mixer.
    FSelf.reset();
    if (FMixerHandle != 0) mixerClose(FMixerHandle);
}

uint16_t TSystemMixer::MixerCount() const {
    return uint16_t(mixerGetNumDevs() & 0xFFFF);
}

void TSystemMixer::SetMixerID(uint32_t id) {
    // An unknown ID changes nothing here, whereas SetDestinationID falls back to destination 0.
    if (id == FCurrentMixer || id >= MixerCount()) return;
    FCurrentMixer = id;
    Refresh(false);
}

void TSystemMixer::SetMixerName(const std::string& name) {
    if (name == MixerName()) return;
    std::vector<std::string> names;
    GetMixerNames(names);
    // A name that matches no device leaves the current one open.
    if (const auto index = IndexWithoutCase(names, name)) SetMixerID(*index);
}

void TSystemMixer::SetDestinationID(uint32_t id) {
    if (id == FCurrentDestination) return;
    FCurrentDestination = id; // out of range: Refresh makes it 0
    Refresh(true);
}

void TSystemMixer::SetDestinationName(const std::string& name) {
    if (name == DestinationName()) return;
    // The list must start empty, because GetDestinationNames appends and the position found is
    // used as the destination ID.
    std::vector<std::string> names;
    GetDestinationNames(names);
    if (const auto index = IndexWithoutCase(names, name)) SetDestinationID(*index);
}

TSystemMixerLine* TSystemMixer::Lines(int32_t index) const {
    if (index < 0 || size_t(index) >= FLines.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FLines[size_t(index)].get();
}

int32_t TSystemMixer::GetMixerNames(std::vector<std::string>& list) const {
    const uint32_t count = mixerGetNumDevs();
    for (uint32_t i = 0; i < count; ++i) {
        MIXERCAPS caps; // a failed query adds an empty name, never an earlier device's
        mixerGetDevCapsA(i, &caps, 48);
        list.push_back(caps.szPname);
    }
    return int32_t(count);
}

int32_t TSystemMixer::GetDestinationNames(std::vector<std::string>& list) const {
    int32_t appended = 0;
    for (uint32_t d = 0; d < FMixerCaps.cDestinations; ++d) {
        MIXERLINE line;
        line.dwDestination = d;
        // The result is not tested: each destination gets an entry even when its query fails,
        // which keeps positions equal to IDs.
        mixerGetLineInfoA(FMixerHandle, &line,
                          MIXER_OBJECTF_HANDLE | MIXER_GETLINEINFOF_DESTINATION);
        list.push_back(line.szName);
        ++appended;
    }
    return appended;
}

// Frees the source lines in either mode, so pointers obtained from Lines end here; the destination
// object stays and is only updated. With destinationOnly the open device and its caps are kept.
void TSystemMixer::Refresh(bool destinationOnly) {
    ClearLines();
    if (!destinationOnly) {
        if (FMixerHandle != 0) {
            mixerClose(FMixerHandle);
            FMixerHandle = 0;
        }
        FMixerCaps = MIXERCAPS{};
        if (mixerGetDevCapsA(FCurrentMixer, &FMixerCaps, 48) != MMSYSERR_NOERROR)
            FMixerCaps = MIXERCAPS{}; // the result is not examined: the caps stay zero
        // The notices come through the mixer's own pointer, which its destruction clears.
        const std::weak_ptr<TSystemMixer*> self = FSelf;
        // A local handle, so a failed open leaves FMixerHandle at 0.
        HMIXER handle = 0;
        if (mixerOpen(
                &handle, FCurrentMixer,
                [self](uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
                    if (auto mixer = self.lock()) (*mixer)->WndProc(msg, wParam, lParam);
                },
                0, CALLBACK_WINDOW) == MMSYSERR_NOERROR)
            FMixerHandle = handle;
    }
    // Also covers a device without destinations: a count of 0 gives destination 0. This has to
    // come before the update, which reads FCurrentDestination.
    if (DestinationCount() <= FCurrentDestination) FCurrentDestination = 0;
    // Comes before CreateLines, whose loop runs to the connection count read here.
    FDestination->Update(-1);
    CreateLines();
}

void TSystemMixer::CreateLines() {
    for (uint16_t j = 0; j < LineCount(); ++j)
        FLines.push_back(std::make_unique<TSystemMixerLine>(this, j));
}

void TSystemMixer::ClearLines() {
    while (!FLines.empty())
        FLines.pop_back();
}

void TSystemMixer::WndProc(uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
    if (msg == MM_MIXM_LINE_CHANGE) {
        // Drops notices meant for another handle, such as one that Refresh has closed.
        if (wParam != FMixerHandle) return;
        if (FDestination->LineInfo().dwLineID == lParam) return DoLineChange(FDestination.get());
        for (const auto& line : FLines)
            if (line->LineInfo().dwLineID == lParam) return DoLineChange(line.get());
    } else if (msg == MM_MIXM_CONTROL_CHANGE) {
        if (wParam != FMixerHandle) return;
        TMixerControlType type;
        // The destination is tried before the source lines, and the first owner of the control
        // ends the search, so one notice raises at most one event.
        if (FDestination->FindControl(uint32_t(lParam), type))
            return DoControlChange(FDestination.get(), type);
        for (const auto& line : FLines)
            if (line->FindControl(uint32_t(lParam), type)) return DoControlChange(line.get(), type);
    }
}

// Neither re-reads the line: the handler gets it as its last Update left it.
void TSystemMixer::DoLineChange(TSystemMixerLine* line) {
    if (OnLineChange) OnLineChange(this, line);
}

void TSystemMixer::DoControlChange(TSystemMixerLine* line, TMixerControlType type) {
    if (OnControlChange) OnControlChange(this, line, type);
}
