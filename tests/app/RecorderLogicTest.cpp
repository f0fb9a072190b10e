// What the main window decides without widgets: names, time texts, bit rates, pictures, peaks,
// the meter's hold and the keyboard table.
#include "RecorderLogic.h"
#include "AudioProcessor.h"
#include "EngineFixtures.h"
#include "NULLOut.h"
#include "ReadBlock.h"

#include <gtest/gtest.h>

// The folder is joined as given, so it carries its own trailing slash, and each part of the date
// and time is padded with zeros: 14:03:05 becomes 14-03-05.
TEST(RecorderLogicTest, RecordingNamesCarryTheStartingMoment) {
    const QDateTime start(QDate(2008, 8, 21), QTime(14, 3, 5));
    EXPECT_EQ(MakeRecordingFileName("/home/a/Enr/", start),
              "/home/a/Enr/enr2008-08-21-14-03-05.mp3");
    // With no folder the result is empty, not a bare file name that would land in the current
    // directory.
    EXPECT_EQ(MakeRecordingFileName("", start), "");
}

TEST(RecorderLogicTest, ElapsedTimeComesInHalfSecondsFromTheProcessorsCount) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The expected texts fit rounding to the nearest half second, then dropping the half: 0.74
    // gives 0.5 and shows 0, 0.75 gives 1.0 and shows 1, 61.3 gives 61.5 and shows 61.
    for (const Case& c : {Case{0.74, "00:00:00"}, Case{0.75, "00:00:01"}, Case{61.3, "00:01:01"},
                          Case{3725.0, "01:02:05"}}) {
        TMemorySource source;
        // The data holds one second of silence (44100 frames of 4 bytes), yet the longest case
        // reads 3725 seconds, so the source has to go on past its end.
        source.Endless = true;
        source.SetData(std::vector<uint8_t>(176400, 0));
        TAudioProcessor processor;
        processor.SetInput(&source);
        // The sink is not run here: the test pulls the audio through the processor itself, and the
        // sink's elapsed time follows from what the processor has delivered.
        TNULLOut sink;
        sink.SetInput(&processor);
        processor.Init();
        // Rounded, not truncated: a product that falls just under a whole number would otherwise
        // lose a byte and split the last frame.
        auto bytes = static_cast<uint64_t>(std::llround(c.seconds * 176400));
        std::vector<uint8_t> block(65536);
        while (bytes > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(bytes, block.size()));
            // The count drops by what was really read, so a short read just costs another turn.
            // For 0.75 s, 132300 bytes go as two full blocks and a last one of 1228.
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
    // Values outside 0 to 2 take the nearest end: -3 acts as 0 and 7 as 2.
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
    // Appends one stereo frame as 16-bit little-endian samples, left first; -50 is stored as CE
    // FF.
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
    // The sums are -25536, 50 and -29000. The largest is chosen by magnitude and keeps its sign;
    // the last argument is the value the search starts from.
    EXPECT_EQ(BlockPeak(frames.data(), uint32_t(frames.size()), FrameValue(frames.data())), -29000);
    // Three bytes are less than a 4-byte frame, so the starting value comes back unchanged.
    EXPECT_EQ(BlockPeak(frames.data(), 3, 1234), 1234); // no whole frame
}

TEST(RecorderLogicTest, MeterJumpsUpAndFallsByAFifthPerTick) {
    // One meter serves all four ticks because each result depends on the level before it: about
    // 0.779, then 0.623 and 0.499 in silence, then straight up to nearly 1. The sign of the peak
    // is dropped.
    TMeterHold meter;
    EXPECT_DOUBLE_EQ(meter.Tick(-25536), 25536 / 32768.0);
    EXPECT_DOUBLE_EQ(meter.Tick(0), 25536 / 32768.0 * 0.8);
    EXPECT_DOUBLE_EQ(meter.Tick(0), 25536 / 32768.0 * 0.64);
    EXPECT_DOUBLE_EQ(meter.Tick(32767), 32767 / 32768.0);
}

