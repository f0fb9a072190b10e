// The sink's run loop, its stop and pause handshakes, and the events that reach the main thread.
#include "AuThread.h"
#include "EngineFixtures.h"
#include "EventHandler.h"
#include "MainThreadCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct EventLog {
    std::atomic<int> done{0}, progress{0}, errors{0};
    std::atomic<bool> doneOffMainThread{false};
    std::atomic<bool> doneBeforeIdle{false};

    void Attach(TAuOutput& sink) {
        sink.OnDone = [this, &sink](TAuComponent* sender) {
            EXPECT_EQ(sender, &sink);
            if (!IsMainThread()) doneOffMainThread = true;
            if (sink.Status() != osIdle) doneBeforeIdle = true;
            ++done;
        };
        sink.OnProgress = [this](TAuComponent*) { ++progress; };
        sink.OnThreadException = [this](TAuComponent*) { ++errors; };
    }
};

// Notes the nice value its worker runs at.
class TNiceNotingSink : public TCollectingSink {
public:
    std::atomic<int> WorkerNice{100};

protected:
    void StartOutput() override {
        WorkerNice = getpriority(PRIO_PROCESS, 0); // on Linux, the calling thread's
        TCollectingSink::StartOutput();
    }
};

class SinkTest : public testing::Test {
protected:
    void SetUp() override { TAuOutput::SetHandshakeTimeout(300ms); }
    void TearDown() override { TAuOutput::SetHandshakeTimeout(10000ms); }

    TMemorySource source{SineTone(44100, 2, 440, 0.5)};
};

} // namespace

TEST_F(SinkTest, RunToEndOfDataDeliversOnDoneOnceOnMainThreadAfterTheRun) {
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    sink.SetInput(&source);
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return log.done > 0; }));
    PumpFor(150ms);
    EXPECT_EQ(log.done, 1);
    EXPECT_FALSE(log.doneOffMainThread);
    EXPECT_FALSE(log.doneBeforeIdle);
    EXPECT_EQ(sink.Collected().size(), 44100u * 4 / 2);
    EXPECT_EQ(sink.EndCalls, 1);
    EXPECT_EQ(source.FlushCalls, 1);
}

TEST_F(SinkTest, StopAsyncReachesIdleBeforeOnDoneIsDelivered) {
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    source.Endless = true;
    sink.SetInput(&source);
    sink.Run();
    EXPECT_EQ(sink.Status(), osBusy); // busy from Run on, not only once the worker has started
    std::this_thread::sleep_for(20ms);
    sink.Stop(true);
    // Poll without servicing main-thread calls, as the main window does.
    while (sink.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(log.done, 0);
    ASSERT_TRUE(PumpUntil([&] { return log.done > 0; }));
    PumpFor(150ms);
    EXPECT_EQ(log.done, 1);
    EXPECT_EQ(sink.EndCalls, 1);
}

TEST_F(SinkTest, StopSyncDeliversNoOnDoneAndDiscardsQueuedRecordsOfThatSink) {
    TCollectingSink other("Other");
    TMemorySource otherSource(std::vector<uint8_t>(4096));
    EventLog otherLog;
    otherLog.Attach(other);
    other.OnProgress = nullptr;
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    sink.OnProgress = nullptr; // its OnDone is then the one record it queues
    sink.SetInput(&source);
    other.SetInput(&otherSource);

    // The dispatcher takes the other sink's OnDone and waits for the main thread to run it...
    std::atomic<int> mainThreadCallsQueued{0};
    SetMainThreadWakeHook([&] { ++mainThreadCallsQueued; });
    other.Run();
    while (mainThreadCallsQueued == 0)
        std::this_thread::sleep_for(1ms);
    SetMainThreadWakeHook({});
    // ...so this sink's OnDone of a run that ended by itself stays queued behind it.
    sink.Run();
    while (sink.Status() != osIdle || EventHandler()->QueuedCount() != 1)
        std::this_thread::sleep_for(1ms);

    source.Endless = true;
    source.DelayMs = 50; // the stop has to wait for the step under way
    sink.Run();
    std::this_thread::sleep_for(20ms);
    sink.Stop(false); // services the pending delivery while it waits
    EXPECT_EQ(sink.Status(), osIdle);
    EXPECT_EQ(otherLog.done, 1);
    PumpFor(250ms);
    EXPECT_EQ(log.done, 0);
    EXPECT_EQ(otherLog.done, 1);
    EXPECT_EQ(sink.EndCalls, 2);
}

TEST_F(SinkTest, RunRightAfterStopSyncStartsANewRun) {
    TCollectingSink sink;
    source.Endless = true;
    sink.SetInput(&source);
    for (int i = 0; i < 50; ++i) {
        sink.Run();
        sink.Stop(false);
    }
    sink.Run();
    EXPECT_EQ(sink.Status(), osBusy);
    ASSERT_TRUE(PumpUntil([&] { return sink.StartCalls == 51; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sink.Status(), osBusy);
    sink.Stop(false);
    EXPECT_EQ(sink.StartCalls, sink.EndCalls);
}

TEST_F(SinkTest, RunClearsTheLastErrorAndRefusesWhileRunningOrWithoutInput) {
    TCollectingSink sink;
    EXPECT_THROW(
        {
            try {
                sink.Run();
            } catch (const EAuException& e) {
                EXPECT_STREQ(e.what(), "Input is not assigned");
                throw;
            }
        },
        EAuException);
    sink.StartError = "first run failed";
    sink.SetInput(&source);
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return sink.Status() == osIdle; }));
    EXPECT_EQ(sink.ThreadErrorText(), "first run failed");

    sink.StartError.clear();
    source.Endless = true;
    sink.Run();
    EXPECT_EQ(sink.ThreadErrorText(), "");
    try {
        sink.Run();
        FAIL() << "a second Run must raise";
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "Component is Busy");
    }
    EXPECT_EQ(sink.ThreadErrorText(), "");
    sink.Stop(false);
}

