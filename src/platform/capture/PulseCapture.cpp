#include "PulseCapture.h"

#include "PulseConnection.h"
#include "PulseSources.h"

#include <atomic>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto ServerTimeout = 2000ms;
// Fragments of 100 ms, asked for: left to itself the server hands over up to two seconds at a
// time. The reader takes what was captured every 200 ms, so smaller fragments would only wake the
// program more often (each one costs a wake-up of libpulse's thread) without bringing anything
// sooner.
constexpr pa_usec_t FragmentUsec = 100 * PA_USEC_PER_MSEC;

struct SourceEntry {
    std::string name;
    std::string shown; // as the mixer shows it too
    bool monitor;      // records what an output plays
};

uint64_t Fnv1a(const std::string& text, uint64_t hash) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Lists the server's sources; false when there is no server. Needs the lock.
bool ListSources(TPulseConnection& pulse, std::vector<SourceEntry>& sources) {
    return ForEachSource(
        pulse,
        [&](const pa_source_info& info) {
            sources.push_back({info.name ? info.name : "", SourceDisplayName(info),
                               info.monitor_of_sink != PA_INVALID_INDEX});
        },
        ServerTimeout);
}

class TPulseCaptureDevice final : public ICaptureDevice {
public:
    explicit TPulseCaptureDevice(std::string sourceName) : FSourceName(std::move(sourceName)) {}
    ~TPulseCaptureDevice() override;

    HRESULT CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) override;
    void Start() override;
    void Stop() override;
    bool Lost() override;

private:
    static void OnState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    void ReadAvailable();
    bool Dead() const;

    TPulseConnection& FPulse = TPulseConnection::Shared();
    std::string FSourceName; // empty: the server's default source
    pa_stream* FStream = nullptr;
    ICaptureTarget* FRing = nullptr;
    uint8_t FSilence = 0;
    uint64_t FFragments = 0;  // under the lock
    uint64_t FGeneration = 0; // the connection the stream was made on
};

TPulseCaptureDevice::~TPulseCaptureDevice() {
    TPulseLock lock(FPulse);
    EndStream(FStream);
}

bool TPulseCaptureDevice::Dead() const {
    if (!FStream) return true;
    // A server that restarted: the stream belongs to a connection that is gone.
    if (FGeneration != FPulse.Generation()) return true;
    const pa_stream_state_t state = pa_stream_get_state(FStream);
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

void TPulseCaptureDevice::OnState(pa_stream*, void* self) {
    static_cast<TPulseCaptureDevice*>(self)->FPulse.Signal();
}

void TPulseCaptureDevice::OnRead(pa_stream*, size_t, void* self) {
    static_cast<TPulseCaptureDevice*>(self)->ReadAvailable();
}

void TPulseCaptureDevice::ReadAvailable() {
    while (pa_stream_readable_size(FStream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(FStream, &data, &bytes) < 0 || bytes == 0) break;
        if (data)
            FRing->Write(data, bytes);
        else
            FRing->WriteSilence(bytes, FSilence); // a hole in the stream
        pa_stream_drop(FStream);
    }
    ++FFragments;
    FPulse.Signal();
}

HRESULT TPulseCaptureDevice::CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) {
    pa_sample_spec spec{};
    if (format.Bits == 16)
        spec.format = PA_SAMPLE_S16LE;
    else if (format.Bits == 8)
        spec.format = PA_SAMPLE_U8;
    else
        return DSERR_BADFORMAT;
    spec.rate = format.Rate;
    spec.channels = static_cast<uint8_t>(format.Channels);
    if (format.Channels == 0 || format.Channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec))
        return DSERR_BADFORMAT;
    FSilence = format.Bits == 8 ? 0x80 : 0;
    FRing = &target;

    if (!FPulse.Connect(ServerTimeout)) return DSERR_NODRIVER;
    TPulseLock lock(FPulse);
    pa_context* context = FPulse.ReadyContext();
    if (!context) return DSERR_NODRIVER;
    FStream = pa_stream_new(context, "Enregistrement", &spec, nullptr);
    if (!FStream) return DSERR_ALLOCATED;
    FGeneration = FPulse.Generation();
    pa_stream_set_state_callback(FStream, &TPulseCaptureDevice::OnState, this);
    pa_stream_set_read_callback(FStream, &TPulseCaptureDevice::OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(FragmentUsec, &spec));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // DONT_MOVE: a source that vanishes must end the recording, not silently continue it on
    // another source.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(FStream, FSourceName.empty() ? nullptr : FSourceName.c_str(),
                                 &attr, flags) < 0)
        return DSERR_ALLOCATED;
    FPulse.WaitUntil([this] { return pa_stream_get_state(FStream) != PA_STREAM_CREATING; },
                     ServerTimeout);
    if (pa_stream_get_state(FStream) != PA_STREAM_READY) {
        // The stream's own connection: the shared one may be another by now.
        const int error = pa_context_errno(pa_stream_get_context(FStream));
        return error == PA_ERR_NOENTITY ? DSERR_INVALIDPARAM : DSERR_ALLOCATED;
    }
    return DS_OK;
}

