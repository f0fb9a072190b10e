// The tag records: fixed keys, reading and assigning rules, the genre list.
#include "APEv2Tags.h"
#include "Id3v1Tags.h"
#include "Id3v2Block.h"
#include "Id3v2Tags.h"
#include "MpegFrames.h"

#include <gtest/gtest.h>

// An unset genre reads as ID 12, yet the record still counts as empty: the defaults come from the
// getters and are not stored values.
TEST(Id3v1TagsTest, NewObjectReadsDefaults) {
    TId3v1Tags tags;
    EXPECT_EQ(tags.GenreId(), 12);
    EXPECT_EQ(tags.Genre(), "Other");
    EXPECT_EQ(tags.Year(), 0);
    EXPECT_EQ(tags.Track(), 0);
    EXPECT_EQ(tags.Title(), "");
    EXPECT_EQ(tags.Artist(), "");
    EXPECT_EQ(tags.Album(), "");
    EXPECT_EQ(tags.Comment(), "");
    EXPECT_TRUE(tags.IsEmpty());
    EXPECT_FALSE(tags.IsChanged());
    // The keys exist from construction on, with or without values, so the count is 7 in an empty
    // record.
    ASSERT_EQ(tags.KeyCount(), 7);
    // Sorted, whatever order they were added in.
    EXPECT_EQ(tags.KeyName(0), "album");
    EXPECT_EQ(tags.KeyName(6), "year");
    // Valid indexes run from 0 to KeyCount() - 1, here 0 to 6. The values 7 and -1 lie just
    // outside on either side and must give a result, not fail.
    EXPECT_EQ(tags.KeyName(7), "");
    EXPECT_EQ(tags.KeyName(-1), "");
}

TEST(Id3v1TagsTest, GenreListHas148NamesEndingWithSynthpop) {
    // A name's position is its genre ID, so the order is fixed: inserting or sorting would change
    // the genre of existing files. IDs 0 to 79 are the ID3v1 genres proper and 80 onwards the
    // later extensions, hence the look at both sides of that border.
    EXPECT_EQ(Id3v1Genres.size(), 148u);
    EXPECT_EQ(Id3v1Genres[0], "Blues");
    EXPECT_EQ(Id3v1Genres[79], "Hard Rock");
    EXPECT_EQ(Id3v1Genres[80], "Folk");
    EXPECT_EQ(Id3v1Genres[147], "Synthpop");
}

TEST(Id3v1TagsTest, GenreIsLookedUpByTrimmedNameIgnoringCase) {
    TId3v1Tags tags;
    tags.SetGenre("  jazz ");
    EXPECT_EQ(tags.GenreId(), 8);
    EXPECT_EQ(tags.Genre(), "Jazz");
    // A name that is not in the list leaves the earlier ID (8) in place; it does not fall back to
    // "Other".
    tags.SetGenre("Not A Genre");
    EXPECT_EQ(tags.GenreId(), 8);
    tags.SetGenre("SYNTHPOP");
    EXPECT_EQ(tags.GenreId(), 147);
    // SetValue skips the lookup by name, so a number outside 0 to 147 can be set. It is the
    // reading that turns it into 12.
    tags.SetValue("genre", 200);
    EXPECT_EQ(tags.GenreId(), 12);
    tags.SetValue("genre", -1);
    EXPECT_EQ(tags.Genre(), "Other");
}

TEST(Id3v1TagsTest, NumbersAndTextsReadByTheirKinds) {
    TId3v1Tags tags;
    tags.SetValue("year", std::string("MMVIII"));
    EXPECT_EQ(tags.Year(), 0);
    tags.SetValue("year", std::string("2008"));
    EXPECT_EQ(tags.Year(), 2008);
    // The same number reads differently by key: the artist gives no text for it, while the title
    // below converts it to "5".
    tags.SetValue("artist", 5);
    EXPECT_EQ(tags.Artist(), "");
    tags.SetValue("title", 5);
    EXPECT_EQ(tags.Title(), "5");
    EXPECT_FALSE(tags.IsEmpty());
}

