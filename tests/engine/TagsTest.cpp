// The tag records: fixed keys, reading and assigning rules, the genre list.
#include "APEv2Tags.h"
#include "Id3v1Tags.h"
#include "Id3v2Tags.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(tags.KeyCount(), 7);
    // Sorted, whatever order they were added in.
    EXPECT_EQ(tags.KeyName(0), "album");
    EXPECT_EQ(tags.KeyName(6), "year");
    EXPECT_EQ(tags.KeyName(7), "");
    EXPECT_EQ(tags.KeyName(-1), "");
}

TEST(Id3v1TagsTest, GenreListHas148NamesEndingWithSynthpop) {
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
    tags.SetGenre("Not A Genre");
    EXPECT_EQ(tags.GenreId(), 8);
    tags.SetGenre("SYNTHPOP");
    EXPECT_EQ(tags.GenreId(), 147);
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
    for (const Case& c :
         {Case{std::string("Song"), std::string("Song"), false},
          Case{std::string("Song"), std::string("song"), true}, Case{5, std::string("5"), false},
          Case{5, std::string(" 5 "), false}, Case{5, std::string("five"), true}, Case{5, 6, true},
          Case{std::string(""), TTagValue{}, true}}) {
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
    source.AssignTo(dest);
    EXPECT_EQ(dest.Title(), "T");
    EXPECT_EQ(dest.Artist(), "A");
    EXPECT_EQ(dest.Year(), 1999);
    EXPECT_EQ(dest.Genre(), "Jazz");
}

TEST(Id3v2TagsTest, PropertiesUseFourOrThreeLetterFrames) {
    TId3v2Tags tags;
    EXPECT_EQ(tags.KeyCount(), 24);
    tags.SetTitle("Quatre");
    EXPECT_EQ(tags.AsString("TIT2"), "Quatre");
    tags.SetUseFourLetterIds(false);
    EXPECT_EQ(tags.Title(), "");
    tags.SetTitle("Trois");
    EXPECT_EQ(tags.AsString("TT2"), "Trois");
    tags.SetTrack("3/12");
    EXPECT_EQ(tags.AsString("TRK"), "3/12");
    tags.SetUseFourLetterIds(true);
    EXPECT_EQ(tags.Title(), "Quatre");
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
    EXPECT_FALSE(tags.ReadFrom(-1));
    EXPECT_EQ(tags.Title(), "x");
    EXPECT_TRUE(tags.ReadFrom(0));
    EXPECT_EQ(tags.Title(), "");
    EXPECT_FALSE(tags.IsPresentIn(-1));
    EXPECT_TRUE(tags.WriteTo(0));
}
