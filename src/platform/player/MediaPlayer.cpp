#include "MediaPlayer.h"

#include "AuFileStream.h"
#include "WMReader.h"

#include <algorithm>
#include <cstring>

TMediaPlayer::TMediaPlayer(TPlayerOutputFactory outputs) : FOutputs(std::move(outputs)) {}

TMediaPlayer::~TMediaPlayer() {
    Close();
}

void TMediaPlayer::RequireOpen(const char* operation) const {
    if (!FOpen)
        throw EPlayerError(std::string("The specified device is not open or is not recognized by "
                                       "MCI (") +
                           operation + ")");
}

void TMediaPlayer::Open() {
    Close();
    auto file = std::make_unique<TAuFileStream>(FFileName, TAuFileStream::fmOpenRead);
    auto reader = std::make_unique<TWMReader>();
    WMReaderOpen(*reader, file.get(), false, 0);
    if (!reader->Reader || !reader->HasAudio || reader->IsProtected || reader->SampleRate == 0 ||
        reader->Channels < 1 || reader->Channels > 2 || reader->BitsPerSample != 16) {
        WMReaderClose(*reader);
        throw EPlayerError("The file cannot be played: it holds no MPEG audio (" + FFileName + ")");
    }
    {
        std::lock_guard lock(FReaderLock);
        FFile = std::move(file);
        FReader = std::move(reader);
    }
    FFormat.Rate = FReader->SampleRate;
    FFormat.Channels = static_cast<uint32_t>(FReader->Channels);
    FLengthMs = (FReader->Duration100ns + 5000) / 10000;
    FBaseMs = 0;
    FOpen = true;
    FMode = pmStopped;
}

void TMediaPlayer::Close() {
    StopStream();
    std::lock_guard lock(FReaderLock);
    if (FReader) WMReaderClose(*FReader);
    FReader.reset();
    FFile.reset();
    FOpen = false;
    FMode = pmNotReady;
    FLengthMs = FBaseMs = 0;
}

void TMediaPlayer::StopStream() {
    if (!FOutput) return;
    FOutput->Close();
    FOutput.reset();
}

size_t TMediaPlayer::Pull(uint8_t* dest, size_t bytes) {
    std::lock_guard lock(FReaderLock);
    if (!FReader) return 0;
    size_t done = 0;
    while (done < bytes) {
        void* buffer = nullptr;
        auto count = static_cast<uint32_t>(bytes - done);
        WMReaderRead(*FReader, buffer, count);
        if (!buffer || count == 0) break;
        std::memcpy(dest + done, buffer, count);
        done += count;
    }
    done -= done % FFormat.FrameBytes();
    FPulledFrames += int64_t(done / FFormat.FrameBytes());
    if (done == 0) FEndOfData = true;
    return done;
}

void TMediaPlayer::Play() {
    RequireOpen("play");
    if (FMode == pmPlaying) return;
    if (FMode == pmPaused) {
        Pause();
        return;
    }
    if (FBaseMs >= FLengthMs) SetPosition(0);
    {
        std::lock_guard lock(FReaderLock);
        FReader->Reader->SetRange(uint64_t(FBaseMs) * 10000);
        FReader->Sample = nullptr; // what was decoded before the seek is not this stream's
        FReader->SampleOffset = 0;
    }
    FPulledFrames = 0;
    FEndOfData = false;
    FOutput = FOutputs();
    const std::string error = FOutput->Open(
        FFormat, FVolume, [this](uint8_t* dest, size_t bytes) { return Pull(dest, bytes); });
    if (!error.empty()) {
        FOutput.reset();
        throw EPlayerError("The file cannot be played: " + error);
    }
    FMode = pmPlaying;
}

void TMediaPlayer::Pause() {
    RequireOpen("pause");
    if (FMode == pmPlaying && FOutput) {
        FOutput->SetPaused(true);
        FMode = pmPaused;
    } else if (FMode == pmPaused && FOutput) {
        FOutput->SetPaused(false);
        FMode = pmPlaying;
    }
}

void TMediaPlayer::Stop() {
    RequireOpen("stop");
    FBaseMs = Position();
    StopStream();
    FMode = pmStopped;
}

TPlayerMode TMediaPlayer::Mode() {
    // A stream that has played everything has stopped by itself, at the end.
    if (FMode == pmPlaying && Position() >= FLengthMs) {
        FBaseMs = FLengthMs;
        StopStream();
        FMode = pmStopped;
    }
    return FMode;
}

int64_t TMediaPlayer::Position() {
    if (!FOpen) return 0;
    if (!FOutput) return FBaseMs;
    const int64_t frames = FOutput->HeardFrames();
    // Everything the file had has been heard (to a few milliseconds of clock rounding): that is
    // its end, whatever the rounding of the length says.
    if (FEndOfData && frames + FFormat.Rate / 100 >= FPulledFrames) return FLengthMs;
    const int64_t heard = frames * 1000 / std::max<uint32_t>(FFormat.Rate, 1);
    return std::min(FLengthMs, FBaseMs + heard);
}

void TMediaPlayer::SetPosition(int64_t ms) {
    RequireOpen("seek");
    StopStream();
    FBaseMs = std::clamp<int64_t>(ms, 0, FLengthMs);
    FMode = pmStopped;
}

void TMediaPlayer::SetVolume(uint32_t volume) {
    FVolume = std::min(volume, 1000u);
    if (FOutput) FOutput->SetVolume(FVolume);
}
