// Cutting a recording to a part of it without re-encoding: the part's frames byte for byte, a
// silent lead-in that carries the bit reservoir (no noise at the start), the tags kept and the
// chapters moved.
#include "Mp3Trim.h"
#include "EngineFixtures.h"
#include "Ffprobe.h"
#include "FileHandle.h"
#include "Id3v2Block.h"
#include "MP3Out.h"
#include "Mp3Decode.h"

#include <gtest/gtest.h>

#include <cmath>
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

class Mp3TrimTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lutem-trim-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A recording as the recorder makes them: a head block, frames, the closing block.
    fs::path Record(const char* name, double seconds, bool vbr,
                    const std::vector<TChapterMark>& marks) {
        const fs::path path = folder / name;
        TMemorySource source(SineTone(44100, 2, 1000, seconds));
        TMP3Out out;
        out.SetInput(&source);
        out.SetHeadTagBytes(16384);
        out.Id3v2Tags().SetRecordingTime("2026-12-18T10:00:00");
        out.Id3v1Tags().SetTitle("Conférence");
        out.SetEnableVBR(vbr);
        out.SetFileName(path);
        EXPECT_TRUE(RunToEnd(out));
        EXPECT_EQ(out.ThreadErrorText(), "");
        // The markers as the end of a recording writes them.
        std::string bytes = Bytes(path);
        const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 16384);
        const std::vector<uint8_t> marked =
            Id3v2WithChapters(head, marks, uint32_t(seconds * 1000));
        EXPECT_EQ(marked.size(), head.size());
        std::copy(marked.begin(), marked.end(), bytes.begin());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    TMp3Trim Trim(const fs::path& source, const fs::path& target, int64_t startMs, int64_t endMs,
                  const std::function<bool(double)>& progress = {}) {
        const TFileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        const TFileHandle out(
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        return TrimMp3(in.Get(), out.Get(), startMs, endMs, progress);
    }

    fs::path folder;
};

} // namespace

TEST_F(Mp3TrimTest, ThePartKeepsItsFramesByteForByteStartsSilentThenCleanAndKeepsItsTags) {
    const std::vector<TChapterMark> marks{
        {1000, "Repère 1"}, {3000, "Repère 2"}, {5000, "Repère 3"}, {8000, "Repère 4"}};
    struct Case {
        const char* what;
        bool vbr;
        int64_t start, end;
        std::vector<std::string> chapters; // the ones kept: the one under way at the start too
    };
    const Case cases[] = {
        {"the middle", false, 2300, 7100, {"Repère 1", "Repère 2", "Repère 3"}},
        {"from the start", false, 0, 4000, {"Repère 1", "Repère 2"}},
        {"to the end", false, 6000, 10000, {"Repère 3", "Repère 4"}},
        {"the middle of a VBR recording", true, 2300, 7100, {"Repère 1", "Repère 2", "Repère 3"}},
    };
    bool leadInSeen = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = Record(c.vbr ? "vbr.mp3" : "cbr.mp3", 10, c.vbr, marks);
        const fs::path target = folder / "part.mp3";
        double lastShare = -1;
        const TMp3Trim trim = Trim(source, target, c.start, c.end, [&](double share) {
            EXPECT_GE(share, lastShare);
            lastShare = share;
            return true;
        });
        ASSERT_EQ(trim.Error, "");
        EXPECT_EQ(lastShare, 1.0);
        leadInSeen = leadInSeen || trim.LeadIn > 0;
        // The cut falls on frames: within one frame of each point asked for.
        const double frame = 1152.0 / 44100;
        EXPECT_LE(trim.From, c.start / 1000.0 + 1e-9);
        EXPECT_GT(trim.From, c.start / 1000.0 - frame);
        EXPECT_NEAR(trim.Seconds - trim.LeadIn, (c.end - c.start) / 1000.0, 2 * frame);

        const std::string before = Bytes(source), after = Bytes(target);
        ASSERT_GT(after.size(), 16384u + 128);
        // Past the lead-in and the four frames that fade in (417 or 418 bytes each at 128 kbit/s,
        // fewer in VBR).
        const size_t skipped = (size_t(trim.LeadIn / frame + 0.5) + 4) * 418 + 2;
        const std::string part =
            after.substr(16384 + skipped, after.size() - 16384 - skipped - 128);
        EXPECT_NE(before.find(part), std::string::npos) << "the frames are copied, not re-encoded";
        EXPECT_EQ(after.substr(after.size() - 128), before.substr(before.size() - 128));

        const TDecodedMp3 decoded = DecodeMp3(target.string());
        EXPECT_EQ(decoded.Error, "") << "every frame decodes";
        ASSERT_GT(decoded.Frames(), 44100u);
        // Silence, then the tone at its level: no sample louder than the tone (a click). As
        // libmpg123 and as FFmpeg decode it (mpv, VLC): FFmpeg plays a frame whose data lies in
        // the frame before it, libmpg123 does not.
        const size_t soundFrom = size_t((trim.LeadIn + 0.04) * 44100);
        for (const auto& [decoder, samples] :
             {std::pair{"libmpg123", decoded.Samples},
              std::pair{"FFmpeg", FfmpegSamples(target.string())}}) {
            SCOPED_TRACE(decoder);
            ASSERT_GT(samples.size(), 44100u);
            int loudest = 0, loudestInLeadIn = 0;
            for (size_t i = 0; i < samples.size(); ++i) {
                const int v = std::abs(int(samples[i]));
                loudest = std::max(loudest, v);
                if (i / 2 < size_t(trim.LeadIn * 44100))
                    loudestInLeadIn = std::max(loudestInLeadIn, v);
            }
            EXPECT_LT(loudest, int(0.5 * 32768 * 1.1)) << "a click at the cut";
            EXPECT_LT(loudestInLeadIn, 10) << "the lead-in is silent";
        }
        EXPECT_NEAR(ToneLevel(decoded.Samples, 2, 44100, 1000, soundFrom), -6.0, 1.0);

        const TProbe probe = Ffprobe(target.string());
        EXPECT_EQ(probe.Error, "");
        EXPECT_NEAR(probe.Duration, trim.Seconds, 0.1) << "no header of the whole file's length";
        EXPECT_EQ(probe.Tags.count("date") ? probe.Tags.at("date") : "", "2026-12-18T10:00:00");
        ASSERT_EQ(probe.Chapters.size(), c.chapters.size());
        for (size_t i = 0; i < c.chapters.size(); ++i) {
            EXPECT_EQ(probe.Chapters[i].Title, c.chapters[i]);
            const double was = std::stoi(c.chapters[i].substr(c.chapters[i].size() - 1));
            const double at = marks[size_t(was) - 1].StartMs / 1000.0;
            EXPECT_NEAR(probe.Chapters[i].Start, at < trim.From ? 0 : at - trim.From + trim.LeadIn,
                        0.002);
        }
        EXPECT_NEAR(probe.Chapters.back().End, trim.Seconds, 0.002);
    }
    EXPECT_TRUE(leadInSeen) << "no case needed the frames before its first one";
}

