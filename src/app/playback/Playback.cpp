#include "Playback.h"

#include "CatalogueLogic.h"
#include "MediaPlayer.h"

#include <algorithm>

void TPlayback::SetMaximum(int64_t maximum) {
    FMaximum = std::max<int64_t>(maximum, 0);
    FPosition = std::min(FPosition, FMaximum);
}

void TPlayback::SetPosition(int64_t position) {
    FPosition = std::clamp<int64_t>(position, 0, FMaximum);
}

void TPlayback::LoadAndPlay(const std::string& path, int32_t volume) {
    FPlayer.SetFileName(path);
    FPlayer.Open();
    SetVolume(volume);
    FPlayer.Play();
    SetMaximum(FPlayer.Length());
}

void TPlayback::Load(const std::string& path) {
    FPlayer.SetFileName(path);
    FPlayer.Open();
    FPlayer.Stop();
    SetMaximum(FPlayer.Length());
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
    const int64_t position = int64_t(x) * FMaximum / std::max(width, 1);
    FPlayer.SetPosition(position); // raises when the last load failed: no file is open
    SetPosition(position);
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
    try {
        FPlayer.SetPosition(0);
    } catch (...) {
    }
    SetPosition(0);
}

QString TPlayback::TimeText() {
    // Asked 40 times a second; the text changes once a second.
    const int64_t seconds = FPlayer.Position() / 1000;
    if (seconds != FShownSeconds || FShownText.isEmpty()) {
        FShownSeconds = seconds;
        FShownText = DurationText(seconds);
    }
    return FShownText;
}