void TPulseCaptureDevice::Start() {
    TPulseLock lock(FPulse);
    if (Dead()) return;
    const uint64_t before = FFragments;
    FPulse.Wait(PaOperationPtr(pa_stream_cork(FStream, 0, nullptr, nullptr)), ServerTimeout);
    // Like a capture device that is running, have data by the first refill: a slow device (USB,
    // Bluetooth) may take a moment to wake up.
    FPulse.WaitUntil([&] { return FFragments != before || Dead(); }, ServerTimeout);
}

void TPulseCaptureDevice::Stop() {
    TPulseLock lock(FPulse);
    if (Dead()) return;
    FPulse.Wait(PaOperationPtr(pa_stream_cork(FStream, 1, nullptr, nullptr)), ServerTimeout);
}

bool TPulseCaptureDevice::Lost() {
    TPulseLock lock(FPulse);
    return Dead();
}

class TPulseCaptureSystem final : public ICaptureSystem {
public:
    void Enumerate(const TCaptureEnumCallback& callback) override {
        std::vector<SourceEntry> sources;
        if (!TPulseConnection::Shared().Connect(ServerTimeout)) return;
        {
            TPulseLock lock;
            if (!ListSources(TPulseConnection::Shared(), sources)) return;
        }
        if (!callback(nullptr, "Entrée par défaut", {}, false)) return;
        for (const auto& source : sources) {
            const TCaptureDeviceId id = CaptureDeviceIdOf(source.name);
            if (!callback(&id, source.shown, source.name, source.monitor)) return;
        }
    }

    HRESULT Open(const TCaptureDeviceId& id, std::unique_ptr<ICaptureDevice>& device) override {
        TPulseConnection& pulse = TPulseConnection::Shared();
        if (!pulse.Connect(ServerTimeout)) return DSERR_NODRIVER;
        if (id == TCaptureDeviceId{}) {
            device = std::make_unique<TPulseCaptureDevice>(std::string());
            return DS_OK;
        }
        std::vector<SourceEntry> sources;
        {
            TPulseLock lock(pulse);
            if (!ListSources(pulse, sources)) return DSERR_NODRIVER;
        }
        for (const auto& source : sources) {
            if (CaptureDeviceIdOf(source.name) == id) {
                device = std::make_unique<TPulseCaptureDevice>(source.name);
                return DS_OK;
            }
        }
        return DSERR_INVALIDPARAM;
    }

    HRESULT OpenPlayback(std::unique_ptr<ICaptureDevice>& device) override {
        if (!TPulseConnection::Shared().Connect(ServerTimeout)) return DSERR_NODRIVER;
        device = CreatePulsePlaybackCapture();
        return DS_OK;
    }

    // A server that is not there at all refuses the connection at once; one that is there but
    // busy (starting with the desktop session) is waited for.
    bool WaitUntilAnswering(std::chrono::milliseconds limit) override {
        return TPulseConnection::Shared().Connect(limit);
    }
};

} // namespace

TCaptureDeviceId CaptureDeviceIdOf(const std::string& sourceName) {
    const uint64_t a = Fnv1a(sourceName, 0xcbf29ce484222325ULL);
    const uint64_t b = Fnv1a(sourceName, 0x84222325cbf29ce4ULL ^ a);
    TCaptureDeviceId id{};
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<uint8_t>(a >> (8 * i));
        id[8 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
    if (id == TCaptureDeviceId{}) id[0] = 1; // all zero is the default input's
    return id;
}

ICaptureSystem& PulseCaptureSystem() {
    static TPulseCaptureSystem system;
    return system;
}
