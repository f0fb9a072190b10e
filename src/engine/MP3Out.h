#pragma once

#include "FileOut.h"
#include "Id3v2Block.h"
#include "LameEncoder.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TRecordingWriter;

enum TMP3Mode { mmStereo = 0, mmJointStereo = 1, mmDual = 2, mmMono = 3 };
enum TMP3Quality { mp3ql0, mp3ql1, mp3ql2, mp3ql3, mp3ql4, mp3ql5, mp3ql6, mp3ql7, mp3ql8, mp3ql9 };
enum TMP3BitRate {
    mbrAuto,
    mbr32,
    mbr40,
    mbr48,
    mbr56,
    mbr64,
    mbr80,
    mbr96,
    mbr112,
    mbr128,
    mbr144,
    mbr160,
    mbr192,
    mbr224,
    mbr256,
    mbr320
};

// kbit/s of a bit-rate value (128 for anything outside the list).
uint32_t BitRateKbps(int rate);

// The sink that encodes 16-bit PCM into an MP3 file with LAME: encoder frames, the encoder's
// final frames, then a 128-byte ID3v1 block. A run stopped midway still leaves a complete file,
// with what its input had already captured at the stop.
//
// Its worker reads and encodes; the file is written by a writer stage of its own
// (TRecordingWriter) through a bounded buffer, so a disk that stalls never holds up the reading
// of the input. The writer puts the data on the disk about once a second (a power loss or a
// system crash costs at most about a second), and puts the file back when it loses its name
// during the run (see SetRescueFolders). Past the buffer's bound, whole input blocks of a live
// input (one of unknown size: a capture device, which goes on without its reader) are left out
// before they are encoded, so the MP3 stream stays valid, and each such loss is told
// (OnAudioLost); a bounded input (a file) waits for the disk instead.
//
// An input that HoldsBack (one that waits for sound) is read again until it delivers or ends; the
// file, and the recording's time, hold only what it delivered.
class TMP3Out : public TAuTaggedFileOut {
public:
    // A stretch of the recording that was lost because the disk did not keep up, in seconds of
    // recording time.
    struct TAudioLoss {
        double At = 0;
        double Length = 0;
        bool Ongoing = false; // still losing audio
    };

    // Raises "lame_enc.dll library could not be loaded." when the encoder is missing.
    explicit TMP3Out(std::string name = {});
    ~TMP3Out() override;

    TMP3BitRate BitRate() const { return FBitRate; }
    void SetBitRate(TMP3BitRate v) { FBitRate = v; }
    TMP3Mode Mode() const { return FMode; }
    void SetMode(TMP3Mode v) { FMode = v; }
    bool CRC() const { return FCRC != 0; }
    void SetCRC(bool v) { FCRC = v ? -1 : 0; }
    bool Copyright() const { return FCopyright != 0; }
    void SetCopyright(bool v) { FCopyright = v ? -1 : 0; }
    bool Original() const { return FOriginal != 0; }
    void SetOriginal(bool v) { FOriginal = v ? -1 : 0; }
    TMP3Quality VBRQuality() const { return FVBRQuality; }
    void SetVBRQuality(TMP3Quality v) { FVBRQuality = v; }
    bool EnableVBR() const { return FEnableVBR != 0; }
    void SetEnableVBR(bool v) { FEnableVBR = v ? -1 : 0; }
    TMP3BitRate AverageBitrate() const { return FAverageBitrate; }
    void SetAverageBitrate(TMP3BitRate v) { FAverageBitrate = v; }
    TMP3BitRate MaximumBitrate() const { return FMaximumBitrate; }
    void SetMaximumBitrate(TMP3BitRate v) { FMaximumBitrate = v; }

    // The configuration the next run will hand to the encoder, for an input of that sample rate.
    TLameConfig MakeConfig(uint32_t sampleRate) const;
    // The 128-byte ID3v1 block that closes every file.
    std::vector<uint8_t> Id3v1Block();

    // Events of a run of their own, posted to the main thread as OnThreadException is (with the
    // run's number). OnFileMoved: the run's file lost its name and was put back, where
    // RecordingFileName() tells. OnAudioLost: audio is being lost because the disk does not keep
    // up; posted when a loss starts, once a second of recording while it goes on, and when it
    // ends. AudioLosses() tells. OnFingerprinted: once, see below.
    TNotifyEvent OnFileMoved;
    TNotifyEvent OnAudioLost;
    // The run's first bytes are on the disk and HeadFingerprint() tells their fingerprint.
    TNotifyEvent OnFingerprinted;
    // Any thread: where the latest run's file is (its FileName unless it had to be put back
    // elsewhere), how many times it was put back (perhaps under the same name, in a folder made
    // again), and what that run lost so far, in order.
    std::string RecordingFileName() const;
    int FileMoves() const;
    // The fingerprint of the latest run's first bytes on the disk (HeadFingerprintOf), once the
    // file holds enough of them.
    std::optional<uint64_t> HeadFingerprint() const;
    std::vector<TAudioLoss> AudioLosses() const;

