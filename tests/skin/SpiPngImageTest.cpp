// The picture controls: selection and moving among siblings, sizing, indices, tiling.
#include "SpiPngImage.h"
#include "SkinFixtures.h"
#include "SpiMovablePng.h"

#include <gtest/gtest.h>

namespace {

struct Parent : testing::Test {
    Parent() { parent.resize(200, 150); }
    QWidget parent;
};

} // namespace

TEST_F(Parent, TimeDisplayKeysSelectAloneAndClick) {
    // The main window's time display: both keys [ssLeft], not movable, nothing shown selected.
    TSpiPngImage display(&parent), other(&parent);
    display.SetMultiSelectKey(ssLeft);
    display.SetShowSelected(ssNone);
    other.SetSelected(true);
    int clicks = 0;
    display.OnClick = [&](TSpiMovable*) { ++clicks; };
    display.Press(Qt::LeftButton, ssLeft, {5, 5}, {100, 100});
    display.Release(Qt::LeftButton, 0, {5, 5}, true);
    EXPECT_TRUE(display.Selected());
    EXPECT_FALSE(other.Selected());
    EXPECT_EQ(clicks, 1);
}

TEST_F(Parent, ShiftClickTogglesAndDragMovesTheSelection) {
    TSpiMovablePng a(&parent), b(&parent), fixed(&parent);
    for (TSpiMovablePng* c : {&a, &b}) {
        c->SetMovable(true);
        c->resize(20, 20);
    }
    fixed.resize(20, 20);
    b.move(50, 50);
    int clicks = 0;
    a.OnClick = [&](TSpiMovable*) { ++clicks; };
    // Shift-click toggles the selection without a click.
    b.Press(Qt::LeftButton, ssShift | ssLeft, {1, 1}, {0, 0});
    b.Release(Qt::LeftButton, ssShift, {1, 1}, true);
    EXPECT_TRUE(b.Selected());
    a.Press(Qt::LeftButton, ssShift | ssLeft, {1, 1}, {0, 0});
    a.Release(Qt::LeftButton, ssShift, {1, 1}, true);
    EXPECT_TRUE(a.Selected());
    EXPECT_EQ(clicks, 0);
    // A left drag of a selected control moves every selected movable sibling alike.
    a.Press(Qt::LeftButton, ssLeft, {1, 1}, {300, 300});
    a.Move(ssLeft, {8, 6}, {307, 305});
    a.Release(Qt::LeftButton, 0, {8, 6}, true);
    EXPECT_EQ(a.pos(), QPoint(7, 5));
    EXPECT_EQ(b.pos(), QPoint(57, 55));
    EXPECT_EQ(fixed.pos(), QPoint(0, 0));
    EXPECT_EQ(clicks, 0); // moved: no click
}

TEST_F(Parent, MovesSnapToTheGridAndStayInTheParent) {
    TSpiPngImage image(&parent);
    image.SetMovable(true);
    image.resize(50, 20);
    image.GridStep = 10;
    image.Press(Qt::LeftButton, ssLeft, {0, 0}, {0, 0});
    image.Move(ssLeft, {17, 0}, {17, 0});
    EXPECT_EQ(image.x(), 10);
    image.GridStep = 1;
    image.Move(ssLeft, {0, 0}, {400, 0});
    EXPECT_EQ(image.x(), 150);
    image.Move(ssLeft, {0, 0}, {-40, 0});
    EXPECT_EQ(image.x(), 0);
}

TEST(SpiPngImageTest, KeysGetALeftButtonAndThePictureSizesTheControl) {
    TSpiPngImage image;
    image.SetMovingKey(ssShift);
    EXPECT_EQ(image.MovingKey(), ssShift | ssLeft);
    EXPECT_EQ(image.size(), QSize(192, 192));
    image.SetPngBitmap(SolidPng(524, 104, Qt::gray));
    EXPECT_FALSE(image.Autosize());
    EXPECT_EQ(image.size(), QSize(524, 104));
    // With SMBmp, white points let clicks through.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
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
        TPNGObject png = SolidPng(20, 20, QColor(i, 0, 0, 200));
        list.Add(&png);
    }
    TSpiMovablePng indicator;
    indicator.SetPngListe(&list);
    indicator.SetSelectMode(smOpaque);
    indicator.SetIndexNormal(23);
    EXPECT_EQ(indicator.ImageIndex(), 23);
    EXPECT_EQ(indicator.SelectMode(), smOpaque);
    indicator.SetIndexNormal(28);
    EXPECT_EQ(indicator.IndexNormal(), -1);
    EXPECT_EQ(indicator.ImageIndex(), -1);
    EXPECT_EQ(indicator.SelectMode(), smRectangle);

    indicator.SetIndexNormal(19);
    indicator.SetIndexSelected(20);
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
    for (int x : {0, 19, 38, 57})
        for (int y : {0, 19})
            expected.emplace_back(x, y);
    EXPECT_EQ(tiled.TilePositions(20, 20), expected);
    EXPECT_EQ(tiled.TilePositions(1, 1).size(), size_t(58 * 20));
}
