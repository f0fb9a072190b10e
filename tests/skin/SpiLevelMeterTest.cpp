// The level meter: decibel positions, the overload latch, orientation and the pre-drawn bars.
#include "SpiLevelMeter.h"
#include "SkinFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SpiLevelMeterTest, DefaultsPutTheLevelAt132Of192) {
    TSpiVuMeter meter;
    EXPECT_EQ(meter.size(), QSize(10, 192));
    EXPECT_EQ(meter.LevelPos(), 132);
    EXPECT_EQ(meter.LevelStyle(), lsDash);
}

TEST(SpiLevelMeterTest, MainWindowMeterZonesLevelsAndOneOverload) {
    TSpiVuMeter meter;
    int overloads = 0;
    meter.OnOverload = [&](TSpiVuMeter*) { ++overloads; };
    MakeMainWindowMeter(meter);
    // Positions count down from the top, 48 pixels for the 38 dB from 3 to -35. Warning at -6 is 9
    // dB down: 9 * 48 / 38 = 11.4, cut to 11. Over at -1 is 4 dB down: 5.05, cut to 5.
    EXPECT_EQ(meter.WarningPos(), 11);
    EXPECT_EQ(meter.OverPos(), 5);
    meter.SetLevel(1.0f);
    EXPECT_FLOAT_EQ(meter.DBValue(), 0.0f);
    // Full level is 0 dB, 3 dB below the top: 3 * 48 / 38 = 3.8, cut to 3.
    EXPECT_EQ(meter.LevelPos(), 3);
    EXPECT_EQ(overloads, 1);
    struct Case {
        float level, db;
        int pos;
    };
    // Level 0.01 is -40 dB and is raised to the -35 minimum. Zero, negative and NaN levels have no
    // usable logarithm and end there too. Level 5 is about 14 dB and is cut to 3.
    for (const Case& c :
         {Case{0.0f, -35, 48}, Case{0.01f, -35, 48}, Case{-1.0f, -35, 48},
          Case{std::numeric_limits<float>::quiet_NaN(), -35, 48}, Case{5.0f, 3, 0}}) {
        meter.SetLevel(c.level);
        EXPECT_FLOAT_EQ(meter.DBValue(), c.db) << c.level;
        EXPECT_EQ(meter.LevelPos(), c.pos) << c.level;
    }
    meter.SetLevel(1.0f); // over again after going down: no second overload
    EXPECT_EQ(overloads, 1);
    // Unlike SetLevel, this does not clamp: 63 dB below the top gives 63 * 48 / 38 = 79.6, cut to
    // 79, beyond the 48-pixel bar.
    meter.SetDBValue(-60);
    EXPECT_EQ(meter.LevelPos(), 79);
}

TEST(SpiLevelMeterTest, MiniAndMaxiKeepTheirOrder) {
    TSpiVuMeter meter;
    MakeMainWindowMeter(meter);
    // A minimum equal to the maximum is refused and the old one stays; the same holds the other
    // way round.
    meter.SetMini(3);
    EXPECT_EQ(meter.Mini(), -35);
    meter.SetMaxi(-35);
    EXPECT_EQ(meter.Maxi(), 3);
}

TEST(SpiLevelMeterTest, OrientationSwapsTheSizeAndLoadingKeepsTheStoredOne) {
    TSpiVuMeter meter;
    meter.resize(200, 10);              // stored size of a horizontal meter...
    meter.SetOrientation(orHorizontal); // ...whose stored orientation swaps it while loading
    meter.Loaded();
    EXPECT_EQ(meter.size(), QSize(200, 10));
    meter.SetOrientation(orVertical);
    EXPECT_EQ(meter.size(), QSize(10, 200));
}

TEST(SpiLevelMeterTest, DashedBarsHaveALineEveryOtherRowAndColourChangesWaitForARebuild) {
    TSpiVuMeter meter;
    MakeMainWindowMeter(meter);
    meter.SetLevelStyle(lsDash);
    int blackRows = 0;
    for (int y = 0; y < 48; ++y)
        blackRows += QColor(meter.OffImage().pixel(1, y)) == Qt::black;
    EXPECT_EQ(blackRows, 24); // y = 0 to 46 inside the image; the line at 48 falls outside
    meter.SetLevelStyle(lsPlain);
    EXPECT_EQ(QColor(meter.OnImage().pixel(1, 2)), QColor(Qt::red)); // over zone, lit
    EXPECT_EQ(QColor(meter.OnImage().pixel(1, 40)), QColor(153, 151, 142));
    // 0xB7CAC7 read as blue-green-red: red 0xC7 is 199, green 0xCA is 202, blue 0xB7 is 183. Row
    // 40 lies below the warning position 11, in the normal zone.
    EXPECT_EQ(QColor(meter.OffImage().pixel(1, 40)), QColor(199, 202, 183));
    // A plain field write, which redraws nothing: the lit bar stays red until a resize rebuilds
    // it.
    meter.ColorOver.LightOn = 0x00FF00;
    EXPECT_EQ(QColor(meter.OnImage().pixel(1, 2)), QColor(Qt::red));
    meter.show(); // a hidden widget hears of a resize only when it is shown
    meter.resize(5, 48);
    EXPECT_EQ(QColor(meter.OnImage().pixel(1, 2)), QColor(Qt::green));
}

TEST(SpiLevelMeterTest, CustomStyleLeavesTheImagesToTheOwner) {
    TSpiVuMeter meter;
    // QImage shares its pixels until one side writes, so this copy would keep the old picture if
    // the meter redrew its own.
    const QImage before = meter.OnImage();
    meter.SetLevelStyle(lsCustom);
    meter.ColorNormal.LightOn = 0x123456;
    meter.SetDBWarning(-10);
    EXPECT_EQ(meter.OnImage(), before);
    int paints = 0;
    meter.OnPaint = [&](TSpiVuMeter*) { ++paints; };
    // Renders the widget without showing it, which calls the owner's OnPaint once.
    meter.grab();
    EXPECT_EQ(paints, 1);
}
