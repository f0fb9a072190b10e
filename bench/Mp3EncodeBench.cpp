// Encodes a 16-bit stereo WAV file to MP3 at 128 kbit/s CBR through TMP3Out fed by an unpaced
// memory source: the recorder's encoding path without the sound card.
//   mp3_encode_bench --make-noise noise.wav [seconds]   writes stereo pink noise
//   mp3_encode_bench noise.wav out.mp3                   encodes it
#include "AuException.h"
#include "MP3Out.h"
#include "MainThreadCall.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plain source over PCM bytes in memory, as fast as the sink asks.
class TPcmSource : public TAuInput {
public:
    // Takes the samples by value and moves them in, so a temporary vector is not copied.
    explicit TPcmSource(std::vector<uint8_t> pcm) : FPcm(std::move(pcm)) {}
    uint32_t InBitsPerSample() override { return 16; }
    uint32_t InChannels() override { return 2; }
    uint32_t InSampleRate() override { return 44100; }

protected:
    // Starts again from the first byte, so the same source can be run more than once. DoFlush
    // keeps the samples for that reason.
    void DoInit() override {
        SetSize(static_cast<int64_t>(FPcm.size()));
        SetDeliveredBytes(0);
        FPosition = 0;
        SetActive(true);
    }
    void DoFlush() override { SetActive(false); }
    // Hands out a pointer into FPcm instead of a copy, so the source must outlive the sink's use
    // of it. With 10 bytes left and 4096 asked for, it gives 10, and the next call gives 0.
    void DoGetData(void*& Buffer, uint32_t& Bytes) override {
        Bytes = static_cast<uint32_t>(std::min<size_t>(Bytes, FPcm.size() - FPosition));
        Buffer = FPcm.data() + FPosition;
        FPosition += Bytes;
        AddDeliveredBytes(Bytes);
    }

private:
    std::vector<uint8_t> FPcm;
    // Never passes FPcm.size(), because each step is capped by what is left. The unsigned
    // subtraction in DoGetData relies on this.
    size_t FPosition = 0;
};

// Writes the bytes in the machine's own order, which matches WAV's little-endian fields on a
// little-endian machine.
void Put32(std::ofstream& out, uint32_t v) {
    out.write(reinterpret_cast<char*>(&v), 4);
}
void Put16(std::ofstream& out, uint16_t v) {
    out.write(reinterpret_cast<char*>(&v), 2);
}

int MakeNoise(const char* path, double seconds) {
    const uint32_t frames = static_cast<uint32_t>(seconds * 44100);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    // The fixed seed gives the same noise on each run, so timings of separate runs can be
    // compared.
    std::mt19937 random(12345);
    std::normal_distribution<double> white(0.0, 1.0);
    // Paul Kellet's filter turns white noise into pink noise, one filter per channel.
    double b[2][7] = {};
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double w = white(random);
            double* s = b[c];
            s[0] = 0.99886 * s[0] + w * 0.0555179;
            s[1] = 0.99332 * s[1] + w * 0.0750759;
            s[2] = 0.96900 * s[2] + w * 0.1538520;
            s[3] = 0.86650 * s[3] + w * 0.3104856;
            s[4] = 0.55000 * s[4] + w * 0.5329522;
            s[5] = -0.7616 * s[5] - w * 0.0168980;
            // s[6] still holds the previous sample's share of white noise here. It must be updated
            // after this sum, not before.
            const double pink = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + w * 0.5362;
            s[6] = w * 0.115926;
            // Samples are interleaved: the right channel of frame 3 is at index 7. The clamp comes
            // before the cast because converting an out-of-range double to int16_t is undefined.
            pcm[size_t(i) * 2 + c] =
                static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, pink * 2500)));
        }
    }
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = frames * 4;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own field and the tag before it: 44 header bytes less 8 is 36,
    // plus the samples.
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    // The format block is 16 bytes long: PCM, two channels, the sample rate, 176,400 bytes a
    // second, 4 bytes a frame, 16 bits a sample.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, 44100);
    Put32(out, 44100 * 4);
    Put16(out, 4);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--make-noise") == 0)
        return MakeNoise(argv[2], argc > 3 ? std::atof(argv[3]) : 60.0);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s input.wav output.mp3 | --make-noise out.wav [seconds]\n",
                     argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> wav{std::istreambuf_iterator<char>(in), {}};
    // A file that could not be opened reads as empty and is caught here too.
    if (wav.size() < 44) {
        std::fprintf(stderr, "%s: not a WAV file\n", argv[1]);
        return 1;
    }
    // The samples are taken to start right after a 44-byte header like the one MakeNoise writes.
    // The header's fields are not read, so the input must already be 16-bit stereo at 44.1 kHz.
    TPcmSource source(std::vector<uint8_t>(wav.begin() + 44, wav.end()));
    TMP3Out out;
    out.SetInput(&source);
    out.SetBitRate(mbr128);
    out.SetFileName(argv[2]);
    out.Run();
    // Run does not wait for the end, and source and out must stay alive until the sink is idle.
    while (out.Status() != osIdle)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!out.ThreadErrorText().empty()) {
        std::fprintf(stderr, "%s\n", out.ThreadErrorText().c_str());
        return 1;
    }
    return 0;
}
