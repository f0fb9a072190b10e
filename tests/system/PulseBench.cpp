/*
 * Talks to a PulseAudio server by two routes: pactl, run in a shell by RunCommand(), loads and
 * removes sinks and lists streams, while libpulse's blocking simple API carries sound on threads.
 * The private server forks a daemon and redirects PULSE_SERVER, which the pactl children inherit.
 * Destructors of the tone player and the recorder raise FQuit and join their thread; the threads
 * report trouble through FFailed. A recording's samples and arrival times share one lock, and the
 * signal functions near the end work on copies.
 */
#include "PulseBench.h"

#include "EngineFixtures.h"
#include "PulseConnection.h"

#include <pulse/simple.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

bool SoundServerReachable() {
    return TPulseConnection::Shared().Connect();
}

std::string RunCommand(const std::string& command, bool* ok) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (ok) *ok = false;
        return output;
    }
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    // pclose() waits for the shell and returns its wait status, so 0 means a normal exit with code
    // 0; an end by a signal gives something else.
    const int status = pclose(pipe);
    if (ok) *ok = status == 0;
    return output;
}

bool TPrivateSoundServer::Installed() {
    bool ok = false;
    RunCommand("command -v pulseaudio >/dev/null 2>&1", &ok);
    return ok;
}

TPrivateSoundServer::TPrivateSoundServer() {
    char folder[] = "/tmp/lutem-own-pulse.XXXXXX";
    if (!mkdtemp(folder)) return;
    FFolder = folder;
    for (const char* sub : {"/home", "/config"})
        RunCommand("mkdir -p " + FFolder + sub);
    // Start() hands this script to the daemon each time, so a restarted server comes back with the
    // same socket and the same default sink and source.
    std::ofstream(FFolder + "/default.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << FFolder
        << "/native\n"
        << "load-module module-null-sink sink_name=lutem_null rate=44100 channels=2 "
           "sink_properties=device.description=LutemNull\n"
        << "set-default-sink lutem_null\nset-default-source lutem_null.monitor\n";
    FAddress = "unix:" + FFolder + "/native";
    // The flag tells an unset variable from one set to an empty text: the destructor restores the
    // one and unsets the other.
    if (const char* former = std::getenv("PULSE_SERVER")) {
        FHadAddress = true;
        FFormerAddress = former;
    }
    setenv("PULSE_SERVER", FAddress.c_str(), 1);
}

TPrivateSoundServer::~TPrivateSoundServer() {
    Thaw();
    Kill();
    if (FHadAddress)
        setenv("PULSE_SERVER", FFormerAddress.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    if (!FFolder.empty()) RunCommand("rm -rf " + FFolder);
}

bool TPrivateSoundServer::Start() {
    if (FFolder.empty()) return false;
    Kill();
    // A daemon ended by SIGKILL cannot remove its socket file, so the leftover is cleared before
    // the next one takes the same path.
    unlink((FFolder + "/native").c_str());
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test, whatever ends the test (a timeout, a sanitizer's halt): no server of
        // the test's is left running after it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("HOME", (FFolder + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (FFolder + "/config").c_str(), 1);
        const std::string config = FFolder + "/default.pa";
        const std::string log = "--log-target=file:" + FFolder + "/log";
        // A desktop's sound server runs above ordinary programs (nice -11 where it may): under
        // load, what it plays and records keeps its pace as on a desktop.
        execlp("pulseaudio", "pulseaudio", "-n", "-F", config.c_str(), "--daemonize=no",
               "--exit-idle-time=-1", "--realtime=no", "--high-priority=yes", "--use-pid-file=no",
               log.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp() fails. _exit() skips the exit handlers and unwritten stream
        // buffers this child copied from the test.
        _exit(127);
    }
    if (pid < 0) return false;
    FPid = pid;
    // Asks up to 100 times, 100 ms apart, so a silent server costs ten seconds plus the time of
    // the pactl calls. FPid then stays set, and Kill() can still end the daemon.
    for (int i = 0; i < 100; ++i) {
        bool ok = false;
        RunCommand("pactl info >/dev/null 2>&1", &ok);
        if (ok) return true;
        // WNOHANG returns at once. Getting the process number back means the daemon has exited and
        // is now reaped, so FPid must not be signalled again.
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waiting reaps the process, and resetting FPid keeps a later signal from hitting another process
// given the same number.
void TPrivateSoundServer::Kill() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
}

void TPrivateSoundServer::Freeze() {
    if (FPid > 0) kill(FPid, SIGSTOP);
}

void TPrivateSoundServer::Thaw() {
    if (FPid > 0) kill(FPid, SIGCONT);
}

TTestNullSink::TTestNullSink(const std::string& tag, const std::string& description) {
    const std::string suffix = tag + std::to_string(getpid());
    FSinkName = "lutem_test_" + suffix;
    FDescription =
        description.empty() ? "LutemTest" + suffix : description + std::to_string(getpid());
    bool ok = false;
    const std::string out =
        RunCommand("pactl load-module module-null-sink sink_name=" + FSinkName +
                       " rate=44100 channels=2 sink_properties=device.description=" + FDescription,
                   &ok);
    // pactl prints the index of the loaded module, which Unload() needs; after a failure FModule
    // stays -1 and Loaded() is false.
    if (ok) FModule = std::atoi(out.c_str());
    FLoaded = std::chrono::steady_clock::now();
}

void TTestNullSink::WaitForFirstBlock() const {
    // The deadline is absolute, so time spent since loading counts: after 0.5 s of other setup,
    // 1.7 s are left to sleep.
    std::this_thread::sleep_until(FLoaded + std::chrono::milliseconds(2200));
}

TTestNullSink::~TTestNullSink() {
    Unload();
}

void TTestNullSink::Unload() {
    if (FModule < 0) return;
    RunCommand("pactl unload-module " + std::to_string(FModule));
    FModule = -1;
}

TTonePlayer::TTonePlayer(const std::string& sinkName, double frequency, double amplitude,
                         double seconds, int bufferMs) {
    // The lambda copies the arguments, sink name included, because the thread outlives the
    // constructor call they belong to.
    FThread = std::thread([=, this] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        int error = 0;
        // A null sink keeps to the latency its streams ask for.
        pa_buffer_attr attr{};
        // -1 leaves a value to the server; only the target length is fixed. 50 ms come to 2205
        // frames of 4 bytes, 8820 bytes.
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
        attr.tlength =
            static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(bufferMs) * PA_USEC_PER_MSEC, &spec));
        pa_simple* simple = pa_simple_new(nullptr, "lutem-tests", PA_STREAM_PLAYBACK,
                                          sinkName.c_str(), "tone", &spec, nullptr, &attr, &error);
        if (!simple) {
            FFailed = true;
            return;
        }
        // Made 50 ms at a time as it plays, so that a tone of hours costs no more memory than a
        // short one (made whole, 100,000 s would take 17 GB and a minute of a core).
        const auto frames = static_cast<size_t>(std::llround(44100 * seconds));
        std::vector<uint8_t> block;
        // pa_simple_write() blocks while the server's buffer is full, which paces the loop, and
        // FQuit is read between blocks. A tone of 0.06 s, 2646 frames, goes out as 2205 and 441
        // frames.
        for (size_t at = 0; at < frames && !FQuit; at += 2205) {
            const size_t n = std::min<size_t>(2205, frames - at);
            block.resize(n * 4);
            for (size_t i = 0; i < n; ++i) {
                // The phase comes from the place in the whole tone, at + i, so blocks join without
                // a jump. An amplitude above 1 would not fit 16 bits.
                const auto sample = static_cast<int16_t>(std::lround(
                    amplitude * 32767.0 *
                    std::sin(2 * std::numbers::pi * frequency * double(at + i) / 44100)));
                for (size_t c = 0; c < 2; ++c) {
                    block[i * 4 + c * 2] = static_cast<uint8_t>(sample & 0xFF);
                    block[i * 4 + c * 2 + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
                }
            }
            if (pa_simple_write(simple, block.data(), block.size(), &error) < 0) {
                FFailed = true;
                break;
            }
        }
        // Lets the buffered end of the tone be heard; skipped on quitting, so that the destructor
        // need not wait for it.
        if (!FQuit) pa_simple_drain(simple, &error);
        pa_simple_free(simple);
    });
}

TTonePlayer::~TTonePlayer() {
    FQuit = true;
    if (FThread.joinable()) FThread.join();
}

TMonitorRecorder::TMonitorRecorder(const std::string& sinkName) {
    FThread = std::thread([=, this] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
        int error = 0;
        pa_simple* simple =
            pa_simple_new(nullptr, "lutem-tests", PA_STREAM_RECORD, (sinkName + ".monitor").c_str(),
                          "monitor", &spec, nullptr, &attr, &error);
        if (!simple) {
            FFailed = true;
            return;
        }
        std::vector<int16_t> block(441 * 2);
        while (!FQuit) {
            if (pa_simple_read(simple, block.data(), block.size() * 2, &error) < 0) {
                FFailed = true;
                break;
            }
            // Taken only after the blocking read, so Left() and FirstSound() do not wait for sound
            // to arrive.
            std::lock_guard lock(FLock);
            FSamples.insert(FSamples.end(), block.begin(), block.end());
            // Pairs the frame count reached with the time: 441, 882, 1323 and so on.
            FArrivals.emplace_back(FSamples.size() / 2, std::chrono::steady_clock::now());
        }
        pa_simple_free(simple);
    });
}

TMonitorRecorder::~TMonitorRecorder() {
    FQuit = true;
    if (FThread.joinable()) FThread.join();
}

std::vector<double> TMonitorRecorder::Left() const {
    std::lock_guard lock(FLock);
    std::vector<double> left(FSamples.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = FSamples[2 * i];
    return left;
}

std::optional<std::chrono::steady_clock::time_point>
TMonitorRecorder::FirstSound(double threshold) const {
    std::lock_guard lock(FLock);
    for (size_t i = 0; i < FSamples.size() / 2; ++i) {
        if (std::abs(double(FSamples[2 * i])) <= threshold) continue;
        // The first fragment ending beyond frame i holds it. For i = 500 that is the second,
        // ending at 882: the 382 frames up to its end take 8662 microseconds off its arrival time.
        for (const auto& [end, when] : FArrivals)
            if (end > i)
                return when - std::chrono::microseconds(int64_t(end - i) * 1000000 / 44100);
    }
    return std::nullopt;
}

double Frequency(const std::vector<double>& x, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // A rise from -100 at sample 9 to 300 at sample 10 crosses zero at 9 + 100 / 400 =
            // 9.25.
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // The crossings bound one period fewer than their number: 11 of them across 441 samples give
    // 10 * 44100 / 441 = 1000 Hz. Fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0;
}

size_t Onset(const std::vector<double>& x, double threshold) {
    size_t i = 0;
    while (i < x.size() && std::abs(x[i]) <= threshold)
        ++i;
    return i;
}

std::vector<std::string> OwnStreams(const std::string& kind) {
    const std::string all = RunCommand("pactl list " + kind);
    const std::string header = kind == "sink-inputs" ? "Sink Input #" : "Source Output #";
    // The closing quote keeps process 123 from matching 1234.
    const std::string mine = "application.process.id = \"" + std::to_string(getpid()) + "\"";
    std::vector<std::string> streams;
    for (size_t at = all.find(header); at != std::string::npos;) {
        const size_t next = all.find(header, at + 1);
        const std::string stream = all.substr(at, next == std::string::npos ? next : next - at);
        if (stream.find(mine) != std::string::npos) streams.push_back(stream);
        at = next;
    }
    return streams;
}
