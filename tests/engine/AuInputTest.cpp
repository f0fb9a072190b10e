// Sources and converters: Init's error wrapping, the converter's counting, trimming and end of
// data, the Input setter, and the read helpers.
#include "AudioProcessor.h"
#include "EngineFixtures.h"
#include "ReadBlock.h"

#include <gtest/gtest.h>

namespace {

// The plainest converter: everything passes through to its input.
class TPassThrough : public TAuConverter {
protected:
    // The input is opened before its Size is read, as it may know its size only then. Zeroing the
    // delivered count lets a converter that ran to its end deliver again.
    void DoInit() override {
        Input()->Init();
        SetSize(Input()->Size());
        SetDeliveredBytes(0);
        SetActive(true);
    }
    void DoFlush() override {
        Input()->Flush();
        SetActive(false);
    }
    // Bytes carries the request in and the delivered count out. Counting and trimming are left to
    // the base class, which is what the tests below examine.
    void DoGetData(void*& Buffer, uint32_t& Bytes) override { Input()->GetData(Buffer, Bytes); }
};

// Gives 3, 10, 17 and so on, modulo 256. As 7 is odd, no value repeats within 256 bytes, so a
// skipped or doubled byte shows up.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

} // namespace

// A failed Init must not block a later one: with the error cleared, the same source opens and is
// no longer exhausted.
TEST(SourceTest, FailedInitRaisesTheSameTextAndLeavesTheSourceExhausted) {
    TMemorySource source;
    source.InitError = "no such device";
    try {
        source.Init();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "no such device");
    }
    EXPECT_TRUE(source.Exhausted());
    source.InitError.clear();
    source.Init();
    EXPECT_FALSE(source.Exhausted());
}

TEST(ReadBlockTest, StopsAtTheCountOrAtTheEnd) {
    struct Case {
        size_t available;
        uint32_t piece;
        uint32_t count;
        uint32_t expected;
        bool endReached;
    };
    // Reading exactly what is there (1000 of 1000) does not report the end; asking for more than
    // there is (100 of 50) does. A count of 0 reports the end without calling the source.
    for (const Case& c : {Case{0, 0, 100, 0, true}, Case{1000, 7, 100, 100, false},
                          Case{1000, 0, 1000, 1000, false}, Case{50, 7, 100, 50, true},
                          Case{1000, 0, 0, 0, true}}) {
        TMemorySource source(Counting(c.available));
        source.MaxPiece = c.piece;
        source.Init();
        std::vector<uint8_t> dest(c.count + 1, 0xEE);
        // Starts as the opposite of the expected value, so a ReadBlock that never sets it fails.
        bool end = !c.endReached;
        EXPECT_EQ(ReadBlock(&source, dest.data(), c.count, end), c.expected);
        EXPECT_EQ(end, c.endReached);
        const auto expected = Counting(c.available);
        EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.expected, expected.begin()));
        EXPECT_EQ(dest[c.expected], 0xEE); // nothing written past what was read
        if (c.count == 0) {
            EXPECT_EQ(source.GetDataCalls, 0);
        }
    }
}

// With 1000 bytes, reads of 600 give 600, then 400, then 0. Only the empty read marks the end, and
// after it the source is not asked again.
TEST(ConverterTest, CountsBytesAndReturnsNothingOnceExhaustedUntilTheNextInit) {
    TMemorySource source(Counting(1000));
    TPassThrough converter;
    converter.SetInput(&source);
    converter.Init();
    std::vector<uint8_t> dest(600);
    EXPECT_EQ(ReadOnce(&converter, dest.data(), 600), 600u);
    EXPECT_EQ(converter.DeliveredBytes(), 600);
    EXPECT_EQ(ReadOnce(&converter, dest.data(), 600), 400u);
    EXPECT_FALSE(converter.Exhausted()); // exactly at its Size, not past it
    EXPECT_EQ(ReadOnce(&converter, dest.data(), 600), 0u);
    EXPECT_TRUE(converter.Exhausted());
    const int callsAtEnd = source.GetDataCalls;
    EXPECT_EQ(ReadOnce(&converter, dest.data(), 600), 0u);
    EXPECT_EQ(source.GetDataCalls, callsAtEnd);
    converter.Flush();
    converter.Init();
    EXPECT_FALSE(converter.Exhausted());
    EXPECT_EQ(ReadOnce(&converter, dest.data(), 600), 600u);
}

// The converter takes its Size, 1000, at Init, so the source's data must grow after that. The read
// of 1200 passes the Size by 200, and the caller gets 1000.
TEST(ConverterTest, TrimsTheBlockThatPassesTheSize) {
    TMemorySource source(Counting(1000));
    TPassThrough converter;
    converter.SetInput(&source);
    converter.Init();
    // The source claims more than it says it will deliver: the converter holds it to its Size.
    source.SetData(Counting(1500));
    std::vector<uint8_t> dest(1500);
    EXPECT_EQ(ReadOnce(&converter, dest.data(), 1200), 1000u);
    EXPECT_TRUE(converter.Exhausted());
    EXPECT_EQ(converter.DeliveredBytes(), 1200); // keeps the unreduced sum
}

TEST(ConverterTest, FormatReadsAreZeroWithoutInput) {
    TPassThrough converter;
    EXPECT_EQ(converter.InSampleRate(), 0u);
    EXPECT_EQ(converter.InChannels(), 0u);
    EXPECT_EQ(converter.InBitsPerSample(), 0u);
    // No Init is called here: the format is read from the input as soon as it is set.
    TMemorySource source({}, 22050, 1, 8);
    converter.SetInput(&source);
    EXPECT_EQ(converter.InSampleRate(), 22050u);
    EXPECT_EQ(converter.InChannels(), 1u);
    EXPECT_EQ(converter.InBitsPerSample(), 8u);
}

TEST(ConverterTest, InputSetterSwapsOpenInputsAndIgnoresItself) {
    TMemorySource first(Counting(10)), second(Counting(10));
    TPassThrough converter;
    // A converter that was its own input would call its own Init without end.
    converter.SetInput(&converter);
    EXPECT_EQ(converter.Input(), nullptr);
    converter.SetInput(&first);
    EXPECT_EQ(first.InitCalls, 0); // closed converter: nothing opened
    converter.Init();
    // On an open converter, the setter itself closes the old input and opens the new one.
    converter.SetInput(&second);
    EXPECT_EQ(first.FlushCalls, 1);
    EXPECT_EQ(second.InitCalls, 1);
    EXPECT_EQ(converter.Input(), &second);
}

// Without this the converter would keep a dangling pointer, since the source goes out of scope
// first.
TEST(ConverterTest, ForgetsAnInputThatIsDestroyed) {
    TPassThrough converter;
    {
        TMemorySource source;
        converter.SetInput(&source);
    }
    EXPECT_EQ(converter.Input(), nullptr);
}

// Both calls reach the input once each although the converter was never opened.
TEST(ConverterTest, PauseAndResumeReachTheInput) {
    TMemorySource source;
    TPassThrough converter;
    converter.Pause(); // without input: nothing happens
    converter.SetInput(&source);
    converter.Pause();
    converter.Resume();
    EXPECT_EQ(source.PauseCalls, 1);
    EXPECT_EQ(source.ResumeCalls, 1);
}