    // A run with a limit ends by itself once it has recorded that long (in the recording's time,
    // frames lost to the disk included, paused time not): the file holds exactly that many
    // frames, whatever moment its end is noticed. Applies from the next run; nullopt: none.
    void SetTimeLimit(std::optional<std::chrono::milliseconds> limit) { FTimeLimit = limit; }
    std::optional<std::chrono::milliseconds> TimeLimit() const { return FTimeLimit; }
    // Any thread: whether the latest run ended because it reached its limit.
    bool LimitReached() const { return FLimitReached.load(); }
    // Any thread: how much the latest run has recorded so far, in milliseconds of its time (what
    // its limit counts).
    int64_t RecordedMs() const { return FRecordedMs.load(std::memory_order_relaxed); }

    // With a size, every run's file starts with an ID3v2.4 block of that many bytes: the text
    // frames of Id3v2Tags (as set when the run starts) and room for markers, which the end of
    // the run writes there as chapters, over the block's padding (the audio does not move).
    // 0, the default: no block, the file starts with its first frame.
    void SetHeadTagBytes(size_t bytes) { FHeadTagBytes = bytes; }
    size_t HeadTagBytes() const { return FHeadTagBytes; }
    // Any thread, while a run with a head block is under way (paused or not): a marker named
    // `title` at what the file holds so far; none when there is no such run or no room left in
    // its block.
    std::optional<TChapterMark> AddMarker(const std::string& title);
    // The latest run's markers, in order.
    std::vector<TChapterMark> Markers() const;

    // The writer's buffer: what a disk stall may hold back before audio is lost. By default 60 s
    // of audio at the bit rate, and never less than 60 s at 192 kbit/s; 0 restores the default.
    void SetWriterBufferBytes(size_t bytes) { FWriterBufferBytes = bytes; }
    size_t WriterBufferBytes() const;

protected:
    void StartOutput() override;
    bool OutputStep(bool Abort) override;
    void EndOutput() override;

private:
    // One input block read and encoded into the writer's buffer, or left out when the buffer has
    // no room for it, unless `waitForRoom` or the input is not live; 0 when none came.
    uint32_t EncodeBlock(bool waitForRoom);
    void DrainInput();
    void LoseAudio(uint64_t frames);
    void EndLoss();
    void PostAudioLost();
    void WriteMarkers();

    TMP3BitRate FBitRate = mbr128;
    TMP3Mode FMode = mmStereo;
    int32_t FCRC = 0;
    int32_t FCopyright = 0;
    int32_t FOriginal = -1;
    TMP3Quality FVBRQuality = mp3ql0;
    int32_t FEnableVBR = 0;
    TMP3BitRate FAverageBitrate = mbrAuto;
    TMP3BitRate FMaximumBitrate = mbrAuto;
    size_t FWriterBufferBytes = 0;
    std::optional<std::chrono::milliseconds> FTimeLimit;

    // One run's state, worker only.
    TLameConfig FConfig{};
    THBeStream FEncoder = 0;
    bool FEncoderOpen = false;
    std::vector<uint8_t> FInputBuffer;
    std::vector<uint8_t> FOutputBuffer;
    bool FInputEnded = false;
    bool FLiveInput = true;
    std::unique_ptr<TRecordingWriter> FWriter;
    uint32_t FFrameBytes = 4;
    uint32_t FSampleRate = 44100;
    uint64_t FFramesRead = 0; // the recording's time, in frames, lost ones included
    std::optional<uint64_t> FFrameLimit;
    std::atomic<bool> FLimitReached{false};
    std::atomic<int64_t> FRecordedMs{0};
    std::atomic<int64_t> FEncodedMs{0}; // what the file holds: lost audio is not in it
    uint64_t FFramesEncoded = 0;
    size_t FHeadTagBytes = 0;
    bool FLossOngoing = false;
    uint64_t FLossFrames = 0, FLossPostedAt = 0;

    // Shared with the main thread.
    mutable std::mutex FRunLock;
    std::string FRecordingFileName;
    int FFileMoves = 0;
    std::optional<uint64_t> FHeadFingerprint;
    std::vector<TAudioLoss> FLosses;
    std::vector<uint8_t> FHeadBlock; // the run's head block as written at its start
    std::vector<TChapterMark> FMarkers;
    bool FMarkable = false; // markers are taken: the run is under way and its head not final
};