TEST(AuTagsTest, SettingAnEqualValueKeepsTheStoredOne) {
    struct Case {
        TTagValue first, second;
        bool replaced;
    };
    // Texts are compared with their case, but a number equals a text that spells it, even with
    // spaces around it: 5 matches " 5 " and not "five".
    for (const Case& c :
         {Case{std::string("Song"), std::string("Song"), false},
          Case{std::string("Song"), std::string("song"), true}, Case{5, std::string("5"), false},
          Case{5, std::string(" 5 "), false}, Case{5, std::string("five"), true}, Case{5, 6, true},
          Case{std::string(""), TTagValue{}, true}}) {
        // A new record for each case, so that the change flag starts false and the first value
        // goes to an unset key.
        TId3v1Tags tags;
        EXPECT_FALSE(tags.IsChanged());
        tags.SetValue("title", c.first);
        EXPECT_TRUE(tags.IsChanged());
        tags.SetValue("title", c.second);
        // An equal value of another kind is not stored: the first one's kind stays.
        EXPECT_EQ(tags.GetValue("title"), c.replaced ? c.second : c.first);
    }
}

TEST(AuTagsTest, UnknownKeysReadAsNothingAndCannotBeSet) {
    TId3v1Tags tags;
    // A key outside the fixed set is dropped without an error, and the change flag stays down.
    tags.SetValue("composer", std::string("Bach"));
    EXPECT_TRUE(tags.IsEmpty());
    EXPECT_FALSE(tags.IsChanged());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(tags.GetValue("composer")));
    EXPECT_EQ(tags.AsInteger("composer"), 0);
    EXPECT_EQ(tags.AsString("composer"), "");
    tags.SetValue("TITLE", std::string("Keys ignore case"));
    EXPECT_EQ(tags.Title(), "Keys ignore case");
}

TEST(AuTagsTest, AssignCopiesSharedKeysOnlyAfterClearing) {
    TId3v1Tags v1;
    v1.SetTitle("Old");
    TId3v2Tags v2;
    v2.SetTitle("New");
    // Assign clears the target first, then copies by key name. The ID3v2 title lies under "TIT2"
    // and the ID3v1 one under "title", so nothing is copied and "Old" is gone as well.
    v1.Assign(v2);
    EXPECT_EQ(v1.Title(), "");
    EXPECT_TRUE(v1.IsEmpty());
    EXPECT_TRUE(v1.IsChanged());

    TId3v1Tags source;
    source.SetTitle("T");
    source.SetArtist("A");
    source.SetYear(1999);
    source.SetGenreId(8);
    TId3v1Tags dest;
    // Two records of the same class share their keys, so all four values arrive. The genre travels
    // as its ID, and 8 reads back as "Jazz".
    source.AssignTo(dest);
    EXPECT_EQ(dest.Title(), "T");
    EXPECT_EQ(dest.Artist(), "A");
    EXPECT_EQ(dest.Year(), 1999);
    EXPECT_EQ(dest.Genre(), "Jazz");
}

TEST(Id3v2TagsTest, PropertiesUseFourOrThreeLetterFrames) {
    TId3v2Tags tags;
    EXPECT_EQ(tags.KeyCount(), 26); // with the two frames of ID3v2.4 only, TDRC and TSSE
    tags.SetTitle("Quatre");
    EXPECT_EQ(tags.AsString("TIT2"), "Quatre");
    // Both sets of frames live in the same record and the switch only chooses which one the
    // properties use. No value moves: "Quatre" stays under TIT2 and is found again when the switch
    // goes back.
    tags.SetUseFourLetterIds(false);
    EXPECT_EQ(tags.Title(), "");
    tags.SetTitle("Trois");
    EXPECT_EQ(tags.AsString("TT2"), "Trois");
    tags.SetTrack("3/12");
    EXPECT_EQ(tags.AsString("TRK"), "3/12");
    // TDRC has no three-letter form, so the recording time goes there even while three-letter
    // frames are in use.
    tags.SetRecordingTime("2026-12-18");
    tags.SetUseFourLetterIds(true);
    EXPECT_EQ(tags.Title(), "Quatre");
    EXPECT_EQ(tags.AsString("TDRC"), "2026-12-18");
}

