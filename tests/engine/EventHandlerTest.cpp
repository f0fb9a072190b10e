// The dispatcher, the main-thread queue and the named events under the conditions that can
// deadlock or deliver to a sink that is gone.
#include "EventHandler.h"
#include "EngineFixtures.h"
#include "MainThreadCall.h"
#include "NamedEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Waits until the dispatcher has handed a delivery to the main thread and is blocked on it.
class DeliveryWatch {
public:
    DeliveryWatch() {
        // The hook runs outside this object's control and may be called from another thread, hence
        // the atomic counter.
        SetMainThreadWakeHook([this] { ++FQueued; });
    }
    // The hook captures this, so it has to be removed before FQueued goes away.
    ~DeliveryWatch() { SetMainThreadWakeHook({}); }
    // The count is cumulative since construction, not since the previous call. The wait only
    // sleeps and never pumps, so a queued delivery stays pending when this returns. After 5
    // seconds it gives up with false instead of hanging the test.
    bool WaitForDelivery(int count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (FQueued < count)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    }

private:
    std::atomic<int> FQueued{0};
};

} // namespace

TEST(MainThreadCallTest, RunsOnTheMainThreadAndBlocksTheCallerUntilServiced) {
    std::atomic<bool> ran{false}, onMain{false}, returned{false};
    std::thread worker([&] {
        MainThreadCall([&] {
            onMain = IsMainThread();
            ran = true;
        });
        returned = true;
    });
    // The main thread sleeps without servicing its queue, so the call must still be pending
    // afterwards; only PumpUntil below lets it run.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(returned);
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(ServiceMainThreadCalls()); // nothing left
}

TEST(MainThreadCallTest, AFailingCallDoesNotReachTheWorker) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // The exception is thrown on the main thread. If it were passed back to the worker, it
        // would leave the thread function and terminate the process, and returned would stay
        // false.
        MainThreadCall([] { throw EAuException("handler failed"); });
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
}

TEST(MainThreadCallTest, IsInlineOnTheMainThreadAndRefusedElsewhere) {
    bool ran = false;
    MainThreadCall([&] { ran = true; });
    EXPECT_TRUE(ran);
    // Starts as true so that the false expected below can only come from the call made off the
    // main thread.
    bool serviced = true;
    std::thread([&] { serviced = ServiceMainThreadCalls(); }).join();
    EXPECT_FALSE(serviced);
}

TEST(NamedEventTest, SameNameIsOneAutoResetEvent) {
    auto a = TNamedEvent::Open("test_event");
    auto b = TNamedEvent::Open("test_event");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, TNamedEvent::Open("another_event"));
    a->Set();
    EXPECT_TRUE(b->WaitFor(0ms));
    EXPECT_FALSE(a->WaitFor(10ms)); // consumed by the first wait
    a->Set();
    a->Reset();
    EXPECT_FALSE(a->WaitFor(0ms));
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        b->Set();
    });
    EXPECT_TRUE(a->WaitFor(2s));
    setter.join();
}

TEST(EventHandlerTest, ExistsWhileAnySinkDoes) {
    // This holds only if no sink from an earlier test is still alive.
    EXPECT_EQ(EventHandler(), nullptr);
    {
        TCollectingSink first;
        TEventHandler* dispatcher = EventHandler();
        ASSERT_NE(dispatcher, nullptr);
        {
            TCollectingSink second;
            EXPECT_EQ(EventHandler(), dispatcher);
        }
        EXPECT_EQ(EventHandler(), dispatcher);
    }
    EXPECT_EQ(EventHandler(), nullptr);
}

TEST(EventHandlerTest, OnDoneHandlerMayRunTheSameSinkAgain) {
    TMemorySource source(std::vector<uint8_t>(8192, 1));
    TCollectingSink sink;
    sink.SetInput(&source);
    int done = 0;
    // The handler starts a new run from inside the delivery that reports the previous one. Only
    // the first call does so, which makes done stop at 2.
    sink.OnDone = [&](TAuComponent*) {
        if (++done == 1) sink.Run();
    };
    sink.Run();
    ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
    EXPECT_EQ(sink.StartCalls, 2);
    // Two runs over 8192 bytes leave 8192 and not 16384, so the first run's data is not kept.
    EXPECT_EQ(sink.Collected().size(), 8192u);
}

TEST(EventHandlerTest, DestroyingTheLastSinkWhileItsOnDoneIsBeingDeliveredEndsCleanly) {
    TMemorySource source(std::vector<uint8_t>(4096));
    std::atomic<int> done{0};
    DeliveryWatch watch;
    {
        auto sink = std::make_unique<TCollectingSink>();
        sink->OnDone = [&](TAuComponent*) { ++done; };
        sink->SetInput(&source);
        sink->Run();
        // Nothing is pumped between this wait and the end of the scope, so the OnDone call is
        // queued but not yet made when the sink is destroyed.
        ASSERT_TRUE(watch.WaitForDelivery());
    } // the dispatcher is blocked on the main thread here
    EXPECT_EQ(EventHandler(), nullptr);
    EXPECT_EQ(done, 0); // nothing reaches a sink that is gone
}

TEST(EventHandlerTest, DestroyingSinksWhileStopSyncServicesAnotherSinksDeliveryEndsCleanly) {
    TMemorySource shortSource(std::vector<uint8_t>(4096));
    TMemorySource endless(std::vector<uint8_t>(4096));
    endless.Endless = true;
    endless.DelayMs = 50; // the stop has to wait for a step
    std::atomic<int> shortDone{0};
    DeliveryWatch watch;
    {
        TCollectingSink finished("Finished");
        finished.OnDone = [&](TAuComponent*) { ++shortDone; };
        finished.SetInput(&shortSource);
        // Held by pointer so that it can be destroyed while the finished sink still lives and has
        // a delivery waiting.
        auto running = std::make_unique<TCollectingSink>("Running");
        running->SetInput(&endless);
        running->Run();
        finished.Run();
        ASSERT_TRUE(watch.WaitForDelivery());
        running.reset(); // its Stop(false) services the other sink's delivery
        EXPECT_EQ(shortDone, 1);
    }
    EXPECT_EQ(EventHandler(), nullptr);
}

TEST(EventHandlerTest, ProgressAndErrorRecordsOfAMutedSinkAreDropped) {
    TCollectingSink sink;
    TEventHandler* dispatcher = EventHandler();
    int delivered = 0;
    TNotifyEvent count = [&](TAuComponent*) { ++delivered; };
    DeliveryWatch watch;
    dispatcher->MuteSink(&sink);
    // Joining the thread before UnmuteSinks guarantees that both records are posted while the sink
    // is muted.
    std::thread([&] {
        dispatcher->PostProgress(&sink, count);
        dispatcher->PostError(&sink, count);
    }).join();
    dispatcher->UnmuteSinks();
    std::thread([&] { dispatcher->PostError(&sink, count); }).join();
    ASSERT_TRUE(watch.WaitForDelivery());
    // Pumps well past the one expected delivery, so that a muted record that was merely delayed
    // would show up in the count.
    PumpFor(150ms);
    EXPECT_EQ(delivered, 1);
}
