#include "MP3Out.h"

#include "AuException.h"
#include "ReadBlock.h"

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

void TMP3Out::Write(const uint8_t* data, uint32_t count) {
    if (count) FStream->WriteBuffer(data, count);
}

void TMP3Out::StartOutput() {
    CreateOwnStream();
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
    FLastSync = std::chrono::steady_clock::now();
}

uint32_t TMP3Out::EncodeBlock() {
    const uint32_t n = ReadBlock(Input(), FInputBuffer.data(),
                                 static_cast<uint32_t>(FInputBuffer.size()), FInputEnded);
    if (n == 0) return 0;
    uint32_t produced = 0;
    EncoderEntries().EncodeChunk(FEncoder, n / 2,
                                 reinterpret_cast<const int16_t*>(FInputBuffer.data()),
                                 FOutputBuffer.data(), &produced);
    Write(FOutputBuffer.data(), produced);
    return n;
}

bool TMP3Out::OutputStep(bool Abort) {
    if (Abort) return false;
    const uint32_t n = EncodeBlock();
    // Without it, a power loss or system crash can take several seconds, and on a new file with
    // delayed allocation all of it.
    if (FStream && std::chrono::steady_clock::now() - FLastSync >= SyncInterval) {
        FStream->DataSync();
        FLastSync = std::chrono::steady_clock::now();
    }
    return n > 0 && !FInputEnded;
}

// A stopped recording keeps the audio captured up to the stop (often its last word): what the
// input holds is taken without waiting for more. An input that cannot drain has no end to reach.
void TMP3Out::DrainInput() {
    TAuInput* input = Input();
    if (!input || FInputEnded || !input->Drain()) return;
    while (!FInputEnded && EncodeBlock() > 0) {
    }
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
    const bool ownStream = FOwnStream != nullptr;
    if (FEncoderOpen && FStream && StoppedByRequest()) attempt([&] { DrainInput(); });
    if (FEncoderOpen && FStream) {
        attempt([&] {
            uint32_t produced = 0;
            EncoderEntries().DeinitStream(FEncoder, FOutputBuffer.data(), &produced);
            Write(FOutputBuffer.data(), produced);
        });
        attempt([&] {
            const auto tag = Id3v1Block();
            Write(tag.data(), static_cast<uint32_t>(tag.size()));
        });
    }
    attempt([&] { CloseOwnStream(); });
    if (FEncoderOpen) {
        EncoderEntries().CloseStream(FEncoder);
        FEncoderOpen = false;
        if (FConfig.EnableVbr && ownStream && !FFileName.empty())
            EncoderEntries().WriteVBRHeader(FFileName.c_str());
    }
    FOutputBuffer = {};
    FInputBuffer = {};
    attempt([&] {
        if (TAuInput* input = Input()) input->Flush();
    });
    if (firstError) std::rethrow_exception(firstError);
}