TEST(APEv2TagsTest, HasOneKeyPerProperty) {
    TAPEv2Tags tags;
    EXPECT_EQ(tags.KeyCount(), 25);
    tags.SetBarCode("4006381333931");
    tags.SetDebutAlbum("Premier");
    EXPECT_EQ(tags.AsString("EAN/UPC"), "4006381333931");
    EXPECT_EQ(tags.AsString("debut ALBUM"), "Premier");
    tags.SetFile_("enr.mp3");
    EXPECT_EQ(tags.File_(), "enr.mp3");
}

TEST(AuTagsTest, FileOperationsOfTheBaseOnlyCheckTheHandle) {
    TId3v1Tags tags;
    tags.SetTitle("x");
    // A negative handle is refused before anything is cleared, so the title survives. Handle 0 is
    // a valid descriptor: the read succeeds and drops the earlier values.
    EXPECT_FALSE(tags.ReadFrom(-1));
    EXPECT_EQ(tags.Title(), "x");
    EXPECT_TRUE(tags.ReadFrom(0));
    EXPECT_EQ(tags.Title(), "");
    EXPECT_FALSE(tags.IsPresentIn(-1));
    EXPECT_TRUE(tags.WriteTo(0));
}

namespace {

TChapterMark Mark(uint32_t ms, const char* title) {
    return {ms, title};
}

} // namespace

TEST(Id3v2BlockTest, AHeadBlockHasItsSizeItsTextFramesAndReadsBackItsChapters) {
    TId3v2Tags tags;
    tags.SetRecordingTime("2026-12-18T21:30:00");
    tags.SetEncoderSettings("LAME 3.100");
    const std::vector<uint8_t> empty = Id3v2HeadBlock(tags, {}, 0, 4096);
    ASSERT_EQ(empty.size(), 4096u);
    EXPECT_EQ(std::string(empty.begin(), empty.begin() + 4), std::string("ID3\x04", 4));
    // The size field of an ID3v2 header leaves out the header's own 10 bytes: 4086 is stored for a
    // block of 4096.
    EXPECT_EQ(Id3v2BlockBytes(empty.data()), 4096u) << "the padding belongs to the block";
    const std::string text(empty.begin(), empty.end());
    EXPECT_NE(text.find("TDRC"), std::string::npos);
    EXPECT_NE(text.find("2026-12-18T21:30:00"), std::string::npos);
    EXPECT_NE(text.find("LAME 3.100"), std::string::npos);
    EXPECT_TRUE(Id3v2Chapters(empty.data(), empty.size()).empty());

    // Given out of order; read back in order, with names outside ASCII.
    const std::vector<TChapterMark> marks{Mark(65000, "Repère 2"), Mark(1500, "Repère 1"),
                                          Mark(3723004, "Repère 3")};
    // The last argument is the end of the last chapter in milliseconds, here 3723004 to 4000000.
    // The size must not change, since the block is written over the head of a recording whose
    // audio follows it directly.
    const std::vector<uint8_t> marked = Id3v2WithChapters(empty, marks, 4000000);
    ASSERT_EQ(marked.size(), empty.size());
    EXPECT_EQ(Id3v2Chapters(marked.data(), marked.size()),
              (std::vector<TChapterMark>{marks[1], marks[0], marks[2]}));
    // The same as a block made with them at once: the text frames were kept.
    EXPECT_EQ(marked, Id3v2HeadBlock(tags, marks, 4000000, 4096));
    // Marks replaced, not added to; none: the block as it started.
    const std::vector<uint8_t> again = Id3v2WithChapters(marked, {marks[1]}, 4000000);
    EXPECT_EQ(Id3v2Chapters(again.data(), again.size()), std::vector<TChapterMark>{marks[1]});
    // Without marks the room the chapters took becomes padding again, byte for byte.
    EXPECT_EQ(Id3v2WithChapters(marked, {}, 0), empty);
}

