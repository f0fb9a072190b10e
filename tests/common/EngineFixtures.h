#pragma once

// Sources and sinks for driving the engine in tests, and a pump for the main-thread queue.

#include "AuException.h"
#include "AuInput.h"
#include "AuOutput.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// Services main-thread calls until `done` holds or the timeout passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Services main-thread calls for the given time.
void PumpFor(std::chrono::milliseconds duration);

// What the source's Init raised, empty when it started.
std::string InitError(TAuInput& in);

// Runs the sink and services main-thread calls until its OnDone arrives (the handler is the
// helper's); false when it did not within the timeout.
bool RunToEnd(TAuOutput& sink, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Whether the tools a test needs (a sound server, Xvfb, dbus-daemon...) must be there: CI sets
// LUTEM_REQUIRE_PULSE=1, and a missing tool then fails the test instead of skipping it.
bool ToolsRequired();

// In a test body or SetUp, for something missing: fails the test when tools are required,
// otherwise skips it (and the shared main makes ctest list the executable as skipped).
#define SKIP_OR_FAIL(why)                                                                          \
    do {                                                                                           \
        if (ToolsRequired()) FAIL() << why;                                                        \
        GTEST_SKIP() << why;                                                                       \
    } while (0)

// While it lives, the thread that made it has an ordinary user's rights: in a process run as root
// (as CI runs), the thread's effective user and group become nobody's and it loses its
// capabilities, which threads it starts meanwhile inherit; its saved user stays root, so the
// destructor takes root's rights back. The process's other threads keep theirs. Without root,
// nothing changes.
class TWithoutPrivileges {
public:
    TWithoutPrivileges();
    ~TWithoutPrivileges();
    TWithoutPrivileges(const TWithoutPrivileges&) = delete;
    TWithoutPrivileges& operator=(const TWithoutPrivileges&) = delete;

private:
    bool FWasRoot = false;
    std::vector<gid_t> FGroups;
};

// Points HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and XDG_DATA_HOME into `home`: the program's
// settings, caches, documents folder and Trash are then the test's own.
void UsePrivateHome(const std::string& home);

// 16-bit PCM bytes of a sine tone.
std::vector<uint8_t> SineTone(uint32_t sampleRate, uint32_t channels, double frequency,
                              double seconds, double amplitude = 0.5);

// A plain source over bytes held in memory. Size is the byte count unless `unbounded`.
class TMemorySource : public TAuInput {
public:
    explicit TMemorySource(std::vector<uint8_t> data = {}, uint32_t rate = 44100,
                           uint32_t channels = 2, uint32_t bits = 16);

    uint32_t InBitsPerSample() override { return FBits; }
    uint32_t InChannels() override { return FChannels; }
    uint32_t InSampleRate() override { return FRate; }
    uint32_t TotalTime() override { return FTotalTime; }
    void Pause() override { ++PauseCalls; }
    void Resume() override { ++ResumeCalls; }

    void SetData(std::vector<uint8_t> data) { FData = std::move(data); }
    // Hand out at most this many bytes per call (0: no limit).
    std::atomic<uint32_t> MaxPiece{0};
    // Sleep this long before each block, like a device that paces its reader.
    std::atomic<int> DelayMs{0};
    // Sleep this long when opened, like a device slow to wake.
    std::atomic<int> InitDelayMs{0};
    // Never run dry: the data repeats and Size is -1.
    std::atomic<bool> Endless{false};
    std::string InitError; // DoInit raises this text when not empty
    uint32_t FTotalTime = 0;

    std::atomic<int> InitCalls{0}, FlushCalls{0}, GetDataCalls{0}, PauseCalls{0}, ResumeCalls{0};

protected:
    void DoInit() override;
    void DoFlush() override;
    void DoGetData(void*& Buffer, uint32_t& Bytes) override;

private:
    std::vector<uint8_t> FData;
    size_t FPosition = 0;
    uint32_t FRate, FChannels, FBits;
};

// A sink that copies what it reads into Collected, with hooks to make its steps fail or wait.
class TCollectingSink : public TAuOutput {
public:
    explicit TCollectingSink(std::string name = "CollectingSink");
    ~TCollectingSink() override;

    uint32_t ChunkSize = 4096;
    std::string StartError;             // StartOutput raises this text when not empty
    std::string EndError;               // EndOutput raises this text when not empty
    std::atomic<bool> HoldSteps{false}; // steps wait while true (the run stays busy)

    std::vector<uint8_t> Collected() const;
    std::atomic<int> StartCalls{0}, StepCalls{0}, EndCalls{0};
    std::atomic<bool> SawAbort{false};

    using TAuOutput::SetStepDelay;

protected:
    void StartOutput() override;
    bool OutputStep(bool Abort) override;
    void EndOutput() override;

private:
    mutable std::mutex FCollectedLock;
    std::vector<uint8_t> FCollected;
    std::vector<uint8_t> FChunk;
};
