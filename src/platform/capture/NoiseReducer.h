#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Takes the steady background noise out of a microphone (a fan, hiss, hum) and leaves the voice,
// through WebRTC's noise suppressor at its "high" level. 16-bit interleaved frames in, the same out
// 10 ms later: the suppressor works on whole 10 ms frames, so up to one frame waits for the next
// block. Each channel is cleaned on its own. Not thread-safe.
class TNoiseReducer {
public:
    // Throws std::runtime_error when the suppressor cannot be set up for that format.
    TNoiseReducer(uint32_t rate, uint32_t channels);
    ~TNoiseReducer();
    TNoiseReducer(const TNoiseReducer&) = delete;
    TNoiseReducer& operator=(const TNoiseReducer&) = delete;

    // A block of `bytes` (any length, frames may be cut); what is cleaned is appended to `out`.
    void Process(const void* data, size_t bytes, std::vector<uint8_t>& out);
    // What still waits, cleaned as it is (a reader that wants everything up to now).
    void Flush(std::vector<uint8_t>& out);

private:
    void ProcessFrame(const uint8_t* frame, std::vector<uint8_t>& out);

    struct TSuppressor;
    std::unique_ptr<TSuppressor> FSuppressor;
    const uint32_t FChannels;
    const size_t FFrameBytes; // a 10 ms frame, all channels
    std::vector<uint8_t> FPending;
    std::vector<float> FPlanar;
    std::vector<float*> FChannelPointers; // into FPlanar, one per channel
};
