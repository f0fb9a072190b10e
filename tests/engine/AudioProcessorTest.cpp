// The pass-through processor and the null sink that keeps the monitoring chain running.
#include "AudioProcessor.h"
#include "EngineFixtures.h"
#include "NULLOut.h"
#include "ReadBlock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

// Chains an in-memory source, a pass-through processor and a sink that discards its data, then
// checks what each stage reports. Data is pulled: the sink or ReadBlock asks the processor for
// bytes, and the processor takes them from its OnGetData handler if one is set, otherwise from its
// input. Handlers answer by changing their reference arguments, and a byte count of zero ends the
// data. SetInput has to come first, and Init precedes direct reads, while RunToEnd and Run start
// the chain from the sink. The doubled DeliveredBytes count is expected behaviour here, and the
// sink's elapsed time depends on it.
TEST(AudioProcessorTest, WithoutHandlersPassesEverythingThroughButCountsTwice) {
    auto tone = SineTone(22050, 1, 1000, 0.25);
    TMemorySource source(tone, 22050, 1, 16);
    // Differs on purpose from the tone's 0.25 s, so the 7 read back below can only come from the
    // input and not from a calculation on the data.
    source.FTotalTime = 7;
    TAudioProcessor processor;
    processor.SetInput(&source);
    EXPECT_EQ(processor.InSampleRate(), 22050u);
    EXPECT_EQ(processor.InChannels(), 1u);
    EXPECT_EQ(processor.InBitsPerSample(), 16u);
    EXPECT_EQ(processor.TotalTime(), 7u);
    processor.Init();
    EXPECT_EQ(processor.Size(), static_cast<int64_t>(tone.size()));
    std::vector<uint8_t> out(tone.size());
    bool end = false;
    EXPECT_EQ(ReadBlock(&processor, out.data(), static_cast<uint32_t>(out.size()), end),
              tone.size());
    EXPECT_EQ(out, tone);
    EXPECT_EQ(processor.DeliveredBytes(), 2 * static_cast<int64_t>(tone.size()));
}

TEST(AudioProcessorTest, OneSecondOfCdAudioCounts352800BytesAndTwoElapsedSeconds) {
    TMemorySource source(SineTone(44100, 2, 440, 3.0));
    source.Endless = true;
    TAudioProcessor processor;
    processor.SetInput(&source);
    // A data handler that copies, like the recorder's.
    std::vector<uint8_t> block;
    // The block lives outside the handler because Buffer still points into it after the handler
    // returns.
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        block.resize(Bytes);
        bool end = false;
        Bytes = ReadBlock(&source, block.data(), Bytes, end);
        Buffer = block.data();
    };
    TNULLOut sink;
    sink.SetInput(&processor);
    processor.Init();
    std::vector<uint8_t> dest(176400);
    bool end = false;
    ASSERT_EQ(ReadBlock(&processor, dest.data(), 176400, end), 176400u);
    EXPECT_EQ(processor.DeliveredBytes(), 352800);
    // The sink is never run; it derives the time from the processor's count: 352800 / (44100 * 2 *
    // 2) = 2, although one second was read.
    EXPECT_EQ(sink.ElapsedSeconds(), 2);
}

TEST(AudioProcessorTest, HandlerReturningNothingEndsTheRunAndIsNotCalledAgain) {
    TMemorySource source;
    TAudioProcessor processor;
    processor.SetInput(&source);
    std::atomic<int> calls{0};
    std::vector<uint8_t> block(16384, 1);
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        // Calls 1 to 3 leave Bytes as requested, which the 16384-byte block covers; call 4 answers
        // zero and ends the run.
        if (++calls > 3) Bytes = 0;
        Buffer = block.data();
    };
    TNULLOut sink;
    sink.SetInput(&processor);
    ASSERT_TRUE(RunToEnd(sink));
    EXPECT_EQ(calls, 4);
    // A direct read after the end must give zero bytes without reaching the handler, so the count
    // stays at 4.
    void* buffer = nullptr;
    uint32_t bytes = 100;
    processor.GetData(buffer, bytes);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(calls, 4);
}

TEST(AudioProcessorTest, InitHandlerReplacesOpeningTheInputAndTheSizeQuestion) {
    TMemorySource source(std::vector<uint8_t>(100));
    TAudioProcessor processor;
    processor.SetInput(&source);
    bool sizeAsked = false;
    processor.OnGetSize = [&](TAuComponent*, int64_t& Param) {
        sizeAsked = true;
        Param = 42;
    };
    // The -1 differs from both the handler's 42 and the source's 100 bytes, which shows whose
    // answer Size() holds.
    processor.OnInit = [](TAuComponent*, int64_t& TotalSize) { TotalSize = -1; };
    processor.Init();
    EXPECT_EQ(source.InitCalls, 0);
    EXPECT_FALSE(sizeAsked);
    EXPECT_EQ(processor.Size(), -1);
    EXPECT_TRUE(processor.Active());

    // With OnInit cleared, Init opens the input and asks OnGetSize, whose 42 wins over the 100
    // bytes the source holds.
    processor.OnInit = nullptr;
    processor.Init();
    EXPECT_EQ(source.InitCalls, 1);
    EXPECT_EQ(processor.Size(), 42);
}

