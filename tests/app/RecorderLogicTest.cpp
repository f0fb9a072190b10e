// What the main window decides without widgets: names, time texts, bit rates, pictures, peaks,
// the meter's hold and the keyboard table.
#include "RecorderLogic.h"
#include "AudioProcessor.h"
#include "EngineFixtures.h"
#include "NULLOut.h"
#include "ReadBlock.h"

#include <gtest/gtest.h>

TEST(RecorderLogicTest, RecordingNamesCarryTheStartingMoment) {
    const QDateTime start(QDate(2008, 8, 21), QTime(14, 3, 5));
    EXPECT_EQ(MakeRecordingFileName("/home/a/Enr/", start),
              "/home/a/Enr/enr2008-08-21-14-03-05.mp3");
    EXPECT_EQ(MakeRecordingFileName("", start), "");
}

TEST(RecorderLogicTest, ElapsedTimeComesInHalfSecondsFromTheProcessorsCount) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0.74, "00:00:00"}, Case{0.75, "00:00:01"}, Case{61.3, "00:01:01"},
                          Case{3725.0, "01:02:05"}}) {
        TMemorySource source;
        source.Endless = true;
        source.SetData(std::vector<uint8_t>(176400, 0));
        TAudioProcessor processor;
        processor.SetInput(&source);
        TNULLOut sink;
        sink.SetInput(&processor);
        processor.Init();
        auto bytes = static_cast<uint64_t>(std::llround(c.seconds * 176400));
        std::vector<uint8_t> block(65536);
        while (bytes > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(bytes, block.size()));
            bytes -= ReadOnce(&processor, block.data(), n);
        }
        EXPECT_EQ(RecordingTimeText(sink.ElapsedSeconds()), c.text) << c.seconds;
    }
}

TEST(RecorderLogicTest, QualityChoosesTheBitRate) {
    struct Case {
        int32_t quality;
        TMP3BitRate rate;
    };
    for (const Case& c :
         {Case{-3, mbr64}, Case{0, mbr64}, Case{1, mbr128}, Case{2, mbr192}, Case{7, mbr192}})
        EXPECT_EQ(QualityToBitRate(c.quality), c.rate) << c.quality;
}

TEST(RecorderLogicTest, StatesHaveTheirLabelsAndLitPictures) {
    EXPECT_EQ(StateLabel(rsIdle), "En attente");
    EXPECT_EQ(StateLabel(rsRecordPaused), "Enregistrement (Pause)");
    EXPECT_EQ(PicturesOf(rsIdle).Stop.Leave, 9);        // stop lit when idle
    EXPECT_EQ(PicturesOf(rsRecording).Record.Leave, 1); // record lit while recording
    EXPECT_EQ(PicturesOf(rsRecordPaused).Pause.Leave, 13);
    EXPECT_EQ(PicturesOf(rsPlaying).Play.Leave, 5);
    EXPECT_EQ(PicturesOf(rsRecordPaused).Play.Down, 4);
}

TEST(RecorderLogicTest, PeakIsTheLargestWrappedSumOfAFrame) {
    std::vector<uint8_t> frames;
    auto add = [&](int16_t left, int16_t right) {
        for (int16_t v : {left, right}) {
            frames.push_back(uint8_t(v & 0xFF));
            frames.push_back(uint8_t((v >> 8) & 0xFF));
        }
    };
    add(20000, 20000); // 40000 wraps to -25536
    EXPECT_EQ(FrameValue(frames.data()), -25536);
    add(100, -50);
    add(-30000, 1000);
    EXPECT_EQ(BlockPeak(frames.data(), uint32_t(frames.size()), FrameValue(frames.data())), -29000);
    EXPECT_EQ(BlockPeak(frames.data(), 3, 1234), 1234); // no whole frame
}

TEST(RecorderLogicTest, MeterJumpsUpAndFallsByAFifthPerTick) {
    TMeterHold meter;
    EXPECT_DOUBLE_EQ(meter.Tick(-25536), 25536 / 32768.0);
    EXPECT_DOUBLE_EQ(meter.Tick(0), 25536 / 32768.0 * 0.8);
    EXPECT_DOUBLE_EQ(meter.Tick(0), 25536 / 32768.0 * 0.64);
    EXPECT_DOUBLE_EQ(meter.Tick(32767), 32767 / 32768.0);
}

TEST(RecorderLogicTest, KeyboardTable) {
    struct Case {
        int key;
        bool keypad;
        TCommand command;
    };
    for (const Case& c : {Case{Qt::Key_Return, false, cmdPlay}, Case{Qt::Key_Enter, true, cmdPlay},
                          Case{Qt::Key_MediaTogglePlayPause, false, cmdPlay},
                          Case{Qt::Key_Escape, false, cmdStop}, Case{Qt::Key_Space, false, cmdStop},
                          Case{Qt::Key_0, false, cmdStop}, Case{Qt::Key_0, true, cmdStop},
                          Case{Qt::Key_P, false, cmdPause}, Case{Qt::Key_Period, true, cmdPause},
                          Case{Qt::Key_Period, false, cmdPause}, Case{Qt::Key_R, false, cmdRecord},
                          Case{Qt::Key_Plus, true, cmdRecord}, Case{Qt::Key_Plus, false, cmdRecord},
                          Case{Qt::Key_Down, false, cmdNone}, Case{Qt::Key_A, false, cmdNone}})
        EXPECT_EQ(CommandOfKey(c.key, c.keypad), c.command) << c.key;
}
