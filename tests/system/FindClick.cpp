// Finds the click of play_clicks in a recording: prints where the first sound louder than a
// quarter of full scale starts and the file's length, in seconds. Exits with 1 when the file holds
// no such sound, 2 when it does not decode.
//   find_click FILE
#include "Mp3Decode.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const TDecodedMp3 decoded = DecodeMp3(argv[1]);
    if (!decoded.Error.empty() || decoded.Rate == 0) {
        std::printf("cannot decode: %s\n", decoded.Error.c_str());
        return 2;
    }
    const double length = double(decoded.Frames()) / double(decoded.Rate);
    for (size_t i = 0; i < decoded.Samples.size(); ++i)
        if (std::abs(int(decoded.Samples[i])) > 8192) {
            std::printf("%.3f %.3f\n", double(i / size_t(decoded.Channels)) / double(decoded.Rate),
                        length);
            return 0;
        }
    std::printf("none %.3f\n", length);
    return 1;
}
