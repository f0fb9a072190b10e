#pragma once

// Helpers for tests against the sound server: reaching it, making and removing null sinks, and
// playing a tone into one.

#include "EngineFixtures.h"
#include "Utf8Text.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Skips the test when no server can be reached, or fails it when LUTEM_REQUIRE_PULSE is set
// (scripts/test sets it after starting its private server).
#define REQUIRE_SOUND_SERVER()                                                                     \
    do {                                                                                           \
        if (!SoundServerReachable())                                                               \
            SKIP_OR_FAIL("no sound server: install pulseaudio and pulseaudio-utils and run "       \
                         "scripts/test, which starts a private one");                              \
    } while (0)

bool SoundServerReachable();

// Runs a command, returns its standard output; `ok` tells whether it exited with 0.
std::string RunCommand(const std::string& command, bool* ok = nullptr);
// The streams of this process on the server ("sink-inputs" or "source-outputs"), as
// `pactl list` describes each: other tests' streams on the same server are left out.
std::vector<std::string> OwnStreams(const std::string& kind);

// A PulseAudio daemon of the test's own, for tests that kill, stall or restart the server: its own
// runtime folder and socket, no user configuration, one null sink "lutem_null" whose monitor is the
// default input, never exiting when idle. PULSE_SERVER points at it while the object lives (and is
// set back afterwards), so the program's connection reaches it once its earlier one is gone.
class TPrivateSoundServer {
public:
    TPrivateSoundServer();
    ~TPrivateSoundServer();
    // Whether the daemon can be started at all (pulseaudio is installed).
    static bool Installed();
    // Starts the daemon (again, on the same socket); true once it answers.
    bool Start();
    // Ends it as a crash does (SIGKILL), and waits for it.
    void Kill();
    // Stops and resumes it (SIGSTOP, SIGCONT): a server that answers late.
    void Freeze();
    void Thaw();
    bool Running() const { return FPid > 0; }
    const std::string& Address() const { return FAddress; }

private:
    std::string FFolder, FAddress, FFormerAddress;
    bool FHadAddress = false;
    int FPid = -1;
};

// Skips the test when pulseaudio is not installed, or fails it when LUTEM_REQUIRE_PULSE is set.
#define REQUIRE_PULSEAUDIO()                                                                       \
    do {                                                                                           \
        if (!TPrivateSoundServer::Installed()) {                                                   \
            if (ToolsRequired()) FAIL() << "pulseaudio is not installed";                          \
            GTEST_SKIP() << "pulseaudio is not installed: scripts/test installs it";               \
        }                                                                                          \
    } while (0)

// A null sink of the test's own, removed again with the object (unless already removed).
class TTestNullSink {
public:
    // Described as "LutemTest" + tag + the process number, or as `description` + the process
    // number (no spaces).
    explicit TTestNullSink(const std::string& tag, const std::string& description = {});
    ~TTestNullSink();
    const std::string& SinkName() const { return FSinkName; }
    std::string MonitorDescription() const { return "Monitor of " + FDescription; }
    // The recording inputs list's text for the monitor: its line stands for its whole card.
    std::string InputItem() const { return MonitorDescription(); }
    // The text the settings keep for it (its line, then its card's name cut as mixers cut it),
    // as they always have.
    std::string SavedInput() const {
        return MonitorDescription() + " (" + CutToCharacters(MonitorDescription(), 31) + ")";
    }
    bool Loaded() const { return FModule >= 0; }
    void Unload();
    // A null sink renders its first two seconds at once when it is loaded, and its monitor has
    // nothing new until real time has caught up with them. Start the player first (its low
    // latency then rules the blocks after that), then wait here.
    void WaitForFirstBlock() const;

private:
    std::string FSinkName, FDescription;
    int FModule = -1;
    std::chrono::steady_clock::time_point FLoaded;
};

// Frequency of a tone from its rising zero crossings, interpolated between samples (44.1 kHz).
double Frequency(const std::vector<double>& x, size_t from, size_t to);
// The first sample louder than `threshold`, or x.size().
size_t Onset(const std::vector<double>& x, double threshold);

// Records the monitor of a sink (16-bit stereo 44.1 kHz) on a thread of its own, in 10 ms
// fragments, noting when each arrived.
class TMonitorRecorder {
public:
    explicit TMonitorRecorder(const std::string& sinkName);
    ~TMonitorRecorder();
    bool Failed() const { return FFailed; }
    // The left channel so far.
    std::vector<double> Left() const;
    // When the first sample louder than `threshold` left the sink (its fragment's arrival, less
    // what followed it in the fragment); nullopt when none came yet.
    std::optional<std::chrono::steady_clock::time_point> FirstSound(double threshold) const;

private:
    mutable std::mutex FLock;
    std::vector<int16_t> FSamples;
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> FArrivals;
    std::atomic<bool> FFailed{false}, FQuit{false};
    std::thread FThread;
};

// Plays a 16-bit stereo 44.1 kHz sine tone into a sink, on a thread of its own, with a buffer of
// `bufferMs`. A short one keeps a null sink rendering finely (an idle one renders two seconds
// ahead at once), but a loaded machine that holds the thread up longer than it lets the tone
// break off: a test that checks every sample of it gives it more.
class TTonePlayer {
public:
    TTonePlayer(const std::string& sinkName, double frequency, double amplitude, double seconds,
                int bufferMs = 50);
    ~TTonePlayer();
    bool Failed() const { return FFailed; }

private:
    std::atomic<bool> FFailed{false}, FQuit{false};
    std::thread FThread;
};
