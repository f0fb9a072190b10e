#include "MP3Out.h"

#include "AuException.h"
#include "EventHandler.h"
#include "ReadBlock.h"
#include "RecordingWriter.h"

#include <algorithm>
#include <cstring>
#include <exception>

uint32_t BitRateKbps(int rate) {
    static constexpr uint32_t kbps[] = {0,   32,  40,  48,  56,  64,  80,  96,
                                        112, 128, 144, 160, 192, 224, 256, 320};
    return rate >= 0 && rate < int(std::size(kbps)) ? kbps[rate] : 128;
}

TMP3Out::TMP3Out(std::string name) : TAuTaggedFileOut(std::move(name)) {
    if (!LoadEncoderLibrary()) {
        ShutdownWorker();
        throw EAuException("lame_enc.dll library could not be loaded.");
    }
}

TMP3Out::~TMP3Out() {
    ShutdownWorker();
    UnloadEncoderLibrary();
}

TLameConfig TMP3Out::MakeConfig(uint32_t sampleRate) const {
    TLameConfig c;
    std::memset(&c, 0, sizeof c);
    c.Kind = LameConfigKind;
    c.StructVersion = 1;
    c.StructSize = sizeof(TLameConfig);
    c.SampleRate = sampleRate;
    c.OutputSampleRate = 0;
    c.Mode = FMode;
    c.BitRate = BitRateKbps(FBitRate);
    c.MaxBitRate = BitRateKbps(FMaximumBitrate);
    c.Crc = FCRC;
    c.Copyright = FCopyright;
    c.Original = FOriginal;
    c.WriteVbrHeader = FEnableVBR;
    c.EnableVbr = FEnableVBR;
    c.VbrQuality = FEnableVBR ? FVBRQuality : 0;
    c.AverageBitRate = BitRateKbps(FAverageBitrate);
    c.VbrMethod = c.AverageBitRate != 0 ? 4 : 2;
    return c;
}

std::vector<uint8_t> TMP3Out::Id3v1Block() {
    return ::Id3v1Block(FId3v1Tags);
}

std::string TMP3Out::RecordingFileName() const {
    std::lock_guard lock(FRunLock);
    return FRecordingFileName.empty() ? FFileName : FRecordingFileName;
}

int TMP3Out::FileMoves() const {
    std::lock_guard lock(FRunLock);
    return FFileMoves;
}

std::optional<uint64_t> TMP3Out::HeadFingerprint() const {
    std::lock_guard lock(FRunLock);
    return FHeadFingerprint;
}

std::vector<TMP3Out::TAudioLoss> TMP3Out::AudioLosses() const {
    std::lock_guard lock(FRunLock);
    return FLosses;
}

std::optional<TChapterMark> TMP3Out::AddMarker(const std::string& title) {
    std::lock_guard lock(FRunLock);
    if (!FMarkable || FHeadBlock.empty()) return std::nullopt;
    const TChapterMark mark{uint32_t(FEncodedMs.load(std::memory_order_relaxed)), title};
    FMarkers.push_back(mark);
    // Room for it whatever the recording's length comes to.
    if (Id3v2WithChapters(FHeadBlock, FMarkers, UINT32_MAX).empty()) {
        FMarkers.pop_back();
        return std::nullopt;
    }
    return mark;
}

std::vector<TChapterMark> TMP3Out::Markers() const {
    std::lock_guard lock(FRunLock);
    return FMarkers;
}

size_t TMP3Out::WriterBufferBytes() const {
    if (FWriterBufferBytes) return FWriterBufferBytes;
    const size_t kbps = std::max<uint32_t>(BitRateKbps(FBitRate), 192);
    return kbps * 1000 / 8 * 60;
}

