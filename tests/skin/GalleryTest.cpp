// The packed artwork: every picture at its size, facts about a few of them, and a gallery of every
// picture and control rendered into one PNG under the build folder for a person to look at.
#include "SkinAssets.h"
#include "SkinFixtures.h"
#include "SpiCursor.h"
#include "SpiLevelMeter.h"
#include "SpiMovablePng.h"
#include "SpiPngButton.h"
#include "SpiPngImage.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

bool Reddish(QRgb pixel) {
    return qAlpha(pixel) > 200 && qRed(pixel) > 180 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}

} // namespace

TEST(GalleryTest, PackedListHoldsTheTwentyEightPicturesAtTheirSizes) {
    TSpiPngListe list;
    LoadSkinPictures(list);
    ASSERT_EQ(list.Count(), 28);
    const QSize sizes[28] = {{58, 56}, {58, 56}, {58, 56}, {58, 56}, {43, 41}, {43, 41}, {43, 41},
                             {43, 41}, {37, 41}, {37, 41}, {37, 41}, {37, 41}, {36, 41}, {36, 41},
                             {36, 41}, {36, 41}, {32, 80}, {32, 32}, {32, 32}, {20, 20}, {20, 20},
                             {20, 20}, {20, 20}, {20, 20}, {24, 24}, {32, 32}, {32, 32}, {32, 32}};
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(QSize(list.Png(i)->Width(), list.Png(i)->Height()), sizes[i]) << "picture " << i;
        EXPECT_EQ(list.Png(i)->TransparencyMode(), ptmPartial) << "picture " << i;
        EXPECT_TRUE(list.Items(i)->Name.empty());
    }
    // The lit record picture is red at its centre, the dark one is not.
    EXPECT_TRUE(Reddish(list.Png(1)->Image().pixel(29, 28)));
    EXPECT_FALSE(Reddish(list.Png(0)->Image().pixel(29, 28)));
    // Corners of the round buttons let clicks through.
    EXPECT_EQ(qAlpha(list.Png(4)->Image().pixel(0, 0)), 0);
    EXPECT_EQ(SkinBanner().size(), QSize(524, 104));
    EXPECT_EQ(AboutArtwork().size(), QSize(760, 550));
    EXPECT_FALSE(ApplicationIcon().isNull());
}

TEST(GalleryTest, RendersEveryPictureAndControlForReview) {
    TSpiPngListe list;
    LoadSkinPictures(list);
    QWidget board;
    board.resize(800, 420);
    board.setStyleSheet("background: #20242b;");
    board.setAutoFillBackground(true);

    TSpiPngImage banner(&board);
    banner.SetPngBitmap([] {
        TPNGObject png;
        png.AssignImage(SkinBanner());
        return png;
    }());
    banner.move(0, 0);
    banner.SetCaption("00:12:34");
    banner.SetCaptionOffset(102, -9);
    QFont mono("Monospace");
    mono.setPixelSize(21);
    mono.setStyleHint(QFont::TypeWriter);
    banner.setFont(mono);
    banner.setStyleSheet("color: grey;");

    int x = 0;
    for (int i = 0; i < 28; ++i) {
        auto* cell = new TSpiMovablePng(&board);
        cell->SetPngListe(&list);
        cell->SetIndexNormal(i);
        cell->SetShowSelected(ssNone);
        cell->setGeometry(x % 780, 120 + (x / 780) * 90, list.Png(i)->Width(),
                          list.Png(i)->Height());
        x += list.Png(i)->Width() + 8;
    }
    TSpiPngButton record(&board);
    record.SetPngListe(&list);
    record.SetIndexLeave(1);
    record.move(20, 320);
    TSpiCursor volume(&board);
    volume.SetPngListe(&list);
    volume.SetOrientation(orVertical);
    volume.setGeometry(100, 320, 32, 80);
    volume.Gutter().SetThickness(2);
    volume.Gutter().SetLength(55);
    volume.Gutter().Colors.SetLightOn(0x808080);
    volume.Gutter().Colors.SetLightOff(0x808080);
    volume.SetMini(0);
    volume.SetMaxi(100);
    volume.Loaded();
    volume.SetIndexBkGrnd(16);
    volume.SetIndexKnob(24);
    volume.SetPosition(70);
    TSpiVuMeter meter(&board);
    MakeMainWindowMeter(meter);
    meter.move(160, 340);
    meter.SetLevel(0.5f);

    const QImage gallery = board.grab().toImage();
    const QString path = QStringLiteral(LUTEM_BUILD_DIR) + "/skin-gallery.png";
    ASSERT_TRUE(gallery.save(path)) << path.toStdString();
    // The record button drawn at its place is red at its centre.
    EXPECT_TRUE(Reddish(gallery.pixel(20 + 29, 320 + 28)));
}
