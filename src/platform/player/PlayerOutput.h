#pragma once

// Where the media player's sound goes: a stream that pulls 16-bit PCM from the player as it needs
// it, and tells how much of it the listener has heard. The program's output is a playback stream
// on the sound server's default output; tests use a clocked null output.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TPlaybackFormat {
    uint32_t Rate = 44100;
    uint32_t Channels = 2; // interleaved signed 16-bit little-endian samples
    uint32_t FrameBytes() const { return 2 * Channels; }
};

// Copies up to `bytes` bytes (whole frames) into `dest` and returns how many came. It never waits
// for the data: fewer, even none, come while it is still being decoded, and the output asks again
// a little later. `ended` is set once everything was handed out. Called on the output's own
// thread (libpulse's, under its lock).
using TPullCallback = std::function<size_t(uint8_t* dest, size_t bytes, bool& ended)>;

class IPlayerOutput {
public:
    virtual ~IPlayerOutput() = default;
    // Starts a stream of that format at that volume (0..1000), pulling through `pull` until
    // Close. Returns an error text, empty when the stream plays.
    virtual std::string Open(const TPlaybackFormat& format, uint32_t volume,
                             TPullCallback pull) = 0;
    // Ends the stream; no pull happens after it returns.
    virtual void Close() = 0;
    virtual void SetPaused(bool paused) = 0;
    // Frames the listener has heard since Open: what left the speakers, not what was pulled.
    virtual int64_t HeardFrames() = 0;
    // This stream's volume, 0..1000; nothing else's.
    virtual void SetVolume(uint32_t volume) = 0;
    // The stream is gone under the player (the sound server restarted or dropped it): nothing
    // more will be heard from it.
    virtual bool Lost() { return false; }
};

using TPlayerOutputFactory = std::function<std::unique_ptr<IPlayerOutput>()>;

// A playback stream on the sound server's default output (or the named one, for tests), through
// the program's one connection.
std::unique_ptr<IPlayerOutput> CreatePulsePlayerOutput(const std::string& sinkName = {});
// Plays into nothing at the real pace of its format: for tests without a sound server.
std::unique_ptr<IPlayerOutput> CreateNullPlayerOutput();

// What a player gets when nobody names its output: a stream on the sound server, unless a test
// installed a factory of its own (an empty one restores the sound server's).
std::unique_ptr<IPlayerOutput> CreateDefaultPlayerOutput();
void SetDefaultPlayerOutputFactory(TPlayerOutputFactory factory);