TEST(Id3v2BlockTest, MarksThatDoNotFitOrAreTooManyGiveNoBlock) {
    TId3v2Tags tags;
    std::vector<TChapterMark> marks;
    for (uint32_t i = 0; i < 256; ++i)
        marks.push_back(Mark(i * 1000, "Repère"));
    // Each of the three chapter frames needs a 10-byte header, 16 bytes of times and offsets, and
    // its title, which is already more than 100 bytes with the block's header. The answer is an
    // empty vector, not a block with fewer chapters.
    EXPECT_TRUE(Id3v2HeadBlock(tags, {marks.begin(), marks.begin() + 3}, 9999, 100).empty());
    EXPECT_FALSE(Id3v2HeadBlock(tags, {marks.begin(), marks.begin() + 3}, 9999, 400).empty());
    // 255 marks fit in 65536 bytes, so the refusal of 256 at the same size comes from their number
    // alone: the table of contents counts its entries in one byte.
    EXPECT_FALSE(Id3v2HeadBlock(tags, {marks.begin(), marks.end() - 1}, 999999, 65536).empty());
    EXPECT_TRUE(Id3v2HeadBlock(tags, marks, 999999, 65536).empty()) << "a table holds 255";
    // Anything but our own ID3v2.4 block is not rewritten.
    std::vector<uint8_t> v3 = Id3v2HeadBlock(tags, {}, 0, 400);
    // Byte 3 is the major version; the rest of the block stays as it was made.
    v3[3] = 3;
    EXPECT_TRUE(Id3v2WithChapters(v3, {marks[0]}, 9999).empty());
    EXPECT_TRUE(Id3v2WithChapters(std::vector<uint8_t>(400, 0), {marks[0]}, 9999).empty());
}

// A block of another tagger's: ID3v2.3 (plain frame sizes), a UTF-16 title with its byte order
// mark, an extended header.
TEST(Id3v2BlockTest, ChaptersOfAnId3v23BlockAreRead) {
    // Appends a number with its high byte first: 2500 gives 00 00 09 C4.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s += char(v >> shift);
    };
    // Encoding byte 1 is UTF-16 with a byte order mark, and FF FE means low byte first, hence the
    // zero after each letter below.
    std::string title = std::string("\x01\xFF\xFE", 3);
    for (char c : std::string("Intro"))
        title += std::string{c, '\0'};
    std::string sub = "TIT2";
    be32(sub, uint32_t(title.size()));
    sub += std::string(2, '\0') + title;
    // The explicit length keeps the zero that ends the chapter's identifier; without it the string
    // would stop at "ch0".
    std::string chap = std::string("ch0\0", 4);
    be32(chap, 2500);
    be32(chap, 9000);
    // Offsets of all FF mean that the times, not byte positions, place the chapter.
    chap += std::string(8, '\xFF') + sub;
    std::string body;
    be32(body, 6); // extended header: its size, without these four bytes
    body += std::string(6, '\0');
    body += "CHAP";
    be32(body, uint32_t(chap.size()));
    body += std::string(2, '\0') + chap + std::string(50, '\0');
    // Flag 0x40 announces the extended header. The length 6 is needed because the literal holds a
    // zero byte.
    std::string block = std::string("ID3\x03\x00\x40", 6);
    // The block's size is written with 7 bits per byte, even in ID3v2.3: the body's 113 bytes give
    // 00 00 00 71.
    for (int shift = 21; shift >= 0; shift -= 7)
        block += char((body.size() >> shift) & 0x7F);
    block += body;
    const std::vector<uint8_t> bytes(block.begin(), block.end());
    EXPECT_EQ(Id3v2Chapters(bytes.data(), bytes.size()),
              std::vector<TChapterMark>{Mark(2500, "Intro")});
    // Cut short: nothing read past the end.
    EXPECT_TRUE(Id3v2Chapters(bytes.data(), bytes.size() - 80).empty());
}