void TMP3Out::StartOutput() {
    {
        std::lock_guard lock(FRunLock);
        FRecordingFileName = FFileName;
        FFileMoves = 0;
        FHeadFingerprint.reset();
        FLosses.clear();
        FMarkers.clear();
        FHeadBlock.clear();
        // Tags too long for the room leave the file without its head block.
        if (FHeadTagBytes) FHeadBlock = Id3v2HeadBlock(FId3v2Tags, {}, 0, FHeadTagBytes);
    }
    CreateOwnStream();
    if (!FOwnStream) throw EAuException("A recording needs a file of its own.");
    TAuInput* input = Input();
    input->Init();
    FConfig = MakeConfig(input->InSampleRate());
    uint32_t samplesPerChunk = 0, outputSize = 0;
    const TBeResult result =
        EncoderEntries().InitStream(&FConfig, &samplesPerChunk, &outputSize, &FEncoder);
    if (result != BE_ERR_SUCCESSFUL)
        throw EAuException("InitStream Error : " + std::to_string(result));
    FEncoderOpen = true;
    FInputBuffer.resize(size_t(input->InChannels()) * samplesPerChunk);
    FOutputBuffer.resize(outputSize);
    FInputEnded = false;
    // Only a source that goes on without its reader (a capture device: no known size) loses
    // anything when the reader waits; a file just waits for the disk.
    FLiveInput = input->Size() == -1;
    FFrameBytes = std::max<uint32_t>(input->InChannels() * input->InBitsPerSample() / 8, 1);
    FSampleRate = std::max<uint32_t>(input->InSampleRate(), 1);
    FFramesRead = 0;
    FLimitReached = false;
    FRecordedMs = 0;
    FEncodedMs = 0;
    FFramesEncoded = 0;
    FFrameLimit.reset();
    // At most a year: the product below stays far from overflowing whatever was asked.
    constexpr int64_t longest = int64_t(366) * 24 * 3600 * 1000;
    if (FTimeLimit)
        FFrameLimit =
            uint64_t(std::clamp<int64_t>(FTimeLimit->count(), 0, longest)) * FSampleRate / 1000;
    FLossOngoing = false;
    // Room for one more encoded block on top of the bound: a block is let in whole or not at all.
    const uint64_t run = ActiveRun();
    FWriter = std::make_unique<TRecordingWriter>(
        std::move(FOwnStream), WriterBufferBytes() + FOutputBuffer.size(), RescueFolders(),
        [this, run](const std::string& path) {
            {
                std::lock_guard lock(FRunLock);
                FRecordingFileName = path;
                ++FFileMoves;
            }
            if (OnFileMoved) EventHandler()->PostError(this, OnFileMoved, run);
        },
        [this, run](uint64_t fingerprint) {
            {
                std::lock_guard lock(FRunLock);
                FHeadFingerprint = fingerprint;
            }
            if (OnFingerprinted) EventHandler()->PostError(this, OnFingerprinted, run);
        });
    FStream = nullptr;
    std::vector<uint8_t> head;
    {
        std::lock_guard lock(FRunLock);
        head = FHeadBlock;
        FMarkable = true;
    }
    if (!head.empty()) FWriter->AppendWaiting(head.data(), head.size());
}

uint32_t TMP3Out::EncodeBlock(bool waitForRoom) {
    waitForRoom = waitForRoom || !FLiveInput;
    auto wanted = static_cast<uint32_t>(FInputBuffer.size());
    if (FFrameLimit) {
        const uint64_t left = *FFrameLimit - std::min(FFramesRead, *FFrameLimit);
        if (left == 0) {
            // The time asked for is recorded: the run ends here, as an input that ended.
            FLimitReached = true;
            FInputEnded = true;
            return 0;
        }
        wanted = static_cast<uint32_t>(std::min<uint64_t>(wanted, left * FFrameBytes));
    }
    const uint32_t n = ReadBlock(Input(), FInputBuffer.data(), wanted, FInputEnded);
    // An input that waits for sound has not ended: the run goes on, with what it gave if any.
    if (FInputEnded && Input()->HoldsBack()) FInputEnded = false;
    if (n == 0) return 0;
    const uint64_t frames = n / FFrameBytes;
    // The encoder's worst case must fit: a frame cut off would break the next ones, which lean
    // on its bits.
    if (!waitForRoom && FWriter->Room() < FOutputBuffer.size()) {
        LoseAudio(frames);
    } else {
        if (FLossOngoing) EndLoss();
        uint32_t produced = 0;
        EncoderEntries().EncodeChunk(FEncoder, n / 2,
                                     reinterpret_cast<const int16_t*>(FInputBuffer.data()),
                                     FOutputBuffer.data(), &produced);
        if (waitForRoom)
            FWriter->AppendWaiting(FOutputBuffer.data(), produced);
        else
            FWriter->Append(FOutputBuffer.data(), produced);
        FFramesEncoded += frames;
        FEncodedMs.store(int64_t(FFramesEncoded * 1000 / FSampleRate), std::memory_order_relaxed);
    }
    FFramesRead += frames;
    FRecordedMs.store(int64_t(FFramesRead * 1000 / FSampleRate), std::memory_order_relaxed);
    return n;
}

