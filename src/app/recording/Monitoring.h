#pragma once

#include <chrono>

class TDXAudioIn;
class TInputTap;
class TNULLOut;

// The meter's listening to the input while nothing is recorded: the null sink runs the chain, the
// tap keeps the peak. Nobody looking at the window, nothing listens (no stream stays open on the
// sound server), until the window is seen again; monitoring that ended by itself (the sound
// server went away) listens again once a second, the meter at nothing meanwhile.
class TMonitoring {
public:
    TMonitoring(TNULLOut& sink, TDXAudioIn& input, TInputTap& tap)
        : FSink(sink), FInput(input), FTap(tap) {}

    // Starts listening; raises what the sink's Run raises.
    void Run();
    // Listens again, unless nobody sees the window (`seen` false: it stops instead) or it already
    // listens. The caller knows the input is free (no recording has it).
    void Restart(bool seen);
    // Stops listening and closes the input's stream; the meter falls to nothing.
    void Pause();
    // Stops listening, the stream kept for a recording that takes the input over.
    void Stop();
    // Monitoring that ended by itself listens again, at most once a second; the meter falls.
    void ListenAgainIfEnded();
    // The window is seen again: the input's stream may stay open across monitoring and recording.
    void Resume();
    bool Listening() const;

private:
    TNULLOut& FSink;
    TDXAudioIn& FInput;
    TInputTap& FTap;
    std::chrono::steady_clock::time_point FListenAgainAt{};
};
