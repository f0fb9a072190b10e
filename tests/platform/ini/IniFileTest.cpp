// The settings file: reading with defaults, writing one value while keeping every other line.
#include "IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as they are on disk, so expected strings can be compared byte
// for byte. A file that can't be opened gives an empty string, not an error.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(IniFileTest, ReadsIgnoringCaseAndGivesDefaultsForWhatIsMissing) {
    // The text mixes what a reader has to cope with: spaces around "=", quotes around a value, and
    // both "\n" and "\r\n" line ends. None of these may show up in the values found: "Quality = 2"
    // gives "2", and Name gives "Micro USB" without a trailing "\r".
    const std::string text = "; réglages\n[QualityRecord]\nQuality = 2\n\n[Input]\r\nname=Micro "
                             "USB\r\n[PlaylistPath]\nalice=\"/home/alice/Enr/\"\n";
    struct Case {
        std::string section, key;
        std::optional<std::string> value;
    };
    for (const Case& c :
         {Case{"qualityrecord", "QUALITY", "2"}, Case{"Input", "Name", "Micro USB"},
          Case{"PlaylistPath", "alice", "/home/alice/Enr/"},
          Case{"PlaylistPath", "bob", std::nullopt}, Case{"Missing", "Quality", std::nullopt}})
        EXPECT_EQ(IniFind(text, c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IniFileTest, WritingReplacesOneValueAndKeepsTheRest) {
    const std::string text = "; garde-moi\n[PlaylistPath]\nalice=/a/\n\n[Input]\r\nName=X\r\n";
    // The section is found whatever its case and its header keeps its spelling, while the key
    // takes the caller's: "alice" becomes "ALICE".
    EXPECT_EQ(IniReplace(text, "playlistpath", "ALICE", "/b/"),
              "; garde-moi\n[PlaylistPath]\nALICE=/b/\n\n[Input]\r\nName=X\r\n");
    // A new key goes right after the section's last value, before the blank line that sets off the
    // next section.
    EXPECT_EQ(IniReplace(text, "PlaylistPath", "bob", "/c/"),
              "; garde-moi\n[PlaylistPath]\nalice=/a/\nbob=/c/\n\n[Input]\r\nName=X\r\n");
    EXPECT_EQ(IniReplace("", "QualityRecord", "Quality", "1"), "[QualityRecord]\nQuality=1\n");
    // The last line has no line end, so one is added before the new section, in the "\r\n" style
    // the text already uses.
    EXPECT_EQ(IniReplace("[A]\r\nk=1", "B", "k", "2"), "[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
}

TEST(IniFileTest, FileAccessOneValuePerCall) {
    const fs::path dir = fs::temp_directory_path() / ("lutem-ini-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = dir / "prefs.ini";
    EXPECT_EQ(IniReadInteger(path, "QualityRecord", "Quality", 1), 1);
    EXPECT_FALSE(fs::exists(path)); // reading never creates the file
    ASSERT_TRUE(IniWriteString(path, "QualityRecord", "Quality", "7"));
    ASSERT_TRUE(IniWriteString(path, "Input", "Name", "Moniteur de Null Output"));
    EXPECT_EQ(IniReadInteger(path, "QualityRecord", "Quality", 1), 7);
    EXPECT_EQ(IniReadString(path, "Input", "Name", ""), "Moniteur de Null Output");
    ASSERT_TRUE(IniWriteString(path, "QualityRecord", "Quality", "-3"));
    EXPECT_EQ(IniReadInteger(path, "QualityRecord", "Quality", 1), -3);
    // Text that isn't a number is stored as given, yet reading it as an integer gives the caller's
    // default, here 1.
    ASSERT_TRUE(IniWriteString(path, "QualityRecord", "Quality", "beaucoup"));
    EXPECT_EQ(IniReadInteger(path, "QualityRecord", "Quality", 1), 1);
    // Quality was written three times but stands once, in its first place, ahead of the section
    // added after it.
    EXPECT_EQ(Contents(path),
              "[QualityRecord]\nQuality=beaucoup\n[Input]\nName=Moniteur de Null Output\n");
    // A folder that cannot be written: the write fails and nothing changes.
    EXPECT_FALSE(IniWriteString((dir / "missing" / "prefs.ini").string(), "A", "k", "v"));
    fs::remove_all(dir);
}

// In a folder others may write to, someone places links where the settings' temporary file could
// go, to files of the user's: writing a setting must neither touch them nor become a link.
TEST(IniFileTest, WritingNeverGoesThroughALinkPlacedBeforehand) {
    const fs::path dir =
        fs::temp_directory_path() / ("lutem-ini-links-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "prefs.ini";
    const fs::path victim = dir / "document.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(victim) << "précieux";
    std::ofstream(path) << "[Input]\nName=Micro\n";
    const std::string pid = std::to_string(getpid());
    for (const std::string& name : {path.string() + ".tmp" + pid, path.string() + ".tmp",
                                    path.string() + ".new", path.string() + "~"})
        fs::create_symlink(victim, name);
    ASSERT_TRUE(IniWriteString(path.string(), "QualityRecord", "Quality", "2"));
    EXPECT_EQ(Contents(victim), "précieux");
    // Contents follows links, so the right text alone would not show that the settings file is
    // still a plain file.
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(Contents(path), "[Input]\nName=Micro\n[QualityRecord]\nQuality=2\n");
    // Nothing left behind but what was there.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    // The settings file, the document and the four links, each link counted as an entry of its
    // own.
    EXPECT_EQ(entries, 6u);
    fs::remove_all(dir);
}
