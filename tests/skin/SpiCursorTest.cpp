// The slider: the main window's recording-volume slider, clamping, dragging and its track.
#include "SpiCursor.h"
#include "SkinFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// SpiCursor1 of the main window: vertical 32 x 80, 0..100, track 2 x 55 in grey, knob 24 x 24.
struct RecordingVolume : testing::Test {
    // The order matters: setting the orientation swaps the size and clears both picture indices,
    // so the size and the indices come after it.
    void SetUp() override {
        // Fills the list up to index 24, since the slider takes its background from place 16 and
        // its knob from place 24; the other pictures only hold places.
        for (int i = 0; i < 25; ++i) {
            TPNGObject png = SolidPng(i == 24 ? 24 : 32, i == 24 ? 24 : 80, Qt::gray);
            list.Add(&png);
        }
        slider.SetPngListe(&list);
        slider.SetOrientation(orVertical);
        slider.resize(32, 80);
        slider.Gutter().SetThickness(2);
        slider.Gutter().SetLength(55);
        slider.Gutter().Colors.SetLightOn(0x808080);
        slider.Gutter().Colors.SetLightOff(0x808080);
        slider.SetMini(0);
        slider.SetMaxi(100);
        slider.Loaded();
        slider.SetIndexBkGrnd(16);
        slider.SetIndexKnob(24);
        // Hooked up last, so the changes made while setting up are not counted and the tests start
        // from 0.
        slider.OnChange = [this](TSpiCursor*) { ++changes; };
    }
    QWidget window;
    TSpiPngListe list;
    // Declared after the window and the list, so it is destroyed before both: the window must not
    // delete it as a child, and its list must outlive it.
    TSpiCursor slider{&window};
    int changes = 0;
};

} // namespace

TEST_F(RecordingVolume, KnobFollowsThePosition) {
    // The track is centred: (32 - 2) / 2 = 15 across, and (80 - 55) / 2 = 12.5 down, cut to 12.
    EXPECT_EQ(slider.Gutter().Left, 15);
    EXPECT_EQ(slider.Gutter().Top, 12);
    struct Case {
        long double position;
        int knobTop;
    };
    // The position runs upwards while pixels run downwards: 0 is at 55, the foot of the track, and
    // 100 at its top. Halfway is 27.5, cut to 27.
    for (const Case& c : {Case{0, 55}, Case{100, 0}, Case{50, 27}}) {
        slider.SetPosition(c.position);
        EXPECT_EQ(slider.Gutter().LevelPos(), c.knobTop);
        // KnobPos lies half a knob beyond LevelPos: at position 50 it is 27 + 12 = 39.
        EXPECT_EQ(slider.KnobPos() - 24 / 2, c.knobTop) << double(c.position);
    }
}

TEST_F(RecordingVolume, PositionIsClampedAndEveryWriteIsAnnounced) {
    slider.SetPosition(150);
    EXPECT_EQ(slider.Position(), 100);
    slider.SetPosition(-1);
    EXPECT_EQ(slider.Position(), 0);
    // Writes the value already there. It is announced all the same, which makes the third change.
    slider.SetPosition(0);
    EXPECT_EQ(changes, 3);
}

TEST_F(RecordingVolume, DraggingMovesWithThePointerInWholeStepsOrTenths) {
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    slider.SetPosition(50);
    QTest::mouseMove(&slider, {16, 40});
    QTest::mouseMove(&slider, {16, 50});
    EXPECT_EQ(slider.Position(), 50); // no button: nothing moves
    // Up by 11 pixels: (100 * screen y) div 55 drops by 20, whole steps.
    QTest::mousePress(&slider, Qt::LeftButton, {}, {16, 50});
    EXPECT_EQ(slider.Position(), 50) << "a press alone changes nothing";
    // 11 of the track's 55 pixels are a fifth of the range, so 50 rises by 20 to about 70.
    QTest::mouseMove(&slider, {16, 39});
    EXPECT_NEAR(double(slider.Position()), 70, 1);
    EXPECT_EQ(double(slider.Position()), std::round(double(slider.Position())));
    // Back at the height of the press the value is 50 again, so rounding does not pile up over a
    // drag.
    QTest::mouseMove(&slider, {16, 50});
    EXPECT_EQ(slider.Position(), 50);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, {16, 50});
    // The right button: a tenth per move, whichever the distance.
    QTest::mousePress(&slider, Qt::RightButton, {}, {16, 50});
    QTest::mouseMove(&slider, {16, 39});
    EXPECT_NEAR(double(slider.Position()), 50.1, 1e-9);
    QTest::mouseRelease(&slider, Qt::RightButton, {}, {16, 39});

    slider.SetStepType(stFloat);
    QTest::mousePress(&slider, Qt::LeftButton, {}, {16, 39});
    QTest::mouseMove(&slider, {16, 38});
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, {16, 38});
    // With stFloat the position keeps two decimals, so a hundred times it is a whole number, give
    // or take the error of binary fractions. One pixel is worth about 1.8, enough to pass 50.1.
    const double hundredths = double(slider.Position()) * 100;
    EXPECT_NEAR(hundredths, std::round(hundredths), 1e-6);
    EXPECT_GT(slider.Position(), 50.1L);
}

