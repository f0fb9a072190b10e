/*
 * Keeps the position, length and markers of the loaded recording, in milliseconds, in step with
 * the media player. LoadAndPlay and Load read the markers and take the length; from then on
 * FollowPlayer copies the player's position in, and the seeking methods send positions out to it.
 * SetMaximum and SetPosition both clamp, so FPosition stays between 0 and FMaximum.
 */
#include "Playback.h"

#include "CatalogueLogic.h"
#include "MediaPlayer.h"

#include "AuFileStream.h"
#include "FileHandle.h"
#include "Id3v2Block.h"
#include "MpegFrames.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

void TPlayback::ReadMarkers(const std::string& path) {
    // Cleared before anything can fail, so that an unreadable file does not keep the markers of
    // the previous one.
    FMarkers.clear();
    // Only the tag at the file's head is read, and not a large one (pictures): a recording's is
    // a few kilobytes.
    const TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    uint8_t header[10];
    std::string error;
    if (!file.Valid() || !ReadAt(file.Get(), header, sizeof header, 0, error)) return;
    const uint64_t bytes = Id3v2BlockBytes(header);
    if (bytes == 0 || bytes > 4 * 1024 * 1024) return;
    std::vector<uint8_t> block(bytes);
    if (!ReadAt(file.Get(), block.data(), block.size(), 0, error)) return;
    for (const TChapterMark& mark : Id3v2Chapters(block.data(), block.size()))
        FMarkers.push_back(mark.StartMs);
}

std::optional<int64_t> TPlayback::NextMarker() const {
    // Strictly after the position, so a marker standing exactly on it is not found again. This
    // binary search, like the one in PreviousMarker, needs FMarkers in ascending order.
    const auto next = std::upper_bound(FMarkers.begin(), FMarkers.end(), FPosition);
    if (next == FMarkers.end() || *next > FMaximum) return std::nullopt;
    return *next;
}

std::optional<int64_t> TPlayback::PreviousMarker() const {
    // Only markers more than a second back count, so repeated calls can step past one just
    // reached. With markers at 5000 and 10000, position 10500 searches from 9500 and gives 5000,
    // while 12000 gives 10000.
    const auto after = std::lower_bound(FMarkers.begin(), FMarkers.end(), FPosition - 1000);
    if (after == FMarkers.begin()) return std::nullopt;
    return *std::prev(after);
}

void TPlayback::SeekToMs(int64_t ms) {
    FollowLength();
    FPlayer.SetPosition(ms); // raises when the last load failed: no file is open
    SetPosition(ms);
}

void TPlayback::SetMaximum(int64_t maximum) {
    FMaximum = std::max<int64_t>(maximum, 0);
    FPosition = std::min(FPosition, FMaximum);
}

void TPlayback::SetPosition(int64_t position) {
    FPosition = std::clamp<int64_t>(position, 0, FMaximum);
}

void TPlayback::LoadAndPlay(const std::string& path, int32_t volume) {
    ReadMarkers(path);
    FPlayer.SetFileName(path);
    FPlayer.Open();
    SetVolume(volume);
    FPlayer.Play();
    SetMaximum(FPlayer.Length());
}

void TPlayback::Load(const std::string& path) {
    ReadMarkers(path);
    FPlayer.SetFileName(path);
    FPlayer.Open();
    FPlayer.Stop();
    SetMaximum(FPlayer.Length());
}

void TPlayback::Unload() {
    FPlayer.Close();
    FPlayer.SetFileName({});
    FMarkers.clear();
    SetMaximum(0);
}

void TPlayback::Play() {
    FPlayer.Play();
}

void TPlayback::Pause() {
    FPlayer.Pause();
}

void TPlayback::Stop() {
    SetPosition(0);
    FPlayer.Stop();
    FPlayer.SetPosition(FPosition);
}

void TPlayback::SetVolume(int32_t volume) {
    FPlayer.SetVolume(uint32_t(std::clamp(volume, 0, 1000)));
}

bool TPlayback::Loaded() const {
    return !FPlayer.FileName().empty();
}

void TPlayback::SeekTo(int x, int width) {
    FollowLength();
    // Multiplied in 64 bits before dividing: x 150 of width 600 in a 120000 ms recording gives
    // 30000. A width of 0 is taken as 1.
    SeekToMs(int64_t(x) * FMaximum / std::max(width, 1));
}

void TPlayback::FollowLength() {
    if (FPlayer.DeviceOpen() && FPlayer.Length() != FMaximum) SetMaximum(FPlayer.Length());
}

bool TPlayback::StreamLost() {
    if (!FPlayer.StreamLost()) return false;
    SetPosition(FPlayer.Position());
    return true;
}

void TPlayback::FollowPlayer() {
    FollowLength();
    if (FMaximum != 0) SetPosition(FPlayer.Position());
}

void TPlayback::Rewind() {
    // A player that refuses to seek must not keep the shown position from returning to 0.
    try {
        FPlayer.SetPosition(0);
    } catch (...) {
    }
    SetPosition(0);
}

QString TPlayback::TimeText() {
    // Asked 40 times a second; the text changes once a second.
    const int64_t seconds = FPlayer.Position() / 1000;
    // The empty text lets the first call through, whatever FShownSeconds holds.
    if (seconds != FShownSeconds || FShownText.isEmpty()) {
        FShownSeconds = seconds;
        FShownText = DurationText(seconds);
    }
    return FShownText;
}
