// What the computer plays, recorded from the monitor of the sound server's default output, and
// followed to the next default output when the user changes it (or the one in use goes).
#include "PulseCapture.h"

#include "PulseConnection.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto ServerTimeout = 2000ms;
constexpr pa_usec_t FragmentUsec = 40 * PA_USEC_PER_MSEC;

class TPulsePlaybackCapture final : public ICaptureDevice {
public:
    ~TPulsePlaybackCapture() override;

    HRESULT CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) override;
    void Start() override;
    void Stop() override;

private:
    // Everything below runs on libpulse's thread or under the lock.
    void FollowDefault(pa_context* context);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    void Record(pa_context* context, const std::string& sink, const char* monitor);
    void DropStream();
    static void OnState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    void Track(pa_operation* operation);
    void Settle();

    TPulseConnection& FPulse = TPulseConnection::Shared();
    pa_sample_spec FSpec{};
    ICaptureTarget* FTarget = nullptr;
    uint8_t FSilence = 0;
    pa_stream* FStream = nullptr;
    bool FStreamWasReady = false;
    std::string FSink;   // the output whose monitor FStream records
    std::string FWanted; // the default output asked about
    bool FRunning = false;
    bool FSettled = false; // the first look for the default output has ended
    uint64_t FListening = 0;
    std::vector<PaOperationPtr> FOperations; // cancelled if still running at the end
};

TPulsePlaybackCapture::~TPulsePlaybackCapture() {
    TPulseLock lock(FPulse);
    if (FListening) FPulse.Unsubscribe(FListening);
    for (const PaOperationPtr& operation : FOperations)
        if (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation.get());
    DropStream();
}

HRESULT TPulsePlaybackCapture::CreateBuffer(const TCaptureFormat& format, ICaptureTarget& target) {
    FSpec.format = format.Bits == 16  ? PA_SAMPLE_S16LE
                   : format.Bits == 8 ? PA_SAMPLE_U8
                                      : PA_SAMPLE_INVALID;
    FSpec.rate = format.Rate;
    FSpec.channels = static_cast<uint8_t>(format.Channels);
    if (format.Channels == 0 || format.Channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&FSpec))
        return DSERR_BADFORMAT;
    FSilence = format.Bits == 8 ? 0x80 : 0;
    FTarget = &target;
    if (!FPulse.Connect(ServerTimeout)) return DSERR_NODRIVER;
    TPulseLock lock(FPulse);
    pa_context* context = FPulse.ReadyContext();
    if (!context) return DSERR_NODRIVER;
    FListening = FPulse.Subscribe(
        PA_SUBSCRIPTION_MASK_SERVER,
        [this](pa_context* c, pa_subscription_event_type_t type, uint32_t) {
            if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE)
                FollowDefault(c);
        });
    FollowDefault(context);
    // Ready to deliver at Start, as a device that was opened; no output at all is no error.
    FPulse.WaitUntil([this] { return FSettled; }, ServerTimeout);
    return DS_OK;
}

void TPulsePlaybackCapture::Start() {
    TPulseLock lock(FPulse);
    FRunning = true;
    if (FStream && pa_stream_get_state(FStream) == PA_STREAM_READY)
        FPulse.Wait(PaOperationPtr(pa_stream_cork(FStream, 0, nullptr, nullptr)), ServerTimeout);
}

void TPulsePlaybackCapture::Stop() {
    TPulseLock lock(FPulse);
    FRunning = false;
    if (FStream && pa_stream_get_state(FStream) == PA_STREAM_READY)
        FPulse.Wait(PaOperationPtr(pa_stream_cork(FStream, 1, nullptr, nullptr)), ServerTimeout);
}

void TPulsePlaybackCapture::Track(pa_operation* operation) {
    if (!operation) return;
    std::erase_if(FOperations, [](const PaOperationPtr& o) {
        return pa_operation_get_state(o.get()) != PA_OPERATION_RUNNING;
    });
    FOperations.emplace_back(operation);
}

void TPulsePlaybackCapture::Settle() {
    FSettled = true;
    FPulse.Signal();
}

