// The PNG button under the mouse as the desktop delivers it: pictures per state, clicks, leaving
// while held, double clicks, presses passed beneath, and its caption.
#include "SpiPngButton.h"
#include "SkinFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A window that counts the mouse events that reach it, as the widget beneath a button does.
struct Beneath : QWidget {
    using QWidget::QWidget;
    int presses = 0, releases = 0, wheels = 0;
    // Qt hands these events over already accepted, so counting one here also ends its journey.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// A shown window with the button at 10,10; list picture i is 10 + i pixels wide, opaque red.
struct ButtonFixture : testing::Test {
    // The pictures differ in width, so the size of the button tells which one it shows.
    void SetUp() override {
        for (int i = 0; i < 16; ++i) {
            TPNGObject png = SolidPng(10 + i, 10, QColor(255, 0, 0));
            list.Add(&png);
        }
        button.SetPngListe(&list);
        button.move(10, 10);
        window.resize(200, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The pointer may still be where an earlier test left it. Starting off the button makes
        // the first MoveOnto a real enter.
        QTest::mouseMove(&window, kAway);
    }
    void TearDown() override {
        // The tests' handlers count into their own locals, gone by now.
        button.OnClick = button.OnMouseEnter = button.OnMouseLeave = nullptr;
        button.OnMouseDown = button.OnMouseUp = nullptr;
        button.OnMouseMove = nullptr;
        button.OnMouseWheelUp = button.OnMouseWheelDown = nullptr;
        // The pointer leaves the button before the next test.
        QTest::mouseMove(&window, kAway);
    }
    // Moves the pointer onto the button, as a user does before pressing it.
    void MoveOnto() { QTest::mouseMove(&button, kOn); }

    // Inside even the smallest picture, which is 10 x 10, so the point stays on the button when
    // the picture and the size change.
    static constexpr QPoint kOn{5, 5};
    static constexpr QPoint kAway{150, 150}; // a window point off the button
    Beneath window;
    TSpiPngListe list;
    // The last member, so it is destroyed first, while its list and its parent window still exist.
    TSpiPngButton button{&window};
};

// The window point kAway in the button's coordinates, for the events Qt sends the button that
// holds the mouse.
QPoint AwayFrom(const TSpiPngButton& button) {
    // With the button at 10,10 this is 140,140, well outside the widest list picture of 25 pixels.
    return button.mapFrom(button.window(), ButtonFixture::kAway);
}

} // namespace

TEST_F(ButtonFixture, StateIndicesChooseThePictureAtOnce) {
    // The three states share one picture, so the index must stay at 12 while the state changes.
    button.SetIndexLeave(12);
    button.SetIndexOver(12);
    button.SetIndexDown(12);
    MoveOnto();
    EXPECT_EQ(button.State(), bstOver);
    EXPECT_EQ(button.ImageIndex(), 12);
    QTest::mousePress(&button, Qt::LeftButton, {}, kOn);
    EXPECT_EQ(button.State(), bstDown);
    EXPECT_EQ(button.ImageIndex(), 12);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kOn);
    QTest::mouseMove(&window, kAway);
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(button.ImageIndex(), 12);
    // Changing the index of the state now shown swaps the picture at once, without waiting for a
    // mouse event.
    button.SetIndexLeave(13);
    EXPECT_EQ(button.ImageIndex(), 13);
    // Count is one past the last valid index, and an index out of range becomes -1, no picture.
    button.SetImageIndex(list.Count());
    EXPECT_EQ(button.ImageIndex(), -1);
}

TEST_F(ButtonFixture, PressAndReleaseOverTheButtonClicksOnceAndARightPressChangesNoState) {
    button.SetIndexLeave(0);
    button.SetIndexOver(1);
    button.SetIndexDown(2);
    int clicks = 0, downs = 0, enters = 0, leaves = 0;
    button.OnClick = [&](TSpiPngButton*) { ++clicks; };
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++downs; };
    button.OnMouseEnter = [&](TSpiPngButton*) { ++enters; };
    button.OnMouseLeave = [&](TSpiPngButton*) { ++leaves; };
    MoveOnto();
    EXPECT_EQ(button.State(), bstOver);
    // Exactly one, because SetUp parked the pointer off the button.
    EXPECT_EQ(enters, 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, kOn);
    EXPECT_EQ(button.State(), bstDown);
    EXPECT_EQ(button.ImageIndex(), 2);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kOn);
    EXPECT_EQ(button.State(), bstOver);
    EXPECT_EQ(button.ImageIndex(), 1);
    EXPECT_EQ(clicks, 1);

    QTest::mousePress(&button, Qt::RightButton, {}, kOn);
    EXPECT_EQ(button.State(), bstOver);
    QTest::mouseRelease(&button, Qt::RightButton, {}, kOn);
    // The right press reaches OnMouseDown as the left one did, but it does not show the down
    // picture, and its release does not click.
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(leaves, 0);
}

