// The PNG picture object: exactly one datastream per load, checks on what it reads, pixels, alpha.
#include "SkinFixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

TEST(PngObjectTest, LoadConsumesExactlyOneDatastreamUpToIend) {
    const QByteArray first = PngBytes(SolidPng(3, 2, QColor(255, 0, 0, 128)));
    QByteArray stream = first + "after";
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    TPNGObject png;
    png.LoadFromStream(buffer);
    // The load stops right behind the IEND chunk and reads nothing ahead, so whatever follows in
    // the same stream is still there for the next reader.
    EXPECT_EQ(buffer.pos(), first.size());
    EXPECT_EQ(buffer.read(5), "after");
    EXPECT_EQ(png.Width(), 3);
    EXPECT_EQ(png.Height(), 2);
    EXPECT_EQ(png.TransparencyMode(), ptmPartial);
    EXPECT_EQ(png.Pixels(0, 0), 0x0000FFu); // 0x00BBGGRR
    // Column 3 is one past the last of a picture 3 wide: reading outside gives 0 and does not
    // fail.
    EXPECT_EQ(png.Pixels(3, 0), 0u);
    ASSERT_NE(png.AlphaScanline(1), nullptr);
    // One alpha byte per pixel, so index 2 is the last pixel of the row. Row 2 below does not
    // exist and gives null.
    EXPECT_EQ(png.AlphaScanline(1)[2], 128);
    EXPECT_EQ(png.AlphaScanline(2), nullptr);
}

TEST(PngObjectTest, MalformedOrTruncatedDataIsRefusedAndChangesNothing) {
    const QByteArray good = PngBytes(SolidPng(4, 4, Qt::blue));
    QByteArray badCrc = good;
    badCrc[good.size() - 1] = char(badCrc[good.size() - 1] ^ 0x55); // the IEND checksum
    QByteArray badSignature = good;
    badSignature[1] = 'X';
    // Keeps the eight signature bytes, then announces a chunk of 0x7ffffff0 bytes with no data
    // behind it.
    QByteArray hugeLength = good.left(8) + QByteArray("\x7f\xff\xff\xf0IHDR", 8);
    for (const QByteArray& bytes : {good.left(good.size() - 3), good.left(20), badCrc, badSignature,
                                    hugeLength, QByteArray()}) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // Starts from a loaded 1 x 1 picture, so that the width check can tell a refused load from
        // one that emptied or half replaced the object.
        TPNGObject png = SolidPng(1, 1, Qt::red);
        EXPECT_THROW(png.LoadFromStream(buffer), EInvalidGraphic);
        EXPECT_EQ(png.Width(), 1);
    }
}

TEST(PngObjectTest, CopiesAreDeepAndChangesAreAnnounced) {
    TPNGObject original = SolidPng(2, 2, Qt::green);
    int changes = 0;
    TPNGObject copy;
    copy.OnChange = [&](TPNGObject*) { ++changes; };
    copy.Assign(&original);
    EXPECT_EQ(changes, 1);
    original.AssignImage(QImage(5, 5, QImage::Format_ARGB32));
    EXPECT_EQ(copy.Width(), 2);
    // Assigning null empties the picture and counts as a change like any other.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(changes, 2);
}

TEST(PngObjectTest, DrawingBlendsByAlpha) {
    QImage canvas(4, 1, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Black with alpha 0 must leave the white canvas as it was; a draw that ignored alpha
        // would blacken it.
        SolidPng(2, 1, QColor(0, 0, 0, 0)).Draw(painter, 0, 0);
        SolidPng(2, 1, QColor(0, 0, 0, 255)).Draw(painter, 2, 0);
    }
    EXPECT_EQ(QColor(canvas.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(3, 0)), QColor(Qt::black));
}
