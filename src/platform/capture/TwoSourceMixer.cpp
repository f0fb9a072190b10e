/*
 * Lines up two streams of samples and adds them, at the pace of the first. Input queues its frames
 * in FHeld and, once more than FHoldBack of them wait, has MixOut take the surplus; Playback only
 * feeds the follower, from which MixOut pulls as many frames as it mixes. Bytes that do not
 * complete a frame stay in a buffer of their own for each stream.
 */
#include "TwoSourceMixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The capture streams deliver little-endian samples, used here as they are.
static_assert(std::endian::native == std::endian::little);

TTwoSourceMixer::TTwoSourceMixer(uint32_t channels, uint32_t rate)
    : FChannels(std::max<uint32_t>(channels, 1)), FFrameBytes(2 * FChannels),
      FHoldBack(static_cast<size_t>(std::lround(TClockFollower::Target * rate))),
      FFollower(FChannels, rate), FLimiter(FChannels, rate) {}

// The whole frames are only counted here: the caller copies them out and then erases them from
// `partial`. In stereo, 10 bytes count as 2 frames, and 2 bytes remain after the erase.
size_t TTwoSourceMixer::WholeFrames(std::vector<uint8_t>& partial, const void* data, size_t bytes) {
    const auto* from = static_cast<const uint8_t*>(data);
    if (data)
        partial.insert(partial.end(), from, from + bytes);
    else
        partial.insert(partial.end(), bytes, 0);
    return partial.size() / FFrameBytes;
}

void TTwoSourceMixer::Input(const void* data, size_t bytes, double now, std::vector<uint8_t>& out) {
    size_t frames = 0;
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // Without leftovers and with whole frames, the block is copied straight from the caller;
    // silence has no bytes to copy and takes the other path.
    if (FInputPartial.empty() && data && bytes % FFrameBytes == 0) {
        frames = bytes / FFrameBytes;
    } else {
        frames = WholeFrames(FInputPartial, data, bytes);
        from = FInputPartial.data();
    }
    const size_t held = FHeld.size();
    FHeld.resize(held + frames * FChannels);
    std::memcpy(FHeld.data() + held, from, frames * FFrameBytes);
    if (from == FInputPartial.data())
        FInputPartial.erase(FInputPartial.begin(),
                            FInputPartial.begin() + std::ptrdiff_t(frames * FFrameBytes));
    const size_t heldFrames = FHeld.size() / FChannels;
    // Were 1000 frames to be held back and 1480 waiting, the oldest 480 would leave now.
    if (heldFrames > FHoldBack) MixOut(heldFrames - FHoldBack, now, out);
}

void TTwoSourceMixer::Playback(const void* data, size_t bytes, double now) {
    if (FPlaybackPartial.empty() && data && bytes % FFrameBytes == 0) {
        FFollower.Push(static_cast<const int16_t*>(data), bytes / FFrameBytes, now);
        return;
    }
    const size_t frames = WholeFrames(FPlaybackPartial, data, bytes);
    std::vector<int16_t> whole(frames * FChannels);
    // Copied into int16_t storage, as the follower takes samples and the leftovers are bytes.
    std::memcpy(whole.data(), FPlaybackPartial.data(), frames * FFrameBytes);
    FPlaybackPartial.erase(FPlaybackPartial.begin(),
                           FPlaybackPartial.begin() + std::ptrdiff_t(frames * FFrameBytes));
    FFollower.Push(whole.data(), frames, now);
}

void TTwoSourceMixer::Flush(double now, std::vector<uint8_t>& out) {
    // Ahead of their time: the playback's delay is not measured against them.
    MixOut(FHeld.size() / FChannels, now, out, false);
}

// `frames` must not exceed what FHeld contains, since that many are mixed and erased from its
// front.
void TTwoSourceMixer::MixOut(size_t frames, double now, std::vector<uint8_t>& out, bool inStep) {
    if (frames == 0) return;
    FPlayback.resize(frames * FChannels);
    FFollower.Pull(FPlayback.data(), frames, now, inStep);
    // The mix replaces the input's frames where they are, then leaves.
    FLimiter.Mix(FHeld.data(), FPlayback.data(), FHeld.data(), frames);
    const size_t at = out.size();
    out.resize(at + frames * FFrameBytes);
    std::memcpy(out.data() + at, FHeld.data(), frames * FFrameBytes);
    FHeld.erase(FHeld.begin(), FHeld.begin() + std::ptrdiff_t(frames * FChannels));
}
