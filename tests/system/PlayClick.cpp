// Plays one short click (40 ms of a 2 kHz tone at half scale) into a sink of the sound server, as
// a program that makes a sound does: a stream of its own, opened for it, and ends once the server
// has played it.
//   play_click SINK
#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_click SINK\n");
        return 2;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(50 * PA_USEC_PER_MSEC, &spec));
    int error = 0;
    pa_simple* simple = pa_simple_new(nullptr, "lutem-tests", PA_STREAM_PLAYBACK, argv[1], "click",
                                      &spec, nullptr, &attr, &error);
    if (!simple) {
        std::fprintf(stderr, "play_click: %s\n", pa_strerror(error));
        return 1;
    }
    // The click, then silence for the server's buffer to play it out.
    std::vector<int16_t> sound(4410 * 2, 0);
    for (size_t i = 0; i < 1764; ++i)
        sound[2 * i] = sound[2 * i + 1] = static_cast<int16_t>(
            std::lround(16384 * std::sin(2 * std::numbers::pi * 2000.0 * double(i) / 44100)));
    const bool played = pa_simple_write(simple, sound.data(), sound.size() * 2, &error) == 0 &&
                        pa_simple_drain(simple, &error) == 0;
    if (!played) std::fprintf(stderr, "play_click: %s\n", pa_strerror(error));
    pa_simple_free(simple);
    return played ? 0 : 1;
}