void TPulsePlaybackCapture::FollowDefault(pa_context* context) {
    Track(pa_context_get_server_info(context, &TPulsePlaybackCapture::OnServerInfo, this));
}

void TPulsePlaybackCapture::OnServerInfo(pa_context* context, const pa_server_info* info,
                                         void* self) {
    auto* capture = static_cast<TPulsePlaybackCapture*>(self);
    // A query that failed (the connection going) says nothing about the default output: the
    // stream recorded so far stays until the server says otherwise.
    if (!info) {
        capture->Settle();
        return;
    }
    const std::string sink = info->default_sink_name ? info->default_sink_name : "";
    if (sink.empty()) {
        capture->DropStream();
        capture->FSink.clear();
        capture->Settle();
        return;
    }
    // The same output as before, still recorded: nothing to do (most server changes are others).
    if (sink == capture->FSink && capture->FStream) {
        const pa_stream_state_t state = pa_stream_get_state(capture->FStream);
        if (state == PA_STREAM_CREATING || state == PA_STREAM_READY) return;
    }
    capture->FWanted = sink;
    capture->Track(pa_context_get_sink_info_by_name(context, sink.c_str(),
                                                    &TPulsePlaybackCapture::OnSinkInfo, self));
}

void TPulsePlaybackCapture::OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol,
                                       void* self) {
    auto* capture = static_cast<TPulsePlaybackCapture*>(self);
    if (eol != 0 || !info) {
        if (eol < 0) capture->Settle(); // gone meanwhile: the next change says where to go
        return;
    }
    if (!info->name || capture->FWanted != info->name || !info->monitor_source_name) return;
    capture->Record(context, info->name, info->monitor_source_name);
}

void TPulsePlaybackCapture::Record(pa_context* context, const std::string& sink,
                                   const char* monitor) {
    DropStream();
    FSink = sink;
    FStream = pa_stream_new(context, "Son de l'ordinateur", &FSpec, nullptr);
    if (!FStream) {
        Settle();
        return;
    }
    FStreamWasReady = false;
    pa_stream_set_state_callback(FStream, &TPulsePlaybackCapture::OnState, this);
    pa_stream_set_read_callback(FStream, &TPulsePlaybackCapture::OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(FragmentUsec, &FSpec));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // DONT_MOVE: an output that goes must not leave this stream on whatever source the server
    // would pick (a microphone, recorded twice); the next default output is followed instead.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (!FRunning) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(FStream, monitor, &attr, flags) < 0) {
        DropStream();
        Settle();
    }
}

void TPulsePlaybackCapture::DropStream() {
    EndStream(std::exchange(FStream, nullptr));
}

void TPulsePlaybackCapture::OnState(pa_stream* stream, void* self) {
    auto* capture = static_cast<TPulsePlaybackCapture*>(self);
    if (stream != capture->FStream) return;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        capture->FStreamWasReady = true;
        // Started while it was being made corked.
        if (capture->FRunning) capture->Track(pa_stream_cork(stream, 0, nullptr, nullptr));
        capture->Settle();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        capture->Settle();
        // Its output went (unplugged, removed): on to the default one now, once per stream
        // that ran, so that an output whose monitor cannot be recorded is not tried forever.
        if (capture->FStreamWasReady) {
            capture->FStreamWasReady = false;
            capture->FSink.clear();
            capture->FollowDefault(pa_stream_get_context(stream));
        }
        break;
    default:
        break;
    }
}

void TPulsePlaybackCapture::OnRead(pa_stream* stream, size_t, void* self) {
    auto* capture = static_cast<TPulsePlaybackCapture*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        if (data)
            capture->FTarget->Write(data, bytes);
        else
            capture->FTarget->WriteSilence(bytes, capture->FSilence); // a hole in the stream
        pa_stream_drop(stream);
    }
}

} // namespace

std::unique_ptr<ICaptureDevice> CreatePulsePlaybackCapture() {
    return std::make_unique<TPulsePlaybackCapture>();
}
