#include "MediaPlayer.h"

#include "AuFileStream.h"
#include "DecodeAhead.h"
#include "WMReader.h"

#include <algorithm>
#include <thread>

namespace {

// Decoded ahead of the stream: a second of sound at the file's own rate.
size_t DecodeAheadBytes(const TPlaybackFormat& format) {
    return size_t(format.Rate) * format.FrameBytes();
}

int64_t Milliseconds(int64_t hundredNs) {
    return (hundredNs + 5000) / 10000;
}

// The exact length needs every frame header of the file: read on a thread of its own, through a
// reader of its own, and handed over when it has come. A scan stuck on a network folder holds up
// nothing.
std::shared_ptr<std::atomic<int64_t>> ScanLength(const std::string& fileName) {
    auto exact = std::make_shared<std::atomic<int64_t>>(-1);
    std::thread([exact, fileName] {
        try {
            TAuFileStream file(fileName, TAuFileStream::fmOpenRead);
            TWMReader reader;
            WMReaderOpen(reader, &file, false, 0);
            if (reader.Reader && reader.HasAudio) exact->store(Milliseconds(reader.Duration100ns));
            WMReaderClose(reader);
        } catch (...) {
            // The estimate stays.
        }
    }).detach();
    return exact;
}

} // namespace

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
    // Only the start of the file is read here: what the format and the estimate need.
    auto file = std::make_unique<TAuFileStream>(FFileName, TAuFileStream::fmOpenRead);
    auto reader = std::make_unique<TWMReader>();
    WMReaderOpen(*reader, file.get(), false, 0, false);
    if (!reader->Reader || !reader->HasAudio || reader->IsProtected || reader->SampleRate == 0 ||
        reader->Channels < 1 || reader->Channels > 2 || reader->BitsPerSample != 16) {
        WMReaderClose(*reader);
        throw EPlayerError("The file cannot be played: it holds no MPEG audio (" + FFileName + ")");
    }
    FFormat.Rate = reader->SampleRate;
    FFormat.Channels = static_cast<uint32_t>(reader->Channels);
    FEstimatedMs = std::max<int64_t>(Milliseconds(reader->Duration100ns), 0);
    FDecoder = TDecodeAhead::Start(std::move(file), std::move(reader), FFormat.FrameBytes(),
                                   DecodeAheadBytes(FFormat));
    FDecoder->From(0); // ready before Play
    FExactMs = ScanLength(FFileName);
    FBaseMs = 0;
    FOpen = true;
    FMode = pmStopped;
}

void TMediaPlayer::Close() {
    StopStream();
    if (FDecoder) FDecoder->Quit();
    FDecoder.reset();
    FExactMs.reset();
    FOpen = false;
    FMode = pmNotReady;
    FEstimatedMs = FBaseMs = 0;
}

int64_t TMediaPlayer::Length() const {
    const int64_t exact = FExactMs ? FExactMs->load() : -1;
    return exact >= 0 ? exact : FEstimatedMs;
}

bool TMediaPlayer::LengthExact() const {
    return FExactMs && FExactMs->load() >= 0;
}

void TMediaPlayer::StopStream() {
    if (!FOutput) return;
    FOutput->Close();
    FOutput.reset();
}

void TMediaPlayer::Play() {
    RequireOpen("play");
    if (FMode == pmPlaying) return;
    if (FMode == pmPaused) {
        Pause();
        return;
    }
    if (FBaseMs >= Length()) SetPosition(0);
    FDecoder->From(FBaseMs);
    FPulledFrames = 0;
    FEndOfData = false;
    FOutput = FOutputs();
    const uint32_t frameBytes = FFormat.FrameBytes();
    // The output's thread: copies what is decoded, nothing more.
    const std::string error = FOutput->Open(
        FFormat, FVolume,
        [this, decoder = FDecoder, frameBytes](uint8_t* dest, size_t bytes, bool& ended) {
            const size_t got = decoder->Take(dest, bytes, ended);
            FPulledFrames += int64_t(got / frameBytes);
            if (ended) FEndOfData = true;
            return got;
        });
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
    FDecoder->From(FBaseMs); // ready for the next Play
}

TPlayerMode TMediaPlayer::Mode() {
    // A stream that has played everything has stopped by itself, at the end.
    if (FMode == pmPlaying && Position() >= Length()) {
        FBaseMs = Length();
        StopStream();
        FMode = pmStopped;
    }
    return FMode;
}

bool TMediaPlayer::StreamLost() {
    if ((FMode != pmPlaying && FMode != pmPaused) || !FOutput || !FOutput->Lost()) return false;
    FBaseMs = Position();
    StopStream();
    FMode = pmStopped;
    return true;
}

int64_t TMediaPlayer::Position() {
    if (!FOpen) return 0;
    const int64_t length = Length();
    if (!FOutput) return std::min(FBaseMs, length);
    const int64_t frames = FOutput->HeardFrames();
    // Everything the file had has been heard (to a few milliseconds of clock rounding): that is
    // its end, whatever the rounding of the length says.
    if (FEndOfData && frames + FFormat.Rate / 100 >= FPulledFrames) return length;
    const int64_t heard = frames * 1000 / std::max<uint32_t>(FFormat.Rate, 1);
    // An estimated length may fall short of the file: the end is where the sound ends.
    const int64_t limit = LengthExact() ? length : std::max<int64_t>(length - 1, 0);
    return std::min(limit, FBaseMs + heard);
}

void TMediaPlayer::SetPosition(int64_t ms) {
    RequireOpen("seek");
    StopStream();
    FBaseMs = std::clamp<int64_t>(ms, 0, Length());
    FMode = pmStopped;
    FDecoder->From(FBaseMs);
}

void TMediaPlayer::SetVolume(uint32_t volume) {
    FVolume = std::min(volume, 1000u);
    if (FOutput) FOutput->SetVolume(FVolume);
}