TEST_F(SinkTest, ErrorInStartOutputStillEndsTheRunAndNotifies) {
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    sink.StartError = "cannot open";
    sink.SetInput(&source);
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return log.done > 0; }));
    EXPECT_EQ(log.errors, 1);
    EXPECT_EQ(sink.ThreadErrorText(), "cannot open");
    EXPECT_EQ(sink.EndCalls, 1);
    EXPECT_EQ(sink.StepCalls, 0);
    // The sink is idle and runs again.
    sink.StartError.clear();
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return log.done > 1; }));
    EXPECT_EQ(log.errors, 1);
    EXPECT_EQ(sink.Collected().size(), 44100u * 4 / 2);
}

TEST_F(SinkTest, ErrorRaisedBySourceDuringStepEndsRunWithItsText) {
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    source.InitError = "device gone";
    sink.SetInput(&source);
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return log.done > 0; }));
    EXPECT_EQ(sink.ThreadErrorText(), "device gone");
    EXPECT_TRUE(source.Exhausted());
    EXPECT_EQ(log.errors, 1);
}

TEST_F(SinkTest, AnErrorWhileFinishingIsReportedUnlessAnEarlierOneWas) {
    // A file that cannot be finished (the last write, the tag, fsync, close) is no success.
    struct Case {
        const char* startError;
        const char* endError;
        const char* reported;
    };
    for (const Case& c : {Case{"", "close failed", "close failed"},
                          Case{"cannot open", "close failed", "cannot open"}, Case{"", "", ""}}) {
        TCollectingSink sink;
        EventLog log;
        log.Attach(sink);
        sink.StartError = c.startError;
        sink.EndError = c.endError;
        sink.SetInput(&source);
        sink.Run();
        ASSERT_TRUE(PumpUntil([&] { return log.done > 0; }));
        PumpFor(50ms);
        EXPECT_EQ(sink.Status(), osIdle);
        EXPECT_EQ(sink.ThreadErrorText(), c.reported);
        EXPECT_EQ(log.errors, *c.reported ? 1 : 0) << c.reported;
        EXPECT_EQ(log.done, 1);
    }
}