TEST(AudioProcessorTest, ParameterHandlersAnswerTheFormatReads) {
    TMemorySource source;
    TAudioProcessor processor;
    processor.SetInput(&source);
    processor.OnGetSampleRate = [](TAuComponent*, uint32_t& p) { p = 8000; };
    processor.OnGetChannels = [](TAuComponent*, uint32_t& p) { p = 1; };
    processor.OnGetBitsPerSample = [](TAuComponent*, uint32_t& p) { p = 8; };
    processor.OnGetTotalTime = [](TAuComponent*, uint32_t& p) { p = 99; };
    EXPECT_EQ(processor.InSampleRate(), 8000u);
    EXPECT_EQ(processor.InChannels(), 1u);
    EXPECT_EQ(processor.InBitsPerSample(), 8u);
    EXPECT_EQ(processor.TotalTime(), 99u);
}

TEST(AudioProcessorTest, EveryOperationNeedsAnInput) {
    TAudioProcessor processor;
    const std::string expected = "Input is not assigned.";
    auto expectRaises = [&](const std::function<void()>& operation) {
        try {
            operation();
            // Not fatal, so the remaining operations are still checked after one fails to raise.
            ADD_FAILURE() << "no error raised";
        } catch (const EAuException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    };
    expectRaises([&] {
        void* buffer = nullptr;
        uint32_t bytes = 10;
        processor.GetData(buffer, bytes);
    });
    expectRaises([&] { processor.InSampleRate(); });
    expectRaises([&] { processor.InChannels(); });
    expectRaises([&] { processor.InBitsPerSample(); });
    expectRaises([&] { processor.TotalTime(); });
    expectRaises([&] { processor.Init(); });
    expectRaises([&] { processor.Flush(); });
    // Exhausted is the exception: without an input it answers true and does not raise.
    EXPECT_TRUE(processor.Exhausted());
}

TEST(AudioProcessorTest, BoundedInputIsDeliveredWholeDespiteTheDoubleCount) {
    auto data = std::vector<uint8_t>(10000, 5);
    TMemorySource source(data);
    TAudioProcessor processor;
    processor.SetInput(&source);
    processor.Init();
    // Twice the data's size, so the read must run into the end. Stopping once the doubled count
    // reached 10000 would deliver only 5000 bytes.
    std::vector<uint8_t> out(20000);
    bool end = false;
    EXPECT_EQ(ReadBlock(&processor, out.data(), 20000, end), 10000u);
    EXPECT_TRUE(end);
}

TEST(NULLOutTest, PullsBlocksOf16384BytesAndTakesShortBlocksAsSuccess) {
    TMemorySource source(std::vector<uint8_t>(16384 * 3 + 100));
    TAudioProcessor processor;
    processor.SetInput(&source);
    std::vector<uint32_t> asked;
    std::vector<uint8_t> block(16384);
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        asked.push_back(Bytes);
        // Nine pieces of 5000 make 45000, the tenth brings the last 4252, and the eleventh request
        // gets zero. The sink must keep asking for 16384 after short answers.
        Bytes = ReadOnce(&source, block.data(), std::min<uint32_t>(Bytes, 5000));
        Buffer = block.data();
    };
    TNULLOut sink;
    sink.SetInput(&processor);
    ASSERT_TRUE(RunToEnd(sink));
    // 49252 bytes in pieces of 5000: ten pieces, then the end.
    ASSERT_EQ(asked.size(), 11u);
    for (uint32_t a : asked)
        EXPECT_EQ(a, 16384u);
    EXPECT_EQ(source.DeliveredBytes(), 16384 * 3 + 100);
}

TEST(NULLOutTest, RunsUntilStoppedAndAgain) {
    TMemorySource source(SineTone(44100, 2, 440, 0.1));
    source.Endless = true;
    source.DelayMs = 1;
    TAudioProcessor processor;
    processor.SetInput(&source);
    TNULLOut sink;
    sink.SetInput(&processor);
    for (int run = 1; run <= 3; ++run) {
        sink.Run();
        // GetDataCalls adds up over the runs, so the threshold grows with them: more than 5, 10,
        // then 15.
        ASSERT_TRUE(PumpUntil([&] { return source.GetDataCalls > 5 * run; }));
        sink.Stop(false);
        // Checked straight after Stop, so the one flush per run must be finished by the time Stop
        // returns.
        EXPECT_EQ(source.FlushCalls, run);
        EXPECT_FALSE(processor.Active());
    }
}
