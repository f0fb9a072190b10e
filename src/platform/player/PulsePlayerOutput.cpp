// The player's stream on the sound server: a playback stream on the default output that pulls its
// data in libpulse's write callback. The position is the stream's own clock, which counts what the
// listener hears (the server's latency taken into account).
#include "PlayerOutput.h"

#include "PulseConnection.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto ServerTimeout = 2000ms;
// When the decoder has not caught up yet, the server is fed again this much later.
constexpr pa_usec_t RetryUsec = 10 * PA_USEC_PER_MSEC;
// What the server keeps queued. Playback starts as soon as the first write has filled it (the
// player decodes it at once), pauses and volume act on the server at once, and the position is
// the stream's clock: a longer buffer only means fewer wake-ups, and a busy desktop never starves.
constexpr pa_usec_t BufferUsec = 500 * PA_USEC_PER_MSEC;

pa_cvolume VolumeOf(uint32_t volume, uint8_t channels) {
    pa_cvolume cv;
    pa_cvolume_set(&cv, channels, pa_sw_volume_from_linear(std::min(volume, 1000u) / 1000.0));
    return cv;
}

class TPulsePlayerOutput final : public IPlayerOutput {
public:
    explicit TPulsePlayerOutput(std::string sinkName) : FSinkName(std::move(sinkName)) {}
    ~TPulsePlayerOutput() override { Close(); }

    std::string Open(const TPlaybackFormat& format, uint32_t volume, TPullCallback pull) override {
        Close();
        if (!FPulse.Connect(ServerTimeout)) return "the sound server does not answer";
        TPulseLock lock(FPulse);
        pa_context* context = FPulse.ReadyContext();
        if (!context) return "the sound server does not answer";
        FSpec = {PA_SAMPLE_S16LE, format.Rate, static_cast<uint8_t>(format.Channels)};
        if (!pa_sample_spec_valid(&FSpec)) return "unsupported sample format";
        FPull = std::move(pull);
        FEnded = false;
        FStream = pa_stream_new(context, "Lecture", &FSpec, nullptr);
        if (!FStream) return pa_strerror(pa_context_errno(context));
        pa_stream_set_state_callback(FStream, &TPulsePlayerOutput::OnState, this);
        pa_stream_set_write_callback(FStream, &TPulsePlayerOutput::OnWrite, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(BufferUsec, &FSpec));
        attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
        const pa_cvolume cv = VolumeOf(volume, FSpec.channels);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        const char* sink = FSinkName.empty() ? nullptr : FSinkName.c_str();
        if (pa_stream_connect_playback(FStream, sink, &attr, flags, &cv, nullptr) < 0)
            return Fail();
        FPulse.WaitUntil([this] { return pa_stream_get_state(FStream) != PA_STREAM_CREATING; },
                         ServerTimeout);
        if (pa_stream_get_state(FStream) != PA_STREAM_READY) return Fail();
        FGeneration = FPulse.Generation();
        return {};
    }

    void Close() override {
        TPulseLock lock(FPulse);
        Release();
    }

    void SetPaused(bool paused) override {
        TPulseLock lock(FPulse);
        if (!Alive()) return;
        FPulse.Wait(PaOperationPtr(pa_stream_cork(FStream, paused ? 1 : 0, nullptr, nullptr)),
                    ServerTimeout);
    }

    int64_t HeardFrames() override {
        TPulseLock lock(FPulse);
        if (!FStream) return 0;
        pa_usec_t usec = 0;
        if (pa_stream_get_time(FStream, &usec) < 0) return FLastHeard;
        FLastHeard = int64_t(usec) * FSpec.rate / int64_t(PA_USEC_PER_SEC);
        return FLastHeard;
    }

    void SetVolume(uint32_t volume) override {
        TPulseLock lock(FPulse);
        pa_context* context = FPulse.ReadyContext();
        if (!context || !Alive()) return;
        const pa_cvolume cv = VolumeOf(volume, FSpec.channels);
        // This stream's own volume: the output's and other programs' stay as they are.
        PaOperationPtr(pa_context_set_sink_input_volume(context, pa_stream_get_index(FStream), &cv,
                                                        nullptr, nullptr));
    }

    bool Lost() override {
        TPulseLock lock(FPulse);
        return FStream && !Alive();
    }

private:
    bool Alive() const {
        return FStream && pa_stream_get_state(FStream) == PA_STREAM_READY &&
               FGeneration == FPulse.Generation();
    }

    std::string Fail() {
        // The stream's own connection: the shared one may be another by now.
        const std::string text = pa_strerror(pa_context_errno(pa_stream_get_context(FStream)));
        Release();
        return text;
    }

    // Needs the lock.
    void Release() {
        if (FRetry) {
            pa_threaded_mainloop_get_api(FPulse.Mainloop())->time_free(FRetry);
            FRetry = nullptr;
        }
        EndStream(std::exchange(FStream, nullptr));
        FLastHeard = 0;
    }

    static void OnState(pa_stream*, void* self) {
        static_cast<TPulsePlayerOutput*>(self)->FPulse.Signal();
    }

    static void OnWrite(pa_stream*, size_t bytes, void* self) {
        static_cast<TPulsePlayerOutput*>(self)->Write(bytes);
    }

    static void OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* output = static_cast<TPulsePlayerOutput*>(self);
        if (output->FStream) output->Write(pa_stream_writable_size(output->FStream));
    }

    // libpulse's thread, under its lock: hands over what the server asks for, as far as it is
    // decoded. The pull only copies; what is not decoded yet is handed over a little later.
    void Write(size_t bytes) {
        if (FEnded) return;
        while (bytes > 0) {
            void* buffer = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(FStream, &buffer, &size) < 0 || !buffer) return;
            size -= size % (2 * FSpec.channels);
            bool ended = false;
            const size_t got = size ? FPull(static_cast<uint8_t*>(buffer), size, ended) : 0;
            if (got == 0) {
                pa_stream_cancel_write(FStream);
                if (!ended) {
                    RetryLater();
                    return;
                }
                FEnded = true;
                // Plays out what is queued, even less than the stream waits for before starting.
                PaOperationPtr(pa_stream_drain(FStream, nullptr, nullptr));
                return;
            }
            pa_stream_write(FStream, buffer, got, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= std::min(bytes, got);
        }
    }

    void RetryLater() {
        // A connection that is gone has no stream left to feed.
        pa_context* context = FPulse.ReadyContext();
        if (!context) return;
        const pa_usec_t at = pa_rtclock_now() + RetryUsec;
        if (FRetry)
            pa_context_rttime_restart(context, FRetry, at);
        else
            FRetry = pa_context_rttime_new(context, at, &TPulsePlayerOutput::OnRetry, this);
    }

    TPulseConnection& FPulse = TPulseConnection::Shared();
    const std::string FSinkName; // empty: the server's default output
    pa_stream* FStream = nullptr;
    pa_sample_spec FSpec{};
    TPullCallback FPull;
    bool FEnded = false;
    pa_time_event* FRetry = nullptr;
    int64_t FLastHeard = 0;
    uint64_t FGeneration = 0;
};

} // namespace

std::unique_ptr<IPlayerOutput> CreatePulsePlayerOutput(const std::string& sinkName) {
    return std::make_unique<TPulsePlayerOutput>(sinkName);
}
