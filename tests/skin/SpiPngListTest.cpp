// The picture list: its stored form and its change notices.
#include "SpiPngList.h"
#include "SkinFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray Save(const TSpiPngListe& list) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list.SaveToStream(buffer);
    return buffer.data();
}

// Returns the exception's message, or an empty string when the load succeeds. The list keeps
// whatever the load left in it, so callers can check what survived a failure. The bytes are taken
// by value because QBuffer works on a modifiable array.
std::string LoadError(TSpiPngListe& list, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        list.LoadFromStream(buffer);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(SpiPngListTest, TwentyEightPicturesSaveAndLoadBackEqual) {
    TSpiPngListe list;
    for (int i = 0; i < 28; ++i) {
        // The width, red and blue all vary with the index, so entries loaded in the wrong order
        // would not compare equal. The largest product, 27 * 9 = 243, stays within a colour
        // channel.
        TPNGObject png = SolidPng(10 + i, 5, QColor(i * 9, 0, 255 - i * 9, 200));
        list.Add(&png);
    }
    list.Items(5)->Name = "abc";
    const QByteArray bytes = Save(list);
    // The last four bytes are the count, low byte first: 0x1C is 28. The explicit length of 8 is
    // needed because the data contains zero bytes, at which a plain string would end.
    EXPECT_EQ(bytes.left(8), QByteArray("\x62\x02\x11\x00\x1C\x00\x00\x00", 8));
    TSpiPngListe loaded;
    ASSERT_EQ(LoadError(loaded, bytes), "");
    ASSERT_EQ(loaded.Count(), 28);
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(loaded.Png(i)->Image(), list.Png(i)->Image()) << i;
        EXPECT_EQ(loaded.Items(i)->Name, i == 5 ? "abc" : "");
    }
    // The name follows its picture's IEND chunk as a length and the characters.
    const QByteArray name = QByteArray("\x03\x00\x00\x00", 4) + "abc";
    const qsizetype at = bytes.indexOf(name);
    // Also fails on -1, when the name is not found, before the subtraction below uses the
    // position.
    ASSERT_GT(at, 12);
    // A PNG chunk ends with its type and a four-byte checksum, so the type of the last chunk
    // starts 8 bytes before the name.
    EXPECT_EQ(bytes.mid(at - 8, 4), "IEND");
}

TEST(SpiPngListTest, AnotherTagIsRefusedAndLeavesTheListEmpty) {
    TSpiPngListe list;
    TPNGObject png = SolidPng(2, 2, Qt::red);
    list.Add(&png);
    QByteArray bytes = Save(list);
    // The list being loaded still holds its picture, so the count of 0 below shows that a refused
    // load empties it.
    bytes[0] = 0x63;
    EXPECT_EQ(LoadError(list, bytes), "Format de fichier invalide");
    EXPECT_EQ(list.Count(), 0);
}

TEST(SpiPngListTest, NamesShortOrCutByTheEndOfTheStream) {
    TSpiPngListe list;
    TPNGObject png = SolidPng(2, 2, Qt::red);
    list.Add(&png);
    const QByteArray picture = PngBytes(png);
    // A header for one entry, to which each case adds the same picture and its own name bytes.
    const QByteArray head("\x62\x02\x11\x00\x01\x00\x00\x00", 8);
    struct Case {
        QByteArray name;
        std::string expected;
    };
    // A length of all ones reads as no name, like zero. A length of 5 with only two characters
    // left is not an error: the name is filled up with three spaces.
    for (const Case& c :
         {Case{QByteArray("\xff\xff\xff\xff", 4), ""}, Case{QByteArray("\x00\x00\x00\x00", 4), ""},
          Case{QByteArray("\x05\x00\x00\x00", 4) + "ab", "ab   "}}) {
        TSpiPngListe loaded;
        ASSERT_EQ(LoadError(loaded, head + picture + c.name), "");
        ASSERT_EQ(loaded.Count(), 1);
        EXPECT_EQ(loaded.Items(0)->Name, c.expected);
    }
}

