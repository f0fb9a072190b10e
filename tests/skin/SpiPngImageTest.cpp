// The picture controls: selection and moving among siblings, sizing, indices, tiling.
#include "SpiPngImage.h"
#include "SkinFixtures.h"
#include "SpiMovablePng.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A shown window, as the main window and the about box are, that counts what reaches it.
struct CountingWindow : QWidget {
    using QWidget::QWidget;
    // Qt hands a mouse event that a child ignores on to its parent widget, so a count above zero
    // means the control let the event through.
    int presses = 0, releases = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// Each test gets a new 200 by 150 window. The controls are locals of the test body, so they are
// destroyed before this member and the window never deletes them as its children.
struct Parent : testing::Test {
    void SetUp() override {
        parent.resize(200, 150);
        parent.show();
        // A fatal failure here makes gtest skip the test body, so no mouse event is sent to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    CountingWindow parent;
};

} // namespace

TEST_F(Parent, TimeDisplayKeysSelectAloneAndClickOnceEvenForADoubleClick) {
    // The main window's time display: both keys [ssLeft], not movable, nothing shown selected.
    TSpiPngImage display(&parent), other(&parent);
    display.SetMultiSelectKey(ssLeft);
    display.SetShowSelected(ssNone);
    display.setGeometry(0, 0, 40, 20);
    other.setGeometry(100, 0, 40, 20);
    display.show();
    other.show();
    // Selected beforehand, so that the click on the display has a selection to clear.
    other.SetSelected(true);
    int clicks = 0;
    display.OnClick = [&](TSpiMovable*) { ++clicks; };
    QTest::mouseClick(&display, Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(display.Selected());
    EXPECT_FALSE(other.Selected());
    EXPECT_EQ(clicks, 1);
    QTest::mouseDClick(&display, Qt::LeftButton, {}, {5, 5});
    // The count runs on from the single click above: 2 means the double click added just one.
    EXPECT_EQ(clicks, 2) << "a double click is one click";
    EXPECT_TRUE(display.Selected());
}

TEST_F(Parent, ShiftClickTogglesAndDragMovesTheSelection) {
    TSpiMovablePng a(&parent), b(&parent), fixed(&parent);
    for (TSpiMovablePng* c : {&a, &b}) {
        c->SetMovable(true);
        c->resize(20, 20);
    }
    fixed.resize(20, 20);
    // This control is neither made movable nor clicked, so the drag below must leave it where it
    // is.
    fixed.move(0, 100);
    b.move(50, 50);
    for (TSpiMovablePng* c : {&a, &b, &fixed})
        c->show();
    int clicks = 0;
    a.OnClick = [&](TSpiMovable*) { ++clicks; };
    // Shift-click toggles the selection without a click.
    QTest::mouseClick(&b, Qt::LeftButton, Qt::ShiftModifier, {1, 1});
    EXPECT_TRUE(b.Selected());
    QTest::mouseClick(&a, Qt::LeftButton, Qt::ShiftModifier, {1, 1});
    EXPECT_TRUE(a.Selected());
    EXPECT_EQ(clicks, 0);
    // A left drag of a selected control moves every selected movable sibling alike.
    QTest::mousePress(&a, Qt::LeftButton, {}, {1, 1});
    // From (1, 1) to (8, 6) is a shift of (7, 5), which takes a from (0, 0) to (7, 5) and b from
    // (50, 50) to (57, 55).
    QTest::mouseMove(&a, {8, 6});
    // The control has moved under the pointer, and QTest takes widget coordinates. The parent's
    // point (8, 6) is now (1, 1) in a; passing (8, 6) itself would mean a further move.
    QTest::mouseRelease(&a, Qt::LeftButton, {}, a.mapFrom(&parent, QPoint(8, 6)));
    EXPECT_EQ(a.pos(), QPoint(7, 5));
    EXPECT_EQ(b.pos(), QPoint(57, 55));
    EXPECT_EQ(fixed.pos(), QPoint(0, 100));
    EXPECT_EQ(clicks, 0); // moved: no click
}

TEST_F(Parent, MovesSnapToTheGridStayInTheParentAndHintsComeBackAfterwards) {
    TSpiPngImage image(&parent), neighbour(&parent);
    image.SetMovable(true);
    image.resize(50, 20);
    image.setToolTip("Heure");
    neighbour.setToolTip("Voisin");
    neighbour.move(0, 100);
    image.show();
    neighbour.show();
    image.GridStep = 10;
    // Points are given in the parent's coordinates and mapped at each call, because the image's
    // own origin shifts with every move.
    const auto moveTo = [&](QPoint inParent) {
        QTest::mouseMove(&image, image.mapFrom(&parent, inParent));
    };
    QTest::mousePress(&image, Qt::LeftButton, {}, {1, 1});
    // Pressed at 1 and moved to 18, the pointer has gone 17 pixels. With a step of 10 the image
    // lands on 10, the multiple below, not on 20, the nearest.
    moveTo({18, 1});
    EXPECT_EQ(image.x(), 10);
    // During the move the hints are off for the siblings too, not just for the dragged control.
    EXPECT_FALSE(image.ShowHint());
    EXPECT_FALSE(neighbour.ShowHint());
    // A step of 1 takes the grid out of play, so the next two moves show the parent's limits
    // alone.
    image.GridStep = 1;
    moveTo({401, 1});
    // A shift of 400 stops at 150, the parent's width of 200 less the image's 50.
    EXPECT_EQ(image.x(), 150);
    moveTo({-39, 1});
    EXPECT_EQ(image.x(), 0);
    QTest::mouseRelease(&image, Qt::LeftButton, {}, image.mapFrom(&parent, QPoint(-39, 1)));
    EXPECT_TRUE(image.ShowHint());
    EXPECT_TRUE(neighbour.ShowHint());
    EXPECT_EQ(image.toolTip(), "Heure");
    EXPECT_EQ(neighbour.toolTip(), "Voisin");
}

TEST_F(Parent, APressPassedBeneathBringsNoClickAndItsReleaseGoesBeneathToo) {
    // The about box's link: its white points let the press through.
    TSpiPngImage link(&parent);
    // RGB32 carries no transparency, so only the colour of a point can decide whether it takes the
    // press.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(255, 255, 255));
    picture.setPixel(15, 5, qRgb(0, 128, 0));
    TPNGObject png;
    png.AssignImage(picture);
    link.SetPngBitmap(png);
    link.SetSelectMode(TSpiPngImage::SMBmp);
    link.show();
    int clicks = 0;
    link.OnClick = [&](TSpiMovable*) { ++clicks; };
    QTest::mousePress(&link, Qt::LeftButton, {}, {2, 2});
    // The green point would take a press of its own, but the release follows the press that began
    // on white and reaches the window.
    QTest::mouseMove(&link, {15, 5});
    QTest::mouseRelease(&link, Qt::LeftButton, {}, {15, 5});
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(parent.releases, 1);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&link, Qt::LeftButton, {}, {15, 5});
    EXPECT_EQ(clicks, 1);
    // Still 1: pressed and released on the green point, the click stays with the link.
    EXPECT_EQ(parent.presses, 1);
}

TEST(SpiPngImageTest, KeysGetALeftButtonAndThePictureSizesTheControl) {
    TSpiPngImage image;
    image.SetMovingKey(ssShift);
    // The left button is added to a key set given without one.
    EXPECT_EQ(image.MovingKey(), ssShift | ssLeft);
    EXPECT_EQ(image.size(), QSize(192, 192));
    image.SetPngBitmap(SolidPng(524, 104, Qt::gray));
    // The control took the picture's size although Autosize is off; TSpiMovablePng, tested below,
    // does so only in dmAutoSize.
    EXPECT_FALSE(image.Autosize());
    EXPECT_EQ(image.size(), QSize(524, 104));
    // With SMBmp, white points let clicks through.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    // One step off white in a single channel is enough to be hit, so the comparison is exact.
    picture.setPixel(1, 0, qRgb(254, 255, 255));
    TPNGObject png;
    png.AssignImage(picture);
    image.SetPngBitmap(png);
    image.SetSelectMode(TSpiPngImage::SMBmp);
    EXPECT_FALSE(image.HitTest(0, 0));
    EXPECT_TRUE(image.HitTest(1, 0));
    EXPECT_TRUE(image.HitTest(5, 5)); // outside the picture reads as black
}

TEST(SpiMovablePngTest, IndicesOutsideTheListShowNothingAndTakeEveryPoint) {
    TSpiPngListe list;
    for (int i = 0; i < 28; ++i) {
        // The red value equals the index, so no two pictures are alike.
        TPNGObject png = SolidPng(20, 20, QColor(i, 0, 0, 200));
        list.Add(&png);
    }
    TSpiMovablePng indicator;
    indicator.SetPngListe(&list);
    indicator.SetSelectMode(smOpaque);
    indicator.SetIndexNormal(23);
    EXPECT_EQ(indicator.ImageIndex(), 23);
    EXPECT_EQ(indicator.SelectMode(), smOpaque);
    // Valid indices run from 0 to 27, so 28 is the first one outside; it is stored as -1 rather
    // than kept.
    indicator.SetIndexNormal(28);
    EXPECT_EQ(indicator.IndexNormal(), -1);
    EXPECT_EQ(indicator.ImageIndex(), -1);
    // The mode changes without a call to SetSelectMode: with no picture to look up points in, the
    // whole rectangle counts.
    EXPECT_EQ(indicator.SelectMode(), smRectangle);

    indicator.SetIndexNormal(19);
    indicator.SetIndexSelected(20);
    // With ssBitmap the selection is shown by swapping pictures, 19 for normal and 20 for
    // selected.
    indicator.SetShowSelected(ssBitmap);
    indicator.SetSelected(true);
    EXPECT_EQ(indicator.ImageIndex(), 20);
    indicator.SetSelected(false);
    EXPECT_EQ(indicator.ImageIndex(), 19);
}

TEST(SpiMovablePngTest, TilesOverlapByOnePixel) {
    TSpiMovablePng tiled;
    tiled.resize(58, 20);
    std::vector<QPoint> expected;
    // Tiles of 20 advance by 19. The last column starts at 57, the only pixel left in a width of
    // 58, and the second row at 19 in a height of 20. The order is column by column.
    for (int x : {0, 19, 38, 57})
        for (int y : {0, 19})
            expected.emplace_back(x, y);
    EXPECT_EQ(tiled.TilePositions(20, 20), expected);
    // An overlap of one would leave a one-pixel tile a step of 0 and no progress; the step stays
    // at 1, giving one tile per pixel.
    EXPECT_EQ(tiled.TilePositions(1, 1).size(), size_t(58 * 20));
}

TEST(SpiMovablePngTest, AutoSizeTakesThePictureSizeWhenThePictureChangesNotWhenPainting) {
    TSpiPngListe list;
    for (int side : {20, 30}) {
        // Height differs from width, so swapped dimensions would be noticed.
        TPNGObject png = SolidPng(side, side + 1, Qt::gray);
        list.Add(&png);
    }
    TSpiMovablePng indicator;
    indicator.SetPngListe(&list);
    indicator.SetIndexNormal(0);
    EXPECT_EQ(indicator.size(), QSize(192, 192)) << "only AutoSize follows the picture";
    // Changing the mode applies the size of the current picture at once, without waiting for
    // another index.
    indicator.SetDrawMode(dmAutoSize);
    EXPECT_EQ(indicator.size(), QSize(20, 21));
    indicator.SetIndexNormal(1);
    EXPECT_EQ(indicator.size(), QSize(30, 31));
    indicator.resize(5, 5);
    // grab() renders the widget straight away, which forces a paint after the manual resize.
    indicator.grab();
    EXPECT_EQ(indicator.size(), QSize(5, 5)) << "painting sizes nothing";
}
