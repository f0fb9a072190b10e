// The engine's file stream on real files, and the errors the system reports for bad ones.
#include "AuFileStream.h"
#include "AuException.h"
#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder, named by process id so that test processes running side by side
// do not share one.
class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lutem-fs-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Only opens the stream, so the text comes from the constructor; an empty result means that it
    // opened. Other exception types pass through and fail the test.
    std::string ErrorOf(const std::string& path, uint16_t mode) {
        try {
            TAuFileStream stream(path, mode);
        } catch (const EAuException& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir;
};

} // namespace

// The old file has 28 bytes, so a Size of 5 after the write shows that fmCreate emptied it first.
TEST_F(FileStreamTest, CreateWritesAFileAnewThatReadModeReadsBack) {
    const std::string path = dir / "a.bin";
    { std::ofstream(path) << "old contents that are longer"; }
    {
        TAuFileStream out(path, TAuFileStream::fmCreate);
        out.WriteBuffer("hello", 5);
        EXPECT_EQ(out.Size(), 5);
        out.Close();
    }
    TAuFileStream in(path, TAuFileStream::fmOpenRead | TAuFileStream::fmShareDenyWrite);
    char buffer[16] = {};
    // Read may return fewer bytes than asked, here 5 of 16, while ReadBuffer raises unless it gets
    // them all. After the seek to 1, four bytes reach the end and one more is too many.
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(in.Seek(1, TAuFileStream::soBeginning), 1);
    in.ReadBuffer(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_THROW(in.ReadBuffer(buffer, 1), EAuException);
}

TEST_F(FileStreamTest, AccessBitsDecideWhatTheStreamMayDo) {
    const std::string path = dir / "b.bin";
    std::ofstream(path) << "12345";
    {
        // Opening succeeds; it is the write that must be refused.
        TAuFileStream readOnly(path, TAuFileStream::fmOpenRead);
        EXPECT_THROW(readOnly.WriteBuffer("x", 1), EAuException);
    }
    {
        TAuFileStream readWrite(path, TAuFileStream::fmOpenReadWrite);
        // Appending gives 5 + 1 = 6 bytes. An open that emptied the file would leave 1, and a
        // write at the start would leave 5.
        readWrite.Seek(0, TAuFileStream::soEnd);
        readWrite.WriteBuffer("6", 1);
        readWrite.Close();
    }
    TAuFileStream check(path, TAuFileStream::fmOpenRead);
    EXPECT_EQ(check.Size(), 6);
}

TEST_F(FileStreamTest, FilesThatCannotBeOpenedGiveTheSystemsMessage) {
    EXPECT_EQ(ErrorOf(dir / "missing" / "x.mp3", TAuFileStream::fmCreate),
              "No such file or directory");
    EXPECT_EQ(ErrorOf(dir / "absent.mp3", TAuFileStream::fmOpenRead), "No such file or directory");
    EXPECT_EQ(ErrorOf(dir, TAuFileStream::fmOpenRead), "Is a directory");
    // Root may write anywhere: the folder is tried with an ordinary user's rights.
    fs::create_directories(dir / "locked");
    // Creating a file takes write permission on its folder, which is left out here; reading and
    // entering stay allowed.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    TWithoutPrivileges user;
    // Root passes permission checks, so the next expectation means something only once the rights
    // are really dropped.
    ASSERT_NE(geteuid(), 0u);
    EXPECT_EQ(ErrorOf(dir / "locked" / "x.mp3", TAuFileStream::fmCreate), "Permission denied");
}

TEST_F(FileStreamTest, AFullDiskIsAnErrorNotAShortFile) {
    if (!fs::exists("/dev/full")) SKIP_OR_FAIL("/dev/full is missing");
    // Linux opens /dev/full normally and fails each write to it with ENOSPC, so the error must
    // come from WriteBuffer itself, not wait for Close.
    TAuFileStream full("/dev/full", TAuFileStream::fmOpenWrite);
    try {
        full.WriteBuffer("data", 4);
        FAIL() << "a write to a full device must raise";
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "No space left on device");
    }
}