TEST_F(SinkTest, PauseStopsStepsAndResumeContinues) {
    TCollectingSink sink;
    source.Endless = true;
    source.DelayMs = 1;
    sink.SetInput(&source);
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return sink.StepCalls > 3; }));
    const auto start = std::chrono::steady_clock::now();
    sink.Pause();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms); // signalled, not timed out
    EXPECT_EQ(sink.Status(), osPaused);
    EXPECT_EQ(source.PauseCalls, 1);
    const int stepsWhenPaused = sink.StepCalls;
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(sink.StepCalls, stepsWhenPaused);
    sink.Resume();
    EXPECT_EQ(source.ResumeCalls, 1);
    EXPECT_EQ(sink.Status(), osBusy);
    ASSERT_TRUE(PumpUntil([&] { return sink.StepCalls > stepsWhenPaused + 3; }));
    sink.Stop(false);
}

TEST_F(SinkTest, PauseRightAfterRunHoldsWhileTheRunStarts) {
    TCollectingSink sink;
    source.Endless = true;
    source.InitDelayMs = 150; // the pause is asked for while the run still starts
    sink.SetInput(&source);
    sink.Run();
    const auto start = std::chrono::steady_clock::now();
    sink.Pause();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 290ms); // answered, not timed out
    EXPECT_EQ(sink.Status(), osPaused);
    sink.Resume();
    EXPECT_EQ(sink.Status(), osBusy);
    sink.Stop(false);
}

TEST_F(SinkTest, HandshakesThatGetNoAnswerWaitTheirTimeout) {
    TCollectingSink sink;
    source.Endless = true;
    sink.SetInput(&source);
    sink.Run();
    // Resume on a running sink that is not paused gets no signal.
    auto start = std::chrono::steady_clock::now();
    sink.Resume();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    sink.Pause();
    // A second Pause waits out its timeout and pauses the input again.
    start = std::chrono::steady_clock::now();
    sink.Pause();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    EXPECT_EQ(source.PauseCalls, 2);
    sink.Stop(false);
    EXPECT_EQ(sink.Status(), osIdle);
}

TEST_F(SinkTest, PauseAndResumeOnAnIdleSinkDoNothing) {
    TCollectingSink sink;
    EXPECT_THROW(sink.Pause(), EAuException);
    sink.SetInput(&source);
    const auto start = std::chrono::steady_clock::now();
    sink.Pause();
    sink.Resume();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(source.PauseCalls + source.ResumeCalls, 0);
}

TEST_F(SinkTest, StopOfAPausedSinkEndsTheRun) {
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    source.Endless = true;
    sink.SetInput(&source);
    sink.Run();
    sink.Pause();
    sink.Stop(true);
    ASSERT_TRUE(PumpUntil([&] { return log.done == 1; }));
    EXPECT_EQ(sink.Status(), osIdle);
}

TEST_F(SinkTest, UnboundedInputGivesProgressMinusOneAndOneProgressEventEver) {
    TCollectingSink sink;
    EventLog log;
    log.Attach(sink);
    source.Endless = true;
    sink.SetInput(&source);
    for (int run = 0; run < 2; ++run) {
        sink.Run();
        ASSERT_TRUE(PumpUntil([&] { return sink.StepCalls > 5 * (run + 1); }));
        EXPECT_EQ(sink.ProgressPercent(), -1);
        sink.Stop(true);
        ASSERT_TRUE(PumpUntil([&] { return log.done == run + 1; }));
    }
    EXPECT_EQ(log.progress, 1);
}