TEST_F(ButtonFixture, APointerThatLeavesWhileHeldShowsLeaveAndItsReleaseElsewhereDoesNotClick) {
    button.SetIndexLeave(0);
    button.SetIndexOver(1);
    button.SetIndexDown(2);
    int clicks = 0, enters = 0, leaves = 0;
    button.OnClick = [&](TSpiPngButton*) { ++clicks; };
    button.OnMouseEnter = [&](TSpiPngButton*) { ++enters; };
    button.OnMouseLeave = [&](TSpiPngButton*) { ++leaves; };
    MoveOnto();
    QTest::mousePress(&button, Qt::LeftButton, {}, kOn);
    // Dragged off: Qt keeps the mouse for the button and sends it moves, no leave.
    QTest::mouseMove(&button, AwayFrom(button));
    // The leave state comes from the position of the move alone, while the button still holds the
    // mouse.
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(button.ImageIndex(), 0);
    EXPECT_EQ(leaves, 1);
    // Back over it, still held: the button shows the pointer over it again.
    QTest::mouseMove(&button, kOn);
    EXPECT_EQ(button.State(), bstOver);
    // Coming back counts as a second enter. It shows the over picture and not the down one,
    // although the mouse button is still held.
    EXPECT_EQ(enters, 2);
    QTest::mouseMove(&button, AwayFrom(button));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, AwayFrom(button));
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(clicks, 0);
    // One leave for each time the pointer was dragged off.
    EXPECT_EQ(leaves, 2) << "the release elsewhere brings no second leave";
    // Pressed, dragged off and brought back: the release over the button clicks.
    MoveOnto();
    QTest::mousePress(&button, Qt::LeftButton, {}, kOn);
    QTest::mouseMove(&button, AwayFrom(button));
    QTest::mouseMove(&button, kOn);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kOn);
    // Leaving does not cancel the press; what decides is where the release happens. The count was
    // still 0 before this one.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.State(), bstOver);
}

TEST_F(ButtonFixture, ADoubleClickIsOneClick) {
    int clicks = 0, downs = 0;
    button.OnClick = [&](TSpiPngButton*) { ++clicks; };
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++downs; };
    MoveOnto();
    QTest::mouseDClick(&button, Qt::LeftButton, {}, kOn);
    // The second press of the pair is reported as a press, but its release does not click again.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 2) << "both presses are reported";
    EXPECT_EQ(button.State(), bstOver);
}

TEST_F(ButtonFixture, DisabledShowsItsPictureAndRaisesNothing) {
    button.SetIndexLeave(0);
    button.SetIndexOver(1);
    button.SetIndexDisabled(3);
    int events = 0;
    // One handler in three places, so a single count catches a click, an enter or a leave.
    button.OnClick = button.OnMouseEnter = button.OnMouseLeave = [&](TSpiPngButton*) { ++events; };
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++events; };
    button.setEnabled(false);
    EXPECT_EQ(button.State(), bstDisabled);
    EXPECT_EQ(button.ImageIndex(), 3);
    MoveOnto();
    // Single and double clicks, then a leave and a new enter: none of them may reach a handler or
    // change the picture while the button is disabled.
    QTest::mouseClick(&button, Qt::LeftButton, {}, kOn);
    QTest::mouseDClick(&button, Qt::LeftButton, {}, kOn);
    QTest::mouseMove(&window, kAway);
    MoveOnto();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(button.ImageIndex(), 3);
    button.setEnabled(true); // the mouse is over it, yet it shows IndexLeave
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(button.ImageIndex(), 0);
}

