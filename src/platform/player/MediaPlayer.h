#pragma once

// The media player the main window plays recordings with: it opens a file by name, plays from the
// current position (from the start when at the end), pauses and resumes, stops, seeks, tells
// position and length in milliseconds, and sets a volume of 0..1000. It decodes with the media
// reader (libmpg123) into an output stream: the sound server's default output unless told
// otherwise. All operations are main-thread calls; a failure raises EPlayerError with a text.
//
// None of them waits for the file beyond its first frames: a thread of the player's own decodes
// ahead of the stream (TDecodeAhead), and the exact length comes from a scan of the whole file on
// another thread. Until it has come, Length() is the file's own estimate.

#include "PlayerOutput.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

class TDecodeAhead;

class EPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TPlayerMode { pmNotReady, pmStopped, pmPlaying, pmPaused };

class TMediaPlayer {
public:
    explicit TMediaPlayer(TPlayerOutputFactory outputs = CreateDefaultPlayerOutput);
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& name) { FFileName = name; }
    // Opens FileName, closing the file opened before; at position 0, stopped.
    void Open();
    void Close();
    bool DeviceOpen() const { return FOpen; }

    // From the current position; from the start when the position is at the end.
    void Play();
    // Pauses when playing, resumes when paused, nothing otherwise.
    void Pause();
    void Stop();
    TPlayerMode Mode();
    // Whether the stream playing or paused was lost under the player; it is then stopped where
    // the listener last heard it.
    bool StreamLost();
    // What the listener hears now, in milliseconds.
    int64_t Position();
    // Seeking stops playback.
    void SetPosition(int64_t ms);
    // Exact once the whole file was scanned; the file's own estimate before.
    int64_t Length() const;
    bool LengthExact() const;
    // 0..1000, kept for every later stream.
    void SetVolume(uint32_t volume);
    uint32_t Volume() const { return FVolume; }

private:
    void RequireOpen(const char* operation) const;
    void StopStream();

    TPlayerOutputFactory FOutputs;
    std::unique_ptr<IPlayerOutput> FOutput;
    std::string FFileName;
    bool FOpen = false;
    TPlayerMode FMode = pmNotReady;
    TPlaybackFormat FFormat;
    int64_t FEstimatedMs = 0;
    // The scan's answer, -1 until it has come; shared with the scanning thread.
    std::shared_ptr<std::atomic<int64_t>> FExactMs;
    int64_t FBaseMs = 0; // where the stream under way started
    uint32_t FVolume = 1000;

    std::shared_ptr<TDecodeAhead> FDecoder;
    // Shared with the output's thread.
    std::atomic<int64_t> FPulledFrames{0}; // by the stream under way
    std::atomic<bool> FEndOfData{false};   // the stream under way has had everything
};