TEST_F(SinkTest, BoundedInputReportsProgressUpToOneHundred) {
    TCollectingSink sink;
    std::vector<int> seen;
    sink.OnProgress = [&](TAuComponent*) { seen.push_back(sink.ProgressPercent()); };
    std::atomic<bool> done{false};
    sink.OnDone = [&](TAuComponent*) { done = true; };
    source.SetData(std::vector<uint8_t>(4096 * 10));
    sink.SetInput(&source);
    EXPECT_EQ(sink.ProgressPercent(), 0); // Size 0 before the first Init
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(SinkTest, ElapsedSecondsRoundsHalfSecondsToEven) {
    TCollectingSink sink;
    sink.SetInput(&source); // 44100 Hz, 16-bit, stereo: 176400 bytes a second
    struct Case {
        size_t bytes;
        int32_t seconds;
    };
    for (const Case& c : {Case{0, 0}, Case{88199, 0}, Case{88200, 0}, Case{88201, 1},
                          Case{264600, 2}, Case{352800, 2}, Case{440999, 2}, Case{441000, 2}}) {
        source.SetData(std::vector<uint8_t>(c.bytes));
        source.Init();
        void* buffer = nullptr;
        uint32_t bytes = static_cast<uint32_t>(c.bytes);
        source.GetData(buffer, bytes);
        EXPECT_EQ(sink.ElapsedSeconds(), c.seconds) << c.bytes << " bytes";
        source.Flush();
    }
}

TEST_F(SinkTest, DestroyingARunningSinkStopsItWithoutOnDone) {
    EventLog log;
    source.Endless = true;
    {
        TCollectingSink sink;
        log.Attach(sink);
        sink.SetInput(&source);
        sink.Run();
        ASSERT_TRUE(PumpUntil([&] { return sink.StepCalls > 2; }));
    }
    PumpFor(150ms);
    EXPECT_EQ(log.done, 0);
    EXPECT_EQ(source.FlushCalls, 1);
}

namespace {

// The nice value each priority level asks for, from idle to time-critical.
constexpr int NiceWantedByLevel[] = {19, 10, 5, 0, -5, -10, -15};

// Runs a sink at `level` in a thread with an ordinary user's rights; the nice value its worker
// ran at.
int WorkerNiceAt(TAuInput& source, int level) {
    TWithoutPrivileges user;
    TNiceNotingSink sink;
    EventLog log;
    log.Attach(sink);
    sink.SetInput(&source);
    sink.SetThreadPriority(static_cast<TThreadPriority>(level));
    sink.Run();
    EXPECT_TRUE(PumpUntil([&] { return log.done > 0; }));
    EXPECT_EQ(log.errors, 0);
    EXPECT_EQ(sink.Collected().size(), 44100u * 4 / 2);
    return sink.WorkerNice;
}

} // namespace

TEST_F(SinkTest, LevelsAtOrBelowNormalGetTheirOwnNiceValueWithoutPrivileges) {
    // An ordinary user may lower a thread's priority at will.
    errno = 0;
    ASSERT_EQ(getpriority(PRIO_PROCESS, 0), 0) << "the test runs at the normal priority";
    ASSERT_EQ(errno, 0);
    for (int level = tpIdle; level <= tpNormal; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        EXPECT_EQ(WorkerNiceAt(source, level), NiceWantedByLevel[level]);
    }
}

// Apart in ctest (engine_priority_raise_test): where it cannot run, its skip is the only one
// reported.
TEST_F(SinkTest, LevelsAboveNormalGetAsMuchAsRlimitNiceAllowsAndNeverFail) {
    // Raising a thread's priority is allowed down to the nice value RLIMIT_NICE grants (20 -
    // limit); a level that asks for more gets that much instead, and the run goes on. Here the
    // limit grants nice -7: -5 is granted whole, -10 and -15 stop at -7.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NICE, &saved), 0);
    const rlimit allowance{27, std::max<rlim_t>(saved.rlim_max, 27)};
    if (setrlimit(RLIMIT_NICE, &allowance) != 0)
        GTEST_SKIP() << "RLIMIT_NICE is " << saved.rlim_cur << " (hard " << saved.rlim_max
                     << ") and raising it takes CAP_SYS_RESOURCE, which this process lacks: "
                        "the raise path cannot run here";
    const int expected[] = {-5, -7, -7};
    for (int level = tpHigher; level <= tpTimeCritical; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        EXPECT_EQ(WorkerNiceAt(source, level), expected[level - tpHigher]);
    }
    // With no allowance at all, no level goes above normal.
    const rlimit none{0, allowance.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NICE, &none), 0);
    EXPECT_EQ(WorkerNiceAt(source, tpTimeCritical), 0);
    setrlimit(RLIMIT_NICE, &saved);
}