TEST_F(ButtonFixture, HitTestFollowsTheSelectMode) {
    QImage image(4, 1, QImage::Format_ARGB32);
    // Alpha 128 and 129 stand on the two sides of the smOpaque limit: 128 lets the point through
    // and 129 claims it.
    image.setPixel(0, 0, qRgba(10, 20, 30, 128));
    image.setPixel(1, 0, qRgba(10, 20, 30, 129));
    // Pure white and pure black, both fully opaque, are the two colours that smPixel turns down in
    // this picture.
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 255));
    TPNGObject alpha;
    alpha.AssignImage(image);
    TPNGObject opaque;
    // RGB32 has no alpha channel. In such a picture smOpaque does not claim the point, although it
    // looks solid.
    opaque.AssignImage(image.convertToFormat(QImage::Format_RGB32));
    // Add returns the place of the new picture: 16 and 17, behind the sixteen of SetUp.
    const int withAlpha = list.Add(&alpha), withoutAlpha = list.Add(&opaque);
    struct Case {
        TSelectMode mode;
        int index, x;
        bool claimed;
    };
    // Column 9 is beyond the 4-pixel picture and is not claimed in the modes that look at pixels.
    // The last case has no picture to look at, and there smOpaque claims the point as smRectangle
    // would.
    for (const Case& c :
         {Case{smRectangle, withAlpha, 0, true}, Case{smOpaque, withAlpha, 0, false},
          Case{smOpaque, withAlpha, 1, true}, Case{smOpaque, withAlpha, 9, false},
          Case{smOpaque, withoutAlpha, 1, false}, Case{smPixel, withAlpha, 1, true},
          Case{smPixel, withAlpha, 2, false}, Case{smPixel, withAlpha, 3, false},
          Case{smPixel, withAlpha, 9, false}, Case{smOpaque, 99, 0, true}}) {
        button.SetSelectMode(c.mode);
        // The pointer is off the button, so the leave picture is the one on show and the one
        // HitTest examines.
        button.SetIndexLeave(c.index);
        if (c.index == 99) button.SetImageIndex(-1);
        EXPECT_EQ(button.HitTest(c.x, 0), c.claimed)
            << "mode " << c.mode << " picture " << c.index << " x " << c.x;
    }
}

TEST_F(ButtonFixture, APressOnAnUnclaimedPointGoesBeneathWithItsReleaseAndClicksNothing) {
    // Wholly transparent and large enough to cover kOn, so smOpaque leaves that point unclaimed.
    TPNGObject clear = SolidPng(30, 30, QColor(0, 0, 0, 0));
    button.SetIndexLeave(list.Add(&clear));
    // The same picture for over and down, so that no change of state brings in an opaque one and
    // claims the point.
    button.SetIndexOver(button.IndexLeave());
    button.SetIndexDown(button.IndexLeave());
    button.SetSelectMode(smOpaque);
    int downs = 0, ups = 0, clicks = 0;
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++downs; };
    button.OnMouseUp = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++ups; };
    button.OnClick = [&](TSpiPngButton*) { ++clicks; };
    MoveOnto();
    QTest::mouseClick(&button, Qt::LeftButton, {}, kOn);
    EXPECT_EQ(window.presses, 1);
    EXPECT_EQ(window.releases, 1);
    // The handlers are silent for the release too, not only for the press: the whole click belongs
    // to the window.
    EXPECT_EQ(downs + ups + clicks, 0);
    EXPECT_NE(button.State(), bstDown);

    // The picture is the same, but now the whole rectangle claims: the button gets the click and
    // the window's counts stay at 1.
    button.SetSelectMode(smRectangle);
    QTest::mouseClick(&button, Qt::LeftButton, {}, kOn);
    EXPECT_EQ(window.presses, 1);
    EXPECT_EQ(window.releases, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, APassedPressKeepsItsWidgetForTheRestOfItEvenOverAnother) {
    TPNGObject clear = SolidPng(30, 30, QColor(0, 0, 0, 0));
    button.SetIndexLeave(list.Add(&clear));
    button.SetIndexOver(button.IndexLeave());
    button.SetIndexDown(button.IndexLeave());
    button.SetSelectMode(smOpaque);
    Beneath other(&window);
    // Covers 100 to 149 in both directions, so the window point 120,120 used below lies on it.
    other.setGeometry(100, 100, 50, 50);
    other.show();
    int downs = 0;
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++downs; };
    MoveOnto();
    QTest::mousePress(&button, Qt::LeftButton, {}, kOn);
    // A second button while the first is held belongs to the same press.
    QTest::mousePress(&button, Qt::RightButton, {}, kOn);
    QTest::mouseRelease(&button, Qt::RightButton, {}, kOn);
    // The events still go to the button, which holds the mouse, so the point is given in its
    // coordinates: 110,110.
    const QPoint overOther = button.mapFrom(&window, QPoint(120, 120));
    QTest::mouseMove(&button, overOther);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, overOther);
    // The left and the right press were both passed to the window, and so were both releases,
    // although the last one happened over the other widget.
    EXPECT_EQ(window.presses, 2);
    EXPECT_EQ(window.releases, 2);
    EXPECT_EQ(other.presses + other.releases, 0) << "the release went where the press went";
    EXPECT_EQ(downs, 0);
}

