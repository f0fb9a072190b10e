// The sound server's sources as mixers. Each source is one device, named by its description and
// known by its name on the server, with one destination (target wave-in) that has a volume
// (0..65535 over 0..PA_VOLUME_NORM: its loudest channel, read as the top above 100 %, and set by
// scaling all channels so that their balance stays), a mute and, when the source has ports, a
// selector over them. Its source
// lines are its ports: a port that is unplugged has no target, nor has any line of a monitor
// (what an output plays), so real inputs are listed first. A source without ports has one line
// that stands for the source itself. Change notices come from the server's subscription.
#include "MixerApi.h"

#include "MainThreadCall.h"
#include "PulseConnection.h"
#include "PulseSources.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace std::chrono_literals;

constexpr auto ServerTimeout = 2000ms;
constexpr uint32_t DestinationLine = 0xFFFF0000;
constexpr uint32_t VolumeControl = 1, MuteControl = 2, SelectorControl = 3;
constexpr uint32_t VolumeMaximum = 65535;

struct TPort {
    std::string Name, Description;
    int Available = PA_PORT_AVAILABLE_UNKNOWN;
};

struct TSource {
    std::string Name, Description;
    bool Monitor = false;
    std::vector<TPort> Ports;
    std::string ActivePort;
    pa_cvolume Volume{};
    bool Mute = false;

    static TSource Of(const pa_source_info& info) {
        TSource s;
        s.Name = info.name ? info.name : "";
        s.Description = SourceDisplayName(info);
        s.Monitor = info.monitor_of_sink != PA_INVALID_INDEX;
        for (uint32_t i = 0; i < info.n_ports; ++i)
            s.Ports.push_back(
                {info.ports[i]->name,
                 info.ports[i]->description ? info.ports[i]->description : info.ports[i]->name,
                 info.ports[i]->available});
        if (info.active_port) s.ActivePort = info.active_port->name;
        s.Volume = info.volume;
        s.Mute = info.mute != 0;
        return s;
    }
    uint32_t LineCount() const { return std::max<uint32_t>(1, uint32_t(Ports.size())); }
};

// The same volume, mute and port.
bool SameSettings(const TSource& a, const TSource& b) {
    return pa_cvolume_equal(&a.Volume, &b.Volume) && a.Mute == b.Mute &&
           a.ActivePort == b.ActivePort;
}

class TPulseMixerSystem final : public IMixerSystem {
public:
    uint32_t GetNumDevs() override {
        const TServerCall call(*this);
        return call ? uint32_t(FSources.size()) : 0;
    }

    MMRESULT GetDevCaps(uint32_t device, MIXERCAPS& caps) override {
        const TServerCall call(*this);
        if (!call) return MMSYSERR_NODRIVER;
        if (device >= FSources.size()) return MMSYSERR_BADDEVICEID;
        caps.szPname = CutToCharacters(FSources[device].Description, 31);
        caps.cDestinations = 1;
        caps.Description = FSources[device].Description;
        caps.Identity = FSources[device].Name;
        return MMSYSERR_NOERROR;
    }

