// Prints the length in seconds and the tone frequency of an MP3 file; fails on a decoding error.
#include "Mp3Decode.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const TDecodedMp3 decoded = DecodeMp3(argv[1]);
    if (!decoded.Error.empty() || decoded.Rate == 0) {
        std::printf("cannot decode: %s\n", decoded.Error.c_str());
        return 1;
    }
    std::printf("%.3f %.2f\n", double(decoded.Frames()) / double(decoded.Rate),
                ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 4410));
    return 0;
}
