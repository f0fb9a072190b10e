/*
 * Routes the mixer functions to a single IMixerSystem: the installed one, or the PulseAudio one
 * when none is set. The functions here only check pointers and flags and hand the backend's result
 * back unchanged. The backend is looked up anew on each call, so a handle means something only to
 * the backend that opened it.
 */
#include "MixerApi.h"

#include <atomic>

namespace {

std::atomic<IMixerSystem*> installedSystem{nullptr};

bool ByHandle(uint32_t flags) {
    return (flags & MIXER_OBJECTF_HANDLE) != 0;
}

} // namespace

IMixerSystem& MixerSystem() {
    // Loaded once into a local, so the null test and the use see the same pointer even if another
    // thread installs a system in between.
    if (IMixerSystem* system = installedSystem.load()) return *system;
    return PulseMixerSystem();
}

// Only the pointer is kept, so the system must outlive its use here; null brings the PulseAudio
// one back.
void SetMixerSystem(IMixerSystem* system) {
    installedSystem.store(system);
}

uint32_t mixerGetNumDevs() {
    return MixerSystem().GetNumDevs();
}

MMRESULT mixerGetDevCapsA(uint32_t device, MIXERCAPS* caps, uint32_t) {
    if (!caps) return MMSYSERR_INVALPARAM;
    return MixerSystem().GetDevCaps(device, *caps);
}

MMRESULT mixerOpen(HMIXER* mixer, uint32_t device, TMixerCallback callback, uintptr_t, uint32_t) {
    if (!mixer) return MMSYSERR_INVALPARAM;
    *mixer = 0;
    return MixerSystem().Open(*mixer, device, std::move(callback));
}

MMRESULT mixerClose(HMIXER mixer) {
    return MixerSystem().Close(mixer);
}

// The component addresses its open mixer by handle; any other way is not offered.
MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINE* line, uint32_t flags) {
    if (!line) return MMSYSERR_INVALPARAM;
    // Checked after the pointer, so a null line gives MMSYSERR_INVALPARAM whatever the flags.
    if (!ByHandle(flags)) return MMSYSERR_INVALFLAG;
    // The handle bit has done its work and is cleared, so the backend gets only the remaining
    // query flags.
    return MixerSystem().GetLineInfo(mixer, *line, flags & ~MIXER_OBJECTF_HANDLE);
}

MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLS* controls, uint32_t flags) {
    // The caller supplies the array for the controls, so its pointer is checked along with the
    // structure.
    if (!controls || !controls->pamxctrl) return MMSYSERR_INVALPARAM;
    if (!ByHandle(flags)) return MMSYSERR_INVALFLAG;
    return MixerSystem().GetLineControls(mixer, *controls, flags & ~MIXER_OBJECTF_HANDLE);
}

MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags) {
    if (!details) return MMSYSERR_INVALPARAM;
    if (!ByHandle(flags)) return MMSYSERR_INVALFLAG;
    return MixerSystem().GetControlDetails(mixer, *details, flags & ~MIXER_OBJECTF_HANDLE);
}

MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags) {
    if (!details || !details->paDetails) return MMSYSERR_INVALPARAM;
    if (!ByHandle(flags)) return MMSYSERR_INVALFLAG;
    return MixerSystem().SetControlDetails(mixer, *details, flags & ~MIXER_OBJECTF_HANDLE);
}