TEST(SpiPngListTest, AnAbsurdNameLengthIsADamagedFile) {
    TPNGObject png = SolidPng(2, 2, Qt::red);
    // The header announces two entries: the first is whole, with an empty name, and the second
    // carries the bad length.
    const QByteArray head("\x62\x02\x11\x00\x02\x00\x00\x00", 8);
    const QByteArray entry = PngBytes(png) + QByteArray("\x00\x00\x00\x00", 4);
    TSpiPngListe loaded;
    // Read low byte first, the length is 0x70485973, about 1.9 billion characters. Unlike the
    // short name above, this is refused instead of being padded.
    EXPECT_EQ(LoadError(loaded, head + entry + PngBytes(png) + QByteArray("\x73\x59\x48\x70", 4)),
              "Format de fichier invalide");
    EXPECT_EQ(loaded.Count(), 1);
}

TEST(SpiPngListTest, CorruptPictureKeepsTheEntriesBefore) {
    TSpiPngListe list;
    TPNGObject png = SolidPng(3, 3, Qt::red);
    list.Add(&png);
    list.Add(&png);
    QByteArray bytes = Save(list);
    // The last four bytes are the length of the empty name, so the other six come off the end of
    // the picture's IEND chunk.
    bytes.chop(10); // into the second picture
    TSpiPngListe loaded;
    EXPECT_NE(LoadError(loaded, bytes), "");
    EXPECT_EQ(loaded.Count(), 1);
}

TEST(SpiPngListTest, ItemsOutsideTheListAreNull) {
    TSpiPngListe list;
    EXPECT_EQ(list.Items(0), nullptr);
    TPNGObject png = SolidPng(1, 1, Qt::red);
    list.Add(&png);
    EXPECT_EQ(list.Items(-1), nullptr);
    EXPECT_EQ(list.Items(1), nullptr);
    // Png() checks the index as Items() does, so callers can test its result for null.
    EXPECT_EQ(list.Png(1), nullptr);
    EXPECT_NE(list.Items(0), nullptr);
}

TEST(SpiPngListTest, ChangeNoticesFollowTheUpdateBrackets) {
    TSpiPngListe list;
    int changes = 0;
    list.OnChange = [&](TSpiPngListe*) { ++changes; };
    TPNGObject png = SolidPng(1, 1, Qt::red);
    list.Add(&png);
    list.Add(&png);
    EXPECT_EQ(changes, 2);
    changes = 0;
    list.Clear();
    // Outside a bracket, clearing two pictures gives two notices, not one for the whole call.
    EXPECT_EQ(changes, 2);
    changes = 0;
    list.BeginUpdate();
    list.Add(&png);
    list.Clear();
    EXPECT_EQ(changes, 0);
    list.EndUpdate();
    // The bracket held back the notices of both calls and sends a single one at its end.
    EXPECT_EQ(changes, 1);

    TSpiPngListe source;
    source.Add(&png);
    changes = 0;
    list.Assign(&source);
    // Assign gives one notice without the caller opening a bracket.
    EXPECT_EQ(changes, 1);
    // A copy, not a reference.
    TPNGObject other = SolidPng(7, 7, Qt::blue);
    // Replaces the picture inside the source after the copy; the list must still show the old
    // width of 1.
    source.Items(0)->Png.Assign(&other);
    EXPECT_EQ(list.Png(0)->Width(), 1);
}

TEST(SpiPngListTest, FilesLoadWithOneNoticeAndMissingFilesFail) {
    TSpiPngListe list;
    TPNGObject png = SolidPng(2, 2, Qt::red);
    list.Add(&png);
    const QString path = QDir::tempPath() + "/lutem-pnglist-test.spl";
    list.SaveToFile(path);
    TSpiPngListe loaded;
    int changes = 0;
    loaded.OnChange = [&](TSpiPngListe*) { ++changes; };
    loaded.LoadFromFile(path);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(loaded.Count(), 1);
    QFile::remove(path);
    EXPECT_THROW(loaded.LoadFromFile(path), std::runtime_error);
    // A file that cannot be opened leaves the earlier contents alone, whereas a wrong tag empties
    // the list.
    EXPECT_EQ(loaded.Count(), 1);
}