TEST_F(RecordingVolume, ADragEndsWhenThePointerLeavesTheSliderWithTheButtonStillHeld) {
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    slider.SetPosition(50);
    QTest::mouseMove(&slider, {16, 50});
    QTest::mousePress(&slider, Qt::LeftButton, {}, {16, 50});
    QTest::mouseMove(&slider, {16, 45});
    const long double dragged = slider.Position();
    EXPECT_GT(dragged, 50);
    // Off the slider and back, held all along: nothing moves any more.
    for (QPoint at : {QPoint(60, 45), QPoint(60, 20), QPoint(16, 20), QPoint(16, 10)}) {
        // The first two points lie outside the 32-pixel width and the last two inside it again,
        // where a drag that was still alive would move the knob.
        QTest::mouseMove(&slider, at);
        EXPECT_EQ(slider.Position(), dragged) << at.x() << "," << at.y();
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, {16, 10});
    // The next press drags again.
    QTest::mousePress(&slider, Qt::LeftButton, {}, {16, 10});
    // Ten pixels down from the new press lowers the value, so the earlier loss of the pointer has
    // no lasting effect.
    QTest::mouseMove(&slider, {16, 20});
    EXPECT_LT(slider.Position(), dragged);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, {16, 20});
}

TEST_F(RecordingVolume, ColourChangeRepaintsAndAnnouncesTwice) {
    slider.Gutter().Colors.SetLightOn(0x00FF00);
    // One colour write raises OnChange twice.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(QColor(slider.Gutter().OnImage().pixel(0, 0)), QColor(Qt::green));
}

TEST(SpiCursorTest, OrientationClearsPicturesAndSwapsTheSize) {
    QWidget window;
    TSpiPngListe list;
    TPNGObject png = SolidPng(4, 4, Qt::red);
    list.Add(&png);
    TSpiCursor slider(&window);
    slider.SetPngListe(&list);
    slider.SetIndexKnob(0);
    slider.SetIndexBkGrnd(0);
    EXPECT_EQ(slider.IndexKnob(), 0);
    // The list holds one picture, so index 1 is out of range and is stored as -1, not refused with
    // the old 0 kept.
    slider.SetIndexKnob(1);
    EXPECT_EQ(slider.IndexKnob(), -1);
    slider.SetIndexKnob(0);
    slider.SetOrientation(orVertical);
    EXPECT_EQ(slider.IndexKnob(), -1);
    EXPECT_EQ(slider.IndexBkGrnd(), -1);
    EXPECT_EQ(slider.size(), QSize(32, 200));
}

TEST(SpiCursorTest, TrackShrinksToTheSliderButNeverGrows) {
    QWidget window;
    TSpiCursor slider(&window);
    slider.Gutter().SetLength(0);
    // A length of 0 is raised to 1, the shortest track.
    EXPECT_EQ(slider.Gutter().Length(), 1);
    slider.Gutter().SetLength(180);
    window.show(); // hidden widgets hear of a resize only when shown
    slider.resize(100, 32);
    EXPECT_EQ(slider.Gutter().Length(), 100);
    // The 180 asked for is not remembered: once cut to 100, the track stays at 100 in a wider
    // slider.
    slider.resize(300, 32);
    EXPECT_EQ(slider.Gutter().Length(), 100);
}
