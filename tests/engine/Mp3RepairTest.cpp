// A recording cut by a crash is finished at the next start: its whole frames are kept, what
// follows the last one is cut, and its ID3v1 block is appended, so that it decodes to the audio it
// held. Files that are not the recording are never touched.
#include "Mp3Repair.h"
#include "Ffprobe.h"
#include "FileHandle.h"
#include "Id3v2Tags.h"
#include "Mp3Decode.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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
    // Longer than what the repair reads at a time (4 MiB): the same frames over and over, as a
    // long recording of one tone.
    std::string longer;
    while (longer.size() < 5 * 1024 * 1024)
        longer += frames;
    const Case cases[] = {
        {"cut in the middle of a frame", frames.substr(0, frames.size() - 200)},
        {"cut after a whole frame", frames},
        // A power cut on a file system with delayed allocation: the tail reads as zeros.
        {"a tail of zeros", frames + std::string(4096, '\0')},
        {"a long recording cut in the middle of a frame", longer.substr(0, longer.size() - 300)},
        {"a tail of zeros longer than a read", frames + std::string(6 * 1024 * 1024, '\0')},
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

// Offsets past 4 GiB: a recording of more than three days at 128 kbit/s, here a few seconds of it
// followed by a hole the file system reads as zeros (it takes no room on the disk).
TEST_F(Mp3RepairTest, ARecordingLargerThan4GiBIsRepairedWithoutReadingItIntoMemory) {
    const fs::path file = folder / "enr2026-12-15-10-00-00.mp3";
    Write(file, frames);
    const uint64_t size = (uint64_t(1) << 32) + 4096;
    fs::resize_file(file, size);
    const TMp3Repair repair = FinishCutRecording(file.string(), FileIdentityOf(file.string()));
    ASSERT_EQ(repair.Outcome, TMp3Repair::rpRepaired) << repair.Error;
    EXPECT_EQ(repair.CutBytes, size - frames.size());
    EXPECT_EQ(fs::file_size(file), frames.size() + 128);
    EXPECT_EQ(DecodeMp3(file.string()).Error, "");
}

// A recording that starts with a head block, as the recorder makes them: the markers of its
// journal are written as chapters whether the file was cut or its earlier repair stopped after
// the closing block.
TEST_F(Mp3RepairTest, TheMarkersOfACutRecordingBecomeItsChapters) {
    TId3v2Tags tags;
    tags.SetRecordingTime("2026-12-15T10:00:00");
    const std::vector<uint8_t> head = Id3v2HeadBlock(tags, {}, 0, 4096);
    const std::string block(head.begin(), head.end());
    const std::vector<TChapterMark> markers{{700, "Repère 1"}, {1900, "Repère 2"}};
    struct Case {
        const char* what;
        std::string bytes;
        TMp3Repair::TOutcome outcome;
    };
    const Case cases[] = {
        {"cut in the middle of a frame", block + frames.substr(0, frames.size() - 200),
         TMp3Repair::rpRepaired},
        {"finished, without its markers", block + whole, TMp3Repair::rpWasFinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / "enr2026-12-15-10-00-00.mp3";
        Write(file, c.bytes);
        const TFileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        const TMp3Repair repair = FinishCutRecording(file.string(), FileIdentityOf(file.string()),
                                                     HeadFingerprintOf(handle.Get()), markers);
        ASSERT_EQ(repair.Outcome, c.outcome) << repair.Error;
        const std::string after = Bytes(file);
        ASSERT_GT(after.size(), head.size() + 128);
        const size_t kept = after.size() - head.size() - 128;
        EXPECT_EQ(after.compare(head.size(), kept, c.bytes, head.size(), kept), 0)
            << "the audio, unmoved";
        EXPECT_EQ(after.compare(after.size() - 128, 128, whole, whole.size() - 128, 128), 0);
        const TProbe probe = Ffprobe(file.string());
        EXPECT_EQ(probe.Error, "");
        ASSERT_EQ(probe.Chapters.size(), 2u);
        EXPECT_EQ(probe.Chapters[1].Title, "Repère 2");
        EXPECT_NEAR(probe.Chapters[0].Start, 0.7, 0.001);
        EXPECT_NEAR(probe.Chapters[1].Start, 1.9, 0.001);
        EXPECT_NEAR(probe.Chapters[1].End, repair.Seconds, 0.002);
        EXPECT_EQ(probe.Tags.at("date"), "2026-12-15T10:00:00");
        EXPECT_EQ(DecodeMp3(file.string()).Error, "");
    }
}

TEST_F(Mp3RepairTest, AFileOverwrittenInPlaceSinceItsFirstBytesWereWrittenIsLeftAsItIs) {
    const fs::path file = folder / "enr2026-12-15-10-00-00.mp3";
    std::string recording;
    while (recording.size() < FingerprintBytes * 2)
        recording += frames;
    Write(file, recording);
    const TFileIdentity identity = FileIdentityOf(file.string());
    const TFileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const std::optional<uint64_t> fingerprint = HeadFingerprintOf(handle.Get());
    ASSERT_TRUE(fingerprint);
    // Another program writes over its start: same file, same inode, other bytes.
    std::string other = recording;
    other[FingerprintBytes / 2] ^= 0x55;
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.write(other.data(), std::streamsize(other.size()));
    }
    ASSERT_EQ(FileIdentityOf(file.string()), identity);
    EXPECT_EQ(FinishCutRecording(file.string(), identity, fingerprint).Outcome,
              TMp3Repair::rpNotTheFile);
    EXPECT_TRUE(Bytes(file) == other) << "it was changed";
    // As it was written: repaired.
    Write(file, recording);
    EXPECT_EQ(FinishCutRecording(file.string(), FileIdentityOf(file.string()), fingerprint).Outcome,
              TMp3Repair::rpRepaired);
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