TEST_F(Mp3TrimTest, ACancelledTrimOrAFileWithoutSoundSaysSo) {
    const fs::path source = Record("cbr.mp3", 3, false, {});
    const TMp3Trim cancelled =
        Trim(source, folder / "part.mp3", 500, 2500, [](double) { return false; });
    EXPECT_EQ(cancelled.Error, "Rognage annulé.");
    std::ofstream(folder / "text.mp3") << std::string(5000, 'x');
    EXPECT_EQ(Trim(folder / "text.mp3", folder / "part.mp3", 0, 1000).Error,
              "Le fichier ne contient pas de son MP3.");
}

// Files players read, though not as the recorder writes them: an encoder's Info frame in another
// channel mode than its audio (as FFmpeg writes them), a damaged frame in the middle, zeros
// between the tag and the first frame. The part asked for comes out whole.
TEST_F(Mp3TrimTest, FilesWithAnOddInfoFrameADamagedFrameOrJunkAreTrimmedAsPlayersReadThem) {
    struct Case {
        const char* what;
        bool vbr;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"an Info frame in joint stereo before stereo frames", true,
         [](std::string& bytes) { bytes[16384 + 3] = char((bytes[16384 + 3] & 0x3F) | 0x40); }},
        {"a frame header zeroed at 4 s", false,
         [](std::string& bytes) {
             const size_t at = bytes.find(std::string("\xFF\xFB", 2), 16384 + 4 * 16000);
             bytes[at] = bytes[at + 1] = 0;
         }},
        {"64 zeros between the tag and the first frame", false,
         [](std::string& bytes) { bytes.insert(16384, std::string(64, '\0')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = Record("odd.mp3", 8, c.vbr, {});
        std::string bytes = Bytes(source);
        c.change(bytes);
        std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;
        const TMp3Trim trim = Trim(source, folder / "part.mp3", 1000, 7000);
        ASSERT_EQ(trim.Error, "");
        EXPECT_NEAR(trim.Seconds - trim.LeadIn, 6.0, 3 * 1152.0 / 44100);
        const TProbe probe = Ffprobe((folder / "part.mp3").string());
        EXPECT_NEAR(probe.Duration, trim.Seconds, c.vbr ? 0.6 : 0.1);
    }
}