TEST_F(ButtonFixture, TakesTheSizeOfItsPictureWhenItIsChosenAndUnderlinesAWebCaptionWhileOver) {
    TPNGObject small = SolidPng(20, 20, Qt::red);
    button.SetIndexLeave(list.Add(&small));
    EXPECT_EQ(button.size(), QSize(20, 20)) << "sized before any paint";
    button.SetIndexOver(4);
    MoveOnto();
    // Picture 4 is 10 + 4 = 14 pixels wide, and the button takes its size on entering the over
    // state.
    EXPECT_EQ(button.size(), QSize(14, 10));

    button.SetCaption("Lien");
    button.SetStyleWeb(true);
    // The pointer is already over the button, so the web style underlines at once without a new
    // enter.
    EXPECT_TRUE(button.CaptionFont().underline());
    QTest::mouseMove(&window, kAway);
    EXPECT_FALSE(button.CaptionFont().underline());
}

TEST_F(ButtonFixture, ButtonlessMovesAndTheWheelReachTheirHandlers) {
    // Stored colours and transparency: kept and read back, as the form stores them.
    button.SetColor(0x123456);
    button.SetTransparent(true);
    button.SetTransparentColor(0x00FF00);
    EXPECT_EQ(button.Color(), 0x123456u);
    EXPECT_TRUE(button.Transparent());
    EXPECT_EQ(button.TransparentColor(), 0x00FF00u);

    std::vector<QPoint> moves;
    button.OnMouseMove = [&](TSpiPngButton*, TShiftState shift, int x, int y) {
        // No mouse button and no modifier key is down, so the shift set is empty.
        EXPECT_EQ(shift, TShiftState(0));
        moves.emplace_back(x, y);
    };
    MoveOnto();
    QTest::mouseMove(&button, {7, 3});
    ASSERT_FALSE(moves.empty());
    // MoveOnto may have reported moves of its own, so only the last one is compared.
    EXPECT_EQ(moves.back(), QPoint(7, 3));

    int ups = 0, downs = 0;
    // Both wheel handlers read this by reference, so the test can change their answer between
    // turns without new handlers.
    bool handle = true;
    button.OnMouseWheelUp = [&](TSpiPngButton*, TShiftState, QPoint, bool& handled) {
        ++ups;
        handled = handle;
    };
    button.OnMouseWheelDown = [&](TSpiPngButton*, TShiftState, QPoint, bool& handled) {
        ++downs;
        handled = handle;
    };
    // The wheel as the window system hands it to the window: it goes to the widget under the
    // pointer, and on to its parent while nobody takes it.
    const auto turn = [&](int delta) {
        // The window system reports positions relative to the window, hence the mapping from the
        // button.
        const QPointF at = button.mapTo(&window, kOn);
        // A delta of 120 is one notch of a common wheel; a positive one turns up and a negative
        // one down.
        QWheelEvent wheel(at, window.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        // Sets the flag Qt uses for events from the window system, which an event built by the
        // program lacks.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(window.windowHandle(), &wheel);
    };
    turn(120);
    turn(-120);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(window.wheels, 0) << "a handled turn stops at the button";
    handle = false;
    turn(120);
    // The button's handler still runs and counts, but as it reports the turn unhandled, the window
    // behind gets it as well.
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(window.wheels, 1);
}