TEST_F(SinkTest, ReplacingTheInputOfARunningSinkRestartsItOnTheNewInput) {
    TCollectingSink sink;
    source.Endless = true;
    TMemorySource other(std::vector<uint8_t>(8192, 7));
    std::atomic<int> done{0};
    sink.OnDone = [&](TAuComponent*) { ++done; };
    sink.SetInput(&source);
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return sink.StepCalls > 2; }));
    sink.SetInput(&other);
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(sink.Collected(), std::vector<uint8_t>(8192, 7));
    EXPECT_EQ(source.FlushCalls, 1);
}

TEST_F(SinkTest, ASourceThatIsDestroyedIsForgottenByItsSink) {
    TCollectingSink sink;
    {
        TMemorySource shortLived;
        sink.SetInput(&shortLived);
    }
    EXPECT_EQ(sink.Input(), nullptr);
}

namespace {

// An event handler whose copy blocks while `hold` is set: the worker copies OnDone when it posts
// it, between leaving Running and setting RunEnded, so this holds a worker exactly there.
struct THeldHandler {
    std::atomic<bool>* hold;
    std::atomic<bool>* holding;
    THeldHandler(std::atomic<bool>* h, std::atomic<bool>* w) : hold(h), holding(w) {}
    THeldHandler(const THeldHandler& other) : hold(other.hold), holding(other.holding) {
        if (!hold->load()) return;
        *holding = true;
        while (hold->load())
            std::this_thread::sleep_for(1ms);
        *holding = false;
    }
    void operator()(TAuComponent*) const {}
};

} // namespace

TEST_F(SinkTest, ARunStartedWhileTheLastOneWindsUpWaitsForItSoStopSyncWaitsForTheNewRun) {
    TCollectingSink sink;
    source.Endless = true;
    sink.SetInput(&source);
    std::atomic<bool> hold{false}, holding{false};
    sink.OnDone = THeldHandler(&hold, &holding);
    sink.Run();
    std::this_thread::sleep_for(20ms);
    hold = true;
    sink.Stop(true);
    ASSERT_TRUE(PumpUntil([&] { return holding.load(); }, 2s));
    EXPECT_EQ(sink.Status(), osIdle); // Running is off, RunEnded not yet set
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        hold = false;
    });
    sink.Run();       // lands in the winding-up of the last run
    sink.Stop(false); // must wait for this run, not take the last run's RunEnded
    release.join();
    EXPECT_EQ(sink.Status(), osIdle);
    EXPECT_EQ(sink.StartCalls, 2);
    EXPECT_EQ(sink.EndCalls, 2);
    EXPECT_EQ(sink.RunNumber(), 2u);
}

TEST_F(SinkTest, EventsCarryTheirRunAndAnOnDoneDropsNoEventOfALaterRun) {
    // Another sink's delivery keeps the dispatcher busy while two runs of ours end.
    TCollectingSink other("Other");
    TMemorySource otherSource(std::vector<uint8_t>(4096));
    other.SetInput(&otherSource);
    std::atomic<int> otherDone{0};
    other.OnDone = [&](TAuComponent*) { ++otherDone; };

    TCollectingSink sink;
    sink.SetInput(&source);
    std::vector<std::pair<std::string, uint64_t>> seen;
    sink.OnDone = [&](TAuComponent*) { seen.emplace_back("done", EventHandler()->DeliveredRun()); };
    sink.OnThreadException = [&](TAuComponent*) {
        seen.emplace_back("error", EventHandler()->DeliveredRun());
    };
    other.Run();
    while (other.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms); // the dispatcher now waits for us to take other's OnDone
    sink.Run();                        // run 1 ends with its data
    while (sink.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    sink.StartError = "cannot open";
    sink.Run(); // run 2 fails at once
    while (sink.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 3; }, 3s));
    PumpFor(100ms);
    EXPECT_EQ(otherDone, 1);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"done", 1}, {"error", 2}, {"done", 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(EventHandler()->DeliveredRun(), 0u) << "outside a delivery";
}
