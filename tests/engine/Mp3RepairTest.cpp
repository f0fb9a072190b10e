// A recording cut by a crash is finished at the next start: its whole frames are kept, what
// follows the last one is cut, and its ID3v1 block is appended, so that it decodes to the audio it
// held. Files that are not the recording are never touched.
#include "Mp3Repair.h"
#include "Mp3Decode.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Mp3RepairTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lutem-repair-" + std::to_string(getpid()));
        fs::create_directories(folder);
        ASSERT_EQ(EncodeToneFile((folder / "whole.mp3").string(), 3.0, 2, mbr128, mmStereo), "");
        whole = Bytes(folder / "whole.mp3");
        // What a writer killed mid-file leaves: the frames without the closing block.
        frames = whole.substr(0, whole.size() - 128);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    std::string whole, frames;
};

} // namespace

TEST_F(Mp3RepairTest, ACutRecordingKeepsItsWholeFramesAndGetsItsTag) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in the middle of a frame", frames.substr(0, frames.size() - 200)},
        {"cut after a whole frame", frames},
        // A power cut on a file system with delayed allocation: the tail reads as zeros.
        {"a tail of zeros", frames + std::string(4096, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / "enr2026-12-15-10-00-00.mp3";
        Write(file, c.bytes);
        // What must go, as the decoder walks the frames: whatever follows the last whole one.
        const uint64_t wholeFrames = EndOfWholeFrames(file.string());
        ASSERT_GT(wholeFrames, 0u);
        const TMp3Repair repair = FinishCutRecording(file.string(), FileIdentityOf(file.string()));
        ASSERT_EQ(repair.Outcome, TMp3Repair::rpRepaired) << repair.Error;
        EXPECT_EQ(repair.CutBytes, c.bytes.size() - wholeFrames);
        if (c.bytes.size() != frames.size()) {
            EXPECT_GT(repair.CutBytes, 0u);
        }
        const std::string after = Bytes(file);
        ASSERT_GT(after.size(), 128u);
        EXPECT_EQ(after.compare(after.size() - 128, 128, whole, whole.size() - 128, 128), 0)
            << "the closing block a normal end writes";
        EXPECT_EQ(after.size() - 128 + repair.CutBytes, c.bytes.size());
        EXPECT_EQ(EndOfWholeFrames(file.string()), wholeFrames) << "every frame kept is whole";
        const TDecodedMp3 decoded = DecodeMp3(file.string());
        EXPECT_EQ(decoded.Error, "");
        EXPECT_NEAR(repair.Seconds, double(decoded.Frames()) / decoded.Rate, 0.03);
        EXPECT_GT(repair.Seconds, 2.9);
        EXPECT_NEAR(ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 2), 1000, 5);
    }
}

TEST_F(Mp3RepairTest, FilesThatAreNotTheRecordingOrHoldNoAudioAreLeftAsTheyAre) {
    const fs::path file = folder / "enr2026-12-15-10-00-00.mp3";
    Write(file, frames);
    const TFileIdentity recorded = FileIdentityOf(file.string());
    ASSERT_NE(recorded, TFileIdentity{});

    // Replaced since: another file at the same name (here one made while the recording was still
    // there, so that it cannot reuse its inode number).
    Write(folder / "other", frames);
    fs::remove(file);
    fs::rename(folder / "other", file);
    EXPECT_EQ(FinishCutRecording(file.string(), recorded).Outcome, TMp3Repair::rpNotTheFile);
    EXPECT_TRUE(Bytes(file) == frames);

    // A link where the recording was, even to the recording itself.
    const fs::path target = folder / "target.mp3";
    Write(target, frames);
    fs::remove(file);
    fs::create_symlink(target, file);
    EXPECT_EQ(FinishCutRecording(file.string(), FileIdentityOf(target.string())).Outcome,
              TMp3Repair::rpNotTheFile);
    EXPECT_TRUE(Bytes(target) == frames);

    // Gone.
    fs::remove(file);
    EXPECT_EQ(FinishCutRecording(file.string(), recorded).Outcome, TMp3Repair::rpNotTheFile);

    // No audio: left whole, whatever it holds.
    const std::string text = "pas de son ici, rien que du texte";
    Write(file, text);
    EXPECT_EQ(FinishCutRecording(file.string(), FileIdentityOf(file.string())).Outcome,
              TMp3Repair::rpNoAudio);
    EXPECT_EQ(Bytes(file), text);

    // Finished already (the end was written before the crash): nothing changes.
    Write(file, whole);
    const TMp3Repair finished = FinishCutRecording(file.string(), FileIdentityOf(file.string()));
    EXPECT_EQ(finished.Outcome, TMp3Repair::rpWasFinished);
    EXPECT_TRUE(Bytes(file) == whole);
}