    MMRESULT Open(HMIXER& mixer, uint32_t device, TMixerCallback callback) override {
        const TServerCall call(*this);
        if (!call) return MMSYSERR_NODRIVER;
        if (device >= FSources.size()) return MMSYSERR_BADDEVICEID;
        mixer = ++FLastHandle;
        FOpen[mixer] = {FSources[device].Name, std::move(callback)};
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close(HMIXER mixer) override {
        TPulseLock lock(FPulse);
        return FOpen.erase(mixer) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    }

    MMRESULT GetLineInfo(HMIXER mixer, MIXERLINE& line, uint32_t flags) override {
        const TServerCall call(*this);
        if (!call) return MMSYSERR_NODRIVER;
        const TSource* source = SourceOf(mixer);
        if (!source) return MMSYSERR_INVALHANDLE;
        if (line.dwDestination != 0) return MIXERR_INVALLINE;
        if (flags == MIXER_GETLINEINFOF_DESTINATION) {
            line.dwLineID = DestinationLine;
            line.cConnections = source->LineCount();
            line.szName = "Enregistrement";
            line.TargetType = MIXERLINE_TARGETTYPE_WAVEIN;
            return MMSYSERR_NOERROR;
        }
        if (flags != MIXER_GETLINEINFOF_SOURCE) return MMSYSERR_INVALFLAG;
        if (line.dwSource >= source->LineCount()) return MIXERR_INVALLINE;
        line.dwLineID = line.dwSource;
        line.cConnections = 0;
        const bool isPort = !source->Ports.empty();
        const TPort* port = isPort ? &source->Ports[line.dwSource] : nullptr;
        line.szName = CutToCharacters(port ? port->Description : source->Description, 63);
        const bool unplugged = port && port->Available == PA_PORT_AVAILABLE_NO;
        line.TargetType = source->Monitor || unplugged ? MIXERLINE_TARGETTYPE_UNDEFINED
                                                       : MIXERLINE_TARGETTYPE_WAVEIN;
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineControls(HMIXER mixer, MIXERLINECONTROLS& controls, uint32_t flags) override {
        if (flags != MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALFLAG;
        const TServerCall call(*this);
        if (!call) return MMSYSERR_NODRIVER;
        const TSource* source = SourceOf(mixer);
        if (!source) return MMSYSERR_INVALHANDLE;
        // Only the destination has controls; the ports are chosen through its selector.
        if (controls.dwLineID != DestinationLine) return MIXERR_INVALCONTROL;
        MIXERCONTROL& control = *controls.pamxctrl;
        control = {};
        control.dwControlType = controls.dwControlType;
        switch (controls.dwControlType) {
        case MIXERCONTROL_CONTROLTYPE_VOLUME:
            control.dwControlID = VolumeControl;
            control.dwMaximum = VolumeMaximum;
            return MMSYSERR_NOERROR;
        case MIXERCONTROL_CONTROLTYPE_MUTE:
            control.dwControlID = MuteControl;
            control.dwMaximum = 1;
            return MMSYSERR_NOERROR;
        case MIXERCONTROL_CONTROLTYPE_MUX:
            if (source->Ports.empty()) return MIXERR_INVALCONTROL;
            control.dwControlID = SelectorControl;
            control.cMultipleItems = uint32_t(source->Ports.size());
            control.dwMaximum = 1;
            return MMSYSERR_NOERROR;
        default:
            return MIXERR_INVALCONTROL;
        }
    }

    MMRESULT GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details,
                               uint32_t flags) override {
        const TServerCall call(*this);
        if (!call) return MMSYSERR_NODRIVER;
        const TSource* source = SourceOf(mixer);
        if (!source) return MMSYSERR_INVALHANDLE;
        if (flags == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
            if (details.dwControlID != SelectorControl || source->Ports.empty() ||
                !details.paListText)
                return MIXERR_INVALCONTROL;
            const size_t n = std::min<size_t>(details.cMultipleItems, source->Ports.size());
            for (size_t i = 0; i < n; ++i)
                details.paListText[i] = {uint32_t(i), 0,
                                         CutToCharacters(source->Ports[i].Description, 63)};
            return MMSYSERR_NOERROR;
        }
        if (flags != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
        if (!details.paDetails) return MMSYSERR_INVALPARAM;
        switch (details.dwControlID) {
        case VolumeControl: {
            const pa_volume_t top = std::min(pa_cvolume_max(&source->Volume), PA_VOLUME_NORM);
            details.paDetails[0] =
                uint32_t(std::lround(double(top) * VolumeMaximum / PA_VOLUME_NORM));
            return MMSYSERR_NOERROR;
        }
        case MuteControl:
            details.paDetails[0] = source->Mute ? 1 : 0;
            return MMSYSERR_NOERROR;
        case SelectorControl:
            for (size_t i = 0; i < details.cMultipleItems && i < source->Ports.size(); ++i)
                details.paDetails[i] = source->Ports[i].Name == source->ActivePort ? 1 : 0;
            return MMSYSERR_NOERROR;
        default:
            return MIXERR_INVALCONTROL;
        }
    }

    MMRESULT SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS& details,
                               uint32_t flags) override {
        if (flags != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
        const TServerCall call(*this);
        if (!call) return MMSYSERR_NODRIVER;
        TSource* source = SourceOf(mixer);
        if (!source) return MMSYSERR_INVALHANDLE;
        const char* name = source->Name.c_str();
        const TSource before = *source;
        TSource changed = *source;
        PaOperationPtr operation;
        switch (details.dwControlID) {
        case VolumeControl: {
            const auto raw = std::min(details.paDetails[0], VolumeMaximum);
            const auto volume =
                pa_volume_t(std::lround(double(raw) * PA_VOLUME_NORM / VolumeMaximum));
            // One value for all channels sets the loudest one; the others keep their balance
            // with it, as the sound server's own mixers do.
            if (changed.Volume.channels == 0 || !pa_cvolume_valid(&changed.Volume))
                pa_cvolume_set(&changed.Volume, 1, volume);
            else
                pa_cvolume_scale(&changed.Volume, volume);
            operation.reset(pa_context_set_source_volume_by_name(
                call.Context(), name, &changed.Volume, nullptr, nullptr));
            break;
        }
        case MuteControl:
            changed.Mute = details.paDetails[0] != 0;
            operation.reset(pa_context_set_source_mute_by_name(call.Context(), name, changed.Mute,
                                                               nullptr, nullptr));
            break;
        case SelectorControl: {
            size_t chosen = source->Ports.size();
            for (size_t i = 0; i < details.cMultipleItems && i < source->Ports.size(); ++i)
                if (details.paDetails[i]) chosen = i;
            if (chosen == source->Ports.size()) return MIXERR_INVALVALUE;
            changed.ActivePort = source->Ports[chosen].Name;
            operation.reset(pa_context_set_source_port_by_name(
                call.Context(), name, changed.ActivePort.c_str(), nullptr, nullptr));
            break;
        }
        default:
            return MIXERR_INVALCONTROL;
        }
        if (!operation) return FPulse.Ready() ? MMSYSERR_ERROR : MMSYSERR_NODRIVER;
        // Known as changed while the server takes it, so that the server's word of it is no
        // notice (it is this mixer's own change); as it was again when the server did not take
        // it, unless the server told of another change meanwhile.
        *source = changed;
        const bool taken = FPulse.Wait(std::move(operation), ServerTimeout);
        // The list may have been made anew while the server worked: the source by its name.
        TSource* now = SourceOf(mixer);
        if (taken) return MMSYSERR_NOERROR;
        if (now && SameSettings(*now, changed)) *now = before;
        return FPulse.Ready() ? MMSYSERR_ERROR : MMSYSERR_NODRIVER; // gone meanwhile
    }

private:
    struct TOpenMixer {
        std::string SourceName;
        TMixerCallback Callback;
    };

    // One call of the mixer API on the server: connects when there is no connection, then holds
    // the lock for the rest of the call. It is false, and the call fails with MMSYSERR_NODRIVER,
    // when the server is not ready (gone, restarting, not answering yet): no call then reaches
    // libpulse. Otherwise the sources' changes are subscribed to and their list is up to date.
    class TServerCall {
    public:
        explicit TServerCall(TPulseMixerSystem& system)
            : FConnected(system.FPulse.Connect(ServerTimeout)), FLock(system.FPulse),
              FContext(FConnected ? system.Current() : nullptr) {}
        explicit operator bool() const { return FContext != nullptr; }
        pa_context* Context() const { return FContext; }

    private:
        bool FConnected;
        TPulseLock FLock;
        pa_context* FContext;
    };

    // Needs the lock: the ready context, subscribed and with the sources listed, or nullptr.
    pa_context* Current() {
        pa_context* context = FPulse.ReadyContext();
        if (!context) return nullptr;
        if (FSubscribed != FPulse.Generation()) {
            FSubscribed = FPulse.Generation();
            FStale = true;
            // The connection's one subscription, shared with the capture: kept across connections.
            if (!FListening)
                FListening =
                    FPulse.Subscribe(PA_SUBSCRIPTION_MASK_SOURCE,
                                     [this](pa_context* c, pa_subscription_event_type_t type,
                                            uint32_t index) { OnEvent(c, type, index, this); });
        }
        if (FStale) {
            std::vector<TSource> sources;
            if (!ForEachSource(
                    FPulse,
                    [&](const pa_source_info& info) { sources.push_back(TSource::Of(info)); },
                    ServerTimeout))
                return nullptr;
            FSources = std::move(sources);
            FStale = false;
        }
        // The listing waited, and the server may have gone meanwhile.
        return FPulse.ReadyContext();
    }

    // Needs the lock.
    TSource* SourceOf(HMIXER mixer) {
        const auto open = FOpen.find(mixer);
        if (open == FOpen.end()) return nullptr;
        for (TSource& source : FSources)
            if (source.Name == open->second.SourceName) return &source;
        return nullptr;
    }

    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* self) {
        auto* system = static_cast<TPulseMixerSystem*>(self);
        // A source that came or went: list them all again at the next call. A changed one (each
        // step of the recording slider makes one) is fetched alone and updated in place.
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
            system->FStale = true;
        else
            PaOperationPtr(pa_context_get_source_info_by_index(
                context, index, &TPulseMixerSystem::OnChanged, self));
    }

    // libpulse's thread, under its lock: what changed in a source becomes notices to its openers.
    static void OnChanged(pa_context*, const pa_source_info* info, int eol, void* self) {
        if (eol != 0 || !info) return;
        static_cast<TPulseMixerSystem*>(self)->Changed(TSource::Of(*info));
    }

    void Changed(const TSource& now) {
        auto before = std::find_if(FSources.begin(), FSources.end(),
                                   [&](const TSource& s) { return s.Name == now.Name; });
        if (before == FSources.end()) {
            FStale = true; // not listed yet
            return;
        }
        std::vector<std::pair<uint32_t, uint32_t>> notices; // message, line or control
        if (!pa_cvolume_equal(&before->Volume, &now.Volume))
            notices.emplace_back(MM_MIXM_CONTROL_CHANGE, VolumeControl);
        if (before->Mute != now.Mute) notices.emplace_back(MM_MIXM_CONTROL_CHANGE, MuteControl);
        if (before->ActivePort != now.ActivePort)
            notices.emplace_back(MM_MIXM_CONTROL_CHANGE, SelectorControl);
        for (size_t i = 0; i < now.Ports.size() && i < before->Ports.size(); ++i)
            if (before->Ports[i].Available != now.Ports[i].Available)
                notices.emplace_back(MM_MIXM_LINE_CHANGE, uint32_t(i));
        *before = now;
        for (const auto& [handle, open] : FOpen) {
            if (open.SourceName != now.Name) continue;
            for (const auto& [message, id] : notices)
                PostMainThreadCall([this, handle = handle, message = message, id = id] {
                    Deliver(handle, message, id);
                });
        }
    }

    // Main thread: to the mixer's opener, if it is still open.
    void Deliver(HMIXER handle, uint32_t message, uint32_t id) {
        TMixerCallback callback;
        {
            TPulseLock lock(FPulse);
            const auto open = FOpen.find(handle);
            if (open == FOpen.end()) return;
            callback = open->second.Callback;
        }
        if (callback) callback(message, handle, id);
    }

    TPulseConnection& FPulse = TPulseConnection::Shared();
    std::vector<TSource> FSources; // under the lock, like everything below
    bool FStale = true;
    uint64_t FSubscribed = 0;
    uint64_t FListening = 0; // the subscription's token
    std::map<HMIXER, TOpenMixer> FOpen;
    HMIXER FLastHandle = 0;
};

} // namespace

IMixerSystem& PulseMixerSystem() {
    // Never destroyed: notices may still be on their way to the main thread at exit.
    static auto* system = new TPulseMixerSystem;
    return *system;
}
