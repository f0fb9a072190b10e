// Prints the length in seconds, the tone frequency and the seconds without tone of an MP3 file,
// then one line per gap in the tone; fails on a decoding error.
#include "Mp3Decode.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const TDecodedMp3 decoded = DecodeMp3(argv[1]);
    if (!decoded.Error.empty() || decoded.Rate == 0) {
        std::printf("cannot decode: %s\n", decoded.Error.c_str());
        return 1;
    }
    // A 1 kHz tone crosses the threshold every half millisecond; 3 ms without it is a gap.
    const auto gaps = ToneGaps(decoded, 0.003);
    double silent = 0;
    for (const auto& gap : gaps)
        silent += gap.To - gap.From;
    std::printf("%.3f %.2f %.3f\n", double(decoded.Frames()) / double(decoded.Rate),
                ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 4410), silent);
    for (const auto& gap : gaps)
        std::printf("gap %.3f-%.3f s\n", gap.From, gap.To);
    return 0;
}
