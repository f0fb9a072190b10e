// Plays a sine tone into a sink of the sound server with a short buffer, for the end-to-end test.
//   play_tone SINK FREQUENCY SECONDS
#include "PulseBench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: play_tone SINK FREQUENCY SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[3]);
    TTonePlayer player(argv[1], std::atof(argv[2]), 0.5, seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 0.5));
    return player.Failed() ? 1 : 0;
}
