/*
 * Gives the engine tests their waiting loops, an unprivileged user, a private home and the two
 * ends of an audio chain. A memory source serves bytes to a collecting sink, which keeps what it
 * reads for comparison. Waiting always goes through ServiceMainThreadCalls, so calls queued for
 * the main thread run while a test waits. Counters, delays and error texts on both ends let a test
 * watch or disturb each stage.
 */
#include "EngineFixtures.h"

#include "MainThreadCall.h"
#include "ReadBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <numbers>
#include <pwd.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. It sleeps only when no call was serviced, which keeps a busy queue moving.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!ServiceMainThreadCalls()) std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool ToolsRequired() {
    // Only the exact value "1" counts; unset or "true" gives false.
    const char* required = std::getenv("LUTEM_REQUIRE_PULSE");
    return required && std::string(required) == "1";
}

// Raw system calls: the C library's wrappers change every thread of the process.
TWithoutPrivileges::TWithoutPrivileges() {
    FWasRoot = geteuid() == 0;
    if (!FWasRoot) return;
    const passwd* nobody = getpwnam("nobody");
    const uid_t user = nobody ? nobody->pw_uid : 65534;
    const gid_t group = nobody ? nobody->pw_gid : 65534;
    // The first call asks only for the number of groups, the second fills the list. A failure (-1)
    // becomes an empty list.
    FGroups.resize(size_t(std::max(getgroups(0, nullptr), 0)));
    FGroups.resize(size_t(std::max(getgroups(int(FGroups.size()), FGroups.data()), 0)));
    // The user goes last: without root's effective id the kernel would refuse the two group
    // changes. The -1 arguments leave the real and saved ids alone, which is what lets the
    // destructor return to root.
    const bool dropped = syscall(SYS_setgroups, 0, nullptr) == 0 &&
                         syscall(SYS_setresgid, -1, group, -1) == 0 &&
                         syscall(SYS_setresuid, -1, user, -1) == 0;
    EXPECT_TRUE(dropped) << "cannot take an ordinary user's rights: " << std::strerror(errno);
}

TWithoutPrivileges::~TWithoutPrivileges() {
    if (!FWasRoot) return;
    // The user comes back first, because restoring the groups needs root's rights.
    syscall(SYS_setresuid, -1, 0, -1);
    syscall(SYS_setresgid, -1, 0, -1);
    syscall(SYS_setgroups, FGroups.size(), FGroups.data());
}

void UsePrivateHome(const std::string& home) {
    std::filesystem::create_directories(home + "/.local/share"); // the Trash goes in there
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
}

void PumpFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        if (!ServiceMainThreadCalls()) std::this_thread::sleep_for(1ms);
}

// An empty result means Init succeeded; exceptions of other types pass through to the test.
std::string InitError(TAuInput& in) {
    try {
        in.Init();
    } catch (const EAuException& e) {
        return e.what();
    }
    return "";
}

bool RunToEnd(TAuOutput& sink, std::chrono::milliseconds timeout) {
    std::atomic<bool> done{false};
    sink.OnDone = [&](TAuComponent*) { done = true; };
    sink.Run();
    const bool ended = PumpUntil([&] { return done.load(); }, timeout);
    // The handler refers to the local flag, so it must be detached before returning, also after a
    // timeout. A timeout does not stop the sink.
    sink.OnDone = nullptr;
    return ended;
}

// Makes interleaved 16-bit little-endian samples, the same in each channel. Half a second at 44100
// Hz in stereo is 22050 frames, 88200 bytes. Keep the amplitude within 0 to 1, where 1 peaks at
// 32767.
std::vector<uint8_t> SineTone(uint32_t sampleRate, uint32_t channels, double frequency,
                              double seconds, double amplitude) {
    const auto frames = static_cast<size_t>(std::llround(sampleRate * seconds));
    std::vector<uint8_t> bytes(frames * channels * 2);
    for (size_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<int16_t>(std::lround(
            amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequency * i / sampleRate)));
        for (uint32_t c = 0; c < channels; ++c) {
            const size_t at = (i * channels + c) * 2;
            bytes[at] = static_cast<uint8_t>(sample & 0xFF);
            bytes[at + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
        }
    }
    return bytes;
}

TMemorySource::TMemorySource(std::vector<uint8_t> data, uint32_t rate, uint32_t channels,
                             uint32_t bits)
    : TAuInput("MemorySource"), FData(std::move(data)), FRate(rate), FChannels(channels),
      FBits(bits) {}

void TMemorySource::DoInit() {
    // Counted before the delay and the error, so failed attempts show too.
    ++InitCalls;
    if (InitDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(InitDelayMs.load()));
    if (!InitError.empty()) throw EAuException(InitError);
    FPosition = 0;
    FFrameBytes = static_cast<uint16_t>(FChannels * FBits / 8);
    SetSize(Endless ? -1 : static_cast<int64_t>(FData.size()));
    SetDeliveredBytes(0);
    SetActive(true);
}

void TMemorySource::DoFlush() {
    ++FlushCalls;
    SetActive(false);
}

// Bytes comes in as the request and goes out as the amount given; zero with a null Buffer marks
// the end. Buffer points into FData itself, without a copy. With 10 bytes held, position 8 and a
// request of 4, it gives 2; the next call gives 0, or starts again at the front when Endless.
void TMemorySource::DoGetData(void*& Buffer, uint32_t& Bytes) {
    ++GetDataCalls;
    if (DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs.load()));
    if (Endless && FPosition >= FData.size()) FPosition = 0;
    size_t available = FData.size() - FPosition;
    // A MaxPiece of 0 sets no limit.
    if (MaxPiece > 0) available = std::min<size_t>(available, MaxPiece);
    Bytes = static_cast<uint32_t>(std::min<size_t>(Bytes, available));
    Buffer = Bytes ? FData.data() + FPosition : nullptr;
    FPosition += Bytes;
    AddDeliveredBytes(Bytes);
}

TCollectingSink::TCollectingSink(std::string name) : TAuOutput(std::move(name)) {}

TCollectingSink::~TCollectingSink() {
    // The worker must end while this class's members and overrides still exist.
    ShutdownWorker();
}

std::vector<uint8_t> TCollectingSink::Collected() const {
    std::lock_guard lock(FCollectedLock);
    return FCollected;
}

// The old bytes are dropped before any error is thrown, so a failed start leaves nothing
// collected.
void TCollectingSink::StartOutput() {
    ++StartCalls;
    {
        std::lock_guard lock(FCollectedLock);
        FCollected.clear();
    }
    if (!StartError.empty()) throw EAuException(StartError);
    Input()->Init();
}

bool TCollectingSink::OutputStep(bool Abort) {
    ++StepCalls;
    if (Abort) {
        SawAbort = true;
        return false;
    }
    // Abort is not looked at again in here: a held step ends only once the test clears HoldSteps.
    while (HoldSteps)
        std::this_thread::sleep_for(1ms);
    FChunk.resize(ChunkSize);
    bool end = false;
    const uint32_t got = ReadBlock(Input(), FChunk.data(), ChunkSize, end);
    // Locked only after the read, so a slow source does not block Collected. The last block is
    // stored before its end is reported.
    std::lock_guard lock(FCollectedLock);
    FCollected.insert(FCollected.end(), FChunk.begin(), FChunk.begin() + got);
    return !end;
}

void TCollectingSink::EndOutput() {
    ++EndCalls;
    // The flush comes first, so the input is released even when EndError makes this throw.
    Input()->Flush();
    if (!EndError.empty()) throw EAuException(EndError);
}
