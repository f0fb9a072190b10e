#pragma once

#include "FileOut.h"
#include "LameEncoder.h"

#include <chrono>
#include <vector>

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
// with what its input had already captured at the stop. About once a second the file's data is
// put on the disk, so a power loss or a system crash costs at most about a second.
class TMP3Out : public TAuTaggedFileOut {
public:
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

protected:
    void StartOutput() override;
    bool OutputStep(bool Abort) override;
    void EndOutput() override;

    // How often the file's data is put on the disk during a run.
    static constexpr std::chrono::milliseconds SyncInterval{1000};

private:
    void Write(const uint8_t* data, uint32_t count);
    uint32_t EncodeBlock(); // one input block read and encoded; 0 when none came
    void DrainInput();

    TMP3BitRate FBitRate = mbr128;
    TMP3Mode FMode = mmStereo;
    int32_t FCRC = 0;
    int32_t FCopyright = 0;
    int32_t FOriginal = -1;
    TMP3Quality FVBRQuality = mp3ql0;
    int32_t FEnableVBR = 0;
    TMP3BitRate FAverageBitrate = mbrAuto;
    TMP3BitRate FMaximumBitrate = mbrAuto;

    // One run's state, worker only.
    TLameConfig FConfig{};
    THBeStream FEncoder = 0;
    bool FEncoderOpen = false;
    std::vector<uint8_t> FInputBuffer;
    std::vector<uint8_t> FOutputBuffer;
    bool FInputEnded = false;
    std::chrono::steady_clock::time_point FLastSync;
};