void TMP3Out::PostAudioLost() {
    if (OnAudioLost) EventHandler()->PostError(this, OnAudioLost, ActiveRun());
}

void TMP3Out::LoseAudio(uint64_t frames) {
    const bool starting = !FLossOngoing;
    if (starting) {
        FLossOngoing = true;
        FLossPostedAt = FFramesRead;
        FLossFrames = 0;
    }
    FLossFrames += frames;
    {
        std::lock_guard lock(FRunLock);
        if (starting) FLosses.push_back({double(FFramesRead) / FSampleRate, 0, true});
        FLosses.back().Length = double(FLossFrames) / FSampleRate;
    }
    if (starting || FFramesRead + frames - FLossPostedAt >= FSampleRate) {
        FLossPostedAt = FFramesRead + frames;
        PostAudioLost();
    }
}

void TMP3Out::EndLoss() {
    FLossOngoing = false;
    {
        std::lock_guard lock(FRunLock);
        FLosses.back().Ongoing = false;
    }
    PostAudioLost();
}

bool TMP3Out::OutputStep(bool Abort) {
    if (Abort) return false;
    FWriter->RaiseIfFailed();
    // Nothing read and not ended: the input holds back for now (see EncodeBlock).
    EncodeBlock(false);
    return !FInputEnded;
}

// A stopped recording keeps the audio captured up to the stop (often its last word): what the
// input holds is taken without waiting for more. An input that cannot drain has no end to reach.
void TMP3Out::DrainInput() {
    TAuInput* input = Input();
    if (!input || FInputEnded || !input->Drain()) return;
    while (!FInputEnded && EncodeBlock(true) > 0) {
    }
}

// The markers go over the head block's padding, once the audio is all written: its length ends
// the last chapter.
void TMP3Out::WriteMarkers() {
    std::vector<TChapterMark> markers;
    std::vector<uint8_t> head;
    {
        std::lock_guard lock(FRunLock);
        FMarkable = false;
        markers = FMarkers;
        head = FHeadBlock;
    }
    if (markers.empty() || head.empty() || !FStream || FWriter->Failed()) return;
    const auto endMs = uint32_t(FEncodedMs.load(std::memory_order_relaxed));
    const std::vector<uint8_t> block = Id3v2WithChapters(head, markers, endMs);
    if (block.size() != head.size()) return; // AddMarker kept only what fits
    const int64_t end = FStream->Seek(0, TAuFileStream::soCurrent);
    FStream->Seek(0, TAuFileStream::soBeginning);
    FStream->WriteBuffer(block.data(), int64_t(block.size()));
    FStream->Seek(end, TAuFileStream::soBeginning);
}

void TMP3Out::EndOutput() {
    // Every step runs, whatever failed before it: the file is closed, the encoder released and
    // the input flushed in all cases. The first failure is reported at the end.
    std::exception_ptr firstError;
    auto attempt = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    };
    // The end of a run waits for the disk as long as it takes: nothing is left out any more.
    if (FEncoderOpen && FWriter) {
        if (StoppedByRequest()) attempt([&] { DrainInput(); });
        if (FLossOngoing) EndLoss();
        attempt([&] {
            uint32_t produced = 0;
            EncoderEntries().DeinitStream(FEncoder, FOutputBuffer.data(), &produced);
            FWriter->AppendWaiting(FOutputBuffer.data(), produced);
        });
        attempt([&] {
            const auto tag = Id3v1Block();
            FWriter->AppendWaiting(tag.data(), tag.size());
        });
    }
    const bool ownFile = FWriter || FOwnStream;
    if (FWriter) {
        FOwnStream = FWriter->Finish();
        FStream = FOwnStream.get();
        attempt([&] { FWriter->RaiseIfFailed(); });
        attempt([&] { WriteMarkers(); });
        FWriter.reset();
    }
    attempt([&] { CloseOwnStream(); });
    if (FEncoderOpen) {
        EncoderEntries().CloseStream(FEncoder);
        FEncoderOpen = false;
        const std::string fileName = RecordingFileName();
        if (FConfig.EnableVbr && ownFile && !fileName.empty())
            EncoderEntries().WriteVBRHeader(fileName.c_str());
    }
    FOutputBuffer = {};
    FInputBuffer = {};
    attempt([&] {
        if (TAuInput* input = Input()) input->Flush();
    });
    if (firstError) std::rethrow_exception(firstError);
}
