#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TMediaPlayer;

// Playing the recordings: the player loaded with a file and played, paused, stopped and sought,
// its volume, and what the progress bar and the time display show of it. The bar's range is the
// loaded file's length in milliseconds (0 when none), its position where the player is.
class TPlayback {
public:
    explicit TPlayback(TMediaPlayer& player) : FPlayer(player) {}

    // Loads `path` and plays it at `volume` (0 to 1000); raises what the player raises.
    void LoadAndPlay(const std::string& path, int32_t volume);
    // Loads `path` without playing it (the list's menu opens over it); raises as LoadAndPlay.
    void Load(const std::string& path);
    // The player lets the file go (it is about to be replaced): nothing is loaded.
    void Unload();
    void Play();
    void Pause();
    // Stopped and back at the start.
    void Stop();
    void SetVolume(int32_t volume);
    // Sought to `x` pixels of a bar `width` wide; raises when no file is open.
    void SeekTo(int x, int width);
    // The loaded file's markers (the chapters of its ID3v2 tag), in milliseconds, in order.
    const std::vector<int64_t>& Markers() const { return FMarkers; }
    // The marker after the position, or the one before it (one just passed, less than a second
    // ago, is skipped: a listener who jumps back wants the one before); none at either end.
    std::optional<int64_t> NextMarker() const;
    std::optional<int64_t> PreviousMarker() const;
    // Sought to `ms`; raises when no file is open.
    void SeekToMs(int64_t ms);
    // Whether a file is loaded.
    bool Loaded() const;

    int64_t Maximum() const { return FMaximum; }
    int64_t Position() const { return FPosition; }
    void SetMaximum(int64_t maximum);
    void SetPosition(int64_t position);
    // The player measures the whole file on a thread of its own: the bar's maximum starts from
    // the file's estimate and takes the exact length once it has come.
    void FollowLength();
    // The bar follows the player: its length, and its position once the length is known.
    void FollowPlayer();
    // At the end of the file; Rewind goes back to its start, waiting.
    bool AtEnd() const { return FPosition >= FMaximum; }
    void Rewind();
    // The player's stream was taken away (the sound server went): it stays where it was heard.
    bool StreamLost();
    // "hh:mm:ss" of where the player is, made again only when the second changes.
    QString TimeText();

private:
    void ReadMarkers(const std::string& path);

    TMediaPlayer& FPlayer;
    std::vector<int64_t> FMarkers;
    int64_t FMaximum = 0;
    int64_t FPosition = 0;
    int64_t FShownSeconds = -1;
    QString FShownText;
};
