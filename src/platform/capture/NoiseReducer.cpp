/*
 * Cuts a stream of 16-bit samples into 10 ms frames and runs each one through WebRTC's noise
 * suppressor. Process completes the frame left over in FPending, hands whole frames to
 * ProcessFrame and keeps the tail for the next call. ProcessFrame spreads a frame over per-channel
 * floats in FPlanar, has them processed in place and appends as many bytes as it took, so bytes
 * leave in the order they came.
 */
#include "NoiseReducer.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

struct TNoiseReducer::TSuppressor {
    std::unique_ptr<webrtc::AudioProcessing> Processing;
    webrtc::StreamConfig Config;
};

TNoiseReducer::TNoiseReducer(uint32_t rate, uint32_t channels)
    : FChannels(std::max<uint32_t>(channels, 1)),
      FFrameBytes(size_t(rate / 100) * FChannels * sizeof(int16_t)) {
    // A 10 ms frame must hold a whole number of samples: 44100 Hz gives 441, while 11025 Hz would
    // give 110.25 and is refused.
    if (rate < 8000 || rate % 100 != 0)
        throw std::runtime_error("noise reduction: unsupported rate " + std::to_string(rate));
    FSuppressor = std::make_unique<TSuppressor>(
        TSuppressor{std::unique_ptr<webrtc::AudioProcessing>(webrtc::AudioProcessing::Create()),
                    webrtc::StreamConfig(int(rate), int(FChannels))});
    webrtc::AudioProcessing* processing = FSuppressor->Processing.get();
    if (!processing ||
        processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) !=
            webrtc::AudioProcessing::kNoError ||
        processing->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError)
        throw std::runtime_error("noise reduction: the suppressor cannot be set up");
    // One float per sample, channel after channel: at 48000 Hz in stereo, 1920 bytes make 960
    // floats and the second channel starts at 480. FChannelPointers aims into this buffer, so it
    // must not be resized afterwards.
    FPlanar.resize(FFrameBytes / sizeof(int16_t));
    for (uint32_t c = 0; c < FChannels; ++c)
        FChannelPointers.push_back(FPlanar.data() + c * (FPlanar.size() / FChannels));
}

// Defined here because unique_ptr can only delete a TSuppressor where that type is complete.
TNoiseReducer::~TNoiseReducer() = default;

void TNoiseReducer::Process(const void* data, size_t bytes, std::vector<uint8_t>& out) {
    const auto* in = static_cast<const uint8_t*>(data);
    // The frame begun in the last block first, then whole frames straight from this one.
    if (!FPending.empty()) {
        // With frames of 1920 bytes and 500 waiting, a block of 2000 gives 1420 to complete the
        // frame; the other 580 wait in their turn.
        const size_t taken = std::min(bytes, FFrameBytes - FPending.size());
        FPending.insert(FPending.end(), in, in + taken);
        in += taken;
        bytes -= taken;
        if (FPending.size() < FFrameBytes) return;
        ProcessFrame(FPending.data(), out);
        FPending.clear();
    }
    for (; bytes >= FFrameBytes; in += FFrameBytes, bytes -= FFrameBytes)
        ProcessFrame(in, out);
    FPending.assign(in, in + bytes);
}

void TNoiseReducer::ProcessFrame(const uint8_t* frame, std::vector<uint8_t>& out) {
    const size_t frames = FFrameBytes / sizeof(int16_t) / FChannels;
    float* const* channels = FChannelPointers.data();
    int16_t sample;
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < FChannels; ++c) {
            // memcpy, since a frame may start at an address not aligned for int16_t.
            std::memcpy(&sample, frame + (i * FChannels + c) * sizeof(int16_t), sizeof(sample));
            channels[c][i] = float(sample) / 32768.0f;
        }
    // Were it to fail, the frame goes on as it came: a recording never loses sound to this.
    const bool cleaned =
        FSuppressor->Processing->ProcessStream(channels, FSuppressor->Config, FSuppressor->Config,
                                               channels) == webrtc::AudioProcessing::kNoError;
    const size_t at = out.size();
    out.resize(at + FFrameBytes);
    if (!cleaned) {
        std::memcpy(out.data() + at, frame, FFrameBytes);
        return;
    }
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < FChannels; ++c) {
            // Full scale, 1.0, would become 32768, one more than int16_t holds, hence the clamp.
            sample = int16_t(std::clamp(std::lround(channels[c][i] * 32768.0f), -32768L, 32767L));
            std::memcpy(out.data() + at + (i * FChannels + c) * sizeof(int16_t), &sample,
                        sizeof(sample));
        }
}

void TNoiseReducer::Flush(std::vector<uint8_t>& out) {
    // Less than a frame, which the suppressor cannot take: these bytes leave as they came.
    out.insert(out.end(), FPending.begin(), FPending.end());
    FPending.clear();
}