// Keys as two layouts deliver them: Qt's key follows the printed character and Shift, the scan
// code (xkb keycode) names the physical key.
TEST(RecorderLogicTest, KeysActByPlaceForDigitPlusAndPeriodAndByLayoutForLetters) {
    struct Case {
        const char* layout;
        const char* key;
        // In order: Qt's key, whether it is on the keypad, and the scan code, where 0 means none
        // was given.
        TKeyStroke stroke;
        TCommand command;
    };
    // Pairs of rows show which field decides. ParenRight stops at scan code 19 but does nothing at
    // 20, and Period does nothing at 59, so on the main block the place wins. On the keypad Qt's
    // key wins: code 90 stops as 0 but not as Insert.
    const Case cases[] = {
        // US QWERTY
        {"us", "Enter", {Qt::Key_Return, false, 36}, cmdPlay},
        {"us", "media play/pause", {Qt::Key_MediaTogglePlayPause, false, 172}, cmdPlay},
        {"us", "Escape", {Qt::Key_Escape, false, 9}, cmdStop},
        {"us", "space", {Qt::Key_Space, false, 65}, cmdStop},
        {"us", "0", {Qt::Key_0, false, 19}, cmdStop},
        {"us", "shift 0", {Qt::Key_ParenRight, false, 19}, cmdStop},
        {"us", "=", {Qt::Key_Equal, false, 21}, cmdRecord},
        {"us", "shift =", {Qt::Key_Plus, false, 21}, cmdRecord},
        {"us", ".", {Qt::Key_Period, false, 60}, cmdPause},
        {"us", "shift .", {Qt::Key_Greater, false, 60}, cmdPause},
        {"us", "p", {Qt::Key_P, false, 33}, cmdPause},
        {"us", "r", {Qt::Key_R, false, 27}, cmdRecord},
        {"us", "-", {Qt::Key_Minus, false, 20}, cmdNone},
        {"us", "9", {Qt::Key_9, false, 18}, cmdNone},
        {"us", "a", {Qt::Key_A, false, 38}, cmdNone},
        {"us", "down", {Qt::Key_Down, false, 116}, cmdNone},
        {"us", "keypad 0", {Qt::Key_0, true, 90}, cmdStop},
        {"us", "keypad 0 without num lock", {Qt::Key_Insert, true, 90}, cmdNone},
        {"us", "keypad .", {Qt::Key_Period, true, 91}, cmdPause},
        {"us", "keypad +", {Qt::Key_Plus, true, 86}, cmdRecord},
        {"us", "keypad Enter", {Qt::Key_Enter, true, 104}, cmdPlay},
        {"us", "keypad 5", {Qt::Key_5, true, 84}, cmdNone},
        // French AZERTY: à/0, =/+ and :// sit where the US 0, = and . are.
        {"fr", "à", {Qt::Key_Agrave, false, 19}, cmdStop},
        {"fr", "shift à (0)", {Qt::Key_0, false, 19}, cmdStop},
        {"fr", "=", {Qt::Key_Equal, false, 21}, cmdRecord},
        {"fr", "shift = (+)", {Qt::Key_Plus, false, 21}, cmdRecord},
        {"fr", ":", {Qt::Key_Colon, false, 60}, cmdPause},
        {"fr", "shift : (/)", {Qt::Key_Slash, false, 60}, cmdPause},
        {"fr", "shift ; (.)", {Qt::Key_Period, false, 59}, cmdNone},
        {"fr", ")", {Qt::Key_ParenRight, false, 20}, cmdNone},
        {"fr", "p", {Qt::Key_P, false, 33}, cmdPause},
        {"fr", "r", {Qt::Key_R, false, 27}, cmdRecord},
        {"fr", "a (the US q)", {Qt::Key_A, false, 24}, cmdNone},
        {"fr", "keypad , (decimal)", {Qt::Key_Comma, true, 91}, cmdPause},
        {"fr", "keypad .", {Qt::Key_Period, true, 91}, cmdPause},
        // A platform that gives no scan code: the US characters.
        {"none", "0", {Qt::Key_0, false, 0}, cmdStop},
        {"none", ".", {Qt::Key_Period, false, 0}, cmdPause},
        {"none", "=", {Qt::Key_Equal, false, 0}, cmdRecord},
        {"none", "+", {Qt::Key_Plus, false, 0}, cmdRecord},
        {"none", "à", {Qt::Key_Agrave, false, 0}, cmdNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandOfKey(c.stroke), c.command) << c.layout << " key " << c.key;
}
