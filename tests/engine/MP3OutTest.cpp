// The MP3 sink: what it hands the encoder, what ends up in the file, and how it fails.
#include "MP3Out.h"
#include "AudioProcessor.h"
#include "EngineFixtures.h"
#include "Ffprobe.h"
#include "Mp3Decode.h"
#include "MpegFrames.h"
#include "ReadBlock.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they index from the end.
std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a field by its byte offset, which ties the tests to the binary layout of the record and
// not to its member names. memcpy avoids alignment trouble. Nothing checks the range: offset plus
// sizeof(T) must stay within the record.
template <class T> T At(const TLameConfig& config, size_t offset) {
    T value{};
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&config) + offset, sizeof(T));
    return value;
}

class MP3OutTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("lutem-mp3-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the sink to the end of its input; returns its error text.
    std::string RunOut(TMP3Out& out) {
        EXPECT_TRUE(RunToEnd(out));
        return out.ThreadErrorText();
    }

    // The file name is built from bit rate and channel count only, so two calls that differ just
    // in length or mode write to the same path.
    fs::path Encode(TMP3BitRate rate, double seconds, uint32_t channels, TMP3Mode mode) {
        const fs::path path = dir / ("tone-" + std::to_string(BitRateKbps(rate)) + "-" +
                                     std::to_string(channels) + ".mp3");
        EXPECT_EQ(EncodeToneFile(path, seconds, channels, rate, mode), "");
        return path;
    }

    fs::path dir;
};

} // namespace

TEST_F(MP3OutTest, ToneEncodesAtAConstantBitRateAndDecodesToTheSameToneAndLength) {
    struct Case {
        TMP3BitRate rate;
        uint32_t channels;
        TMP3Mode mode;
    };
    for (const Case& c :
         {Case{mbr64, 2, mmStereo}, Case{mbr128, 2, mmStereo}, Case{mbr192, 2, mmJointStereo},
          Case{mbr64, 1, mmMono}, Case{mbr128, 1, mmMono}}) {
        SCOPED_TRACE(testing::Message()
                     << BitRateKbps(c.rate) << " kbit/s, " << c.channels << " channel(s)");
        const auto path = Encode(c.rate, 3.0, c.channels, c.mode);
        const auto decoded = DecodeMp3(path);
        ASSERT_EQ(decoded.Error, "");
        EXPECT_EQ(decoded.Channels, int(c.channels));
        ASSERT_FALSE(decoded.FrameBitRates.empty());
        // Checks the rate of each decoded frame, since an average would hide a frame that strays
        // from the constant rate.
        for (int kbps : decoded.FrameBitRates)
            ASSERT_EQ(kbps, int(BitRateKbps(c.rate)));
        EXPECT_NEAR(ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 2000), 1000.0,
                    5.0);
        // Three seconds, plus at most the encoder's and decoder's delay and one frame of padding.
        const double expected = 3.0 * decoded.Rate;
        const double extra = double(decoded.Frames()) - expected;
        EXPECT_GE(extra, 0);
        // With frames of 1152 samples the allowance is 1152 + 576 + 529 = 2257 samples, about 51
        // ms at 44100 Hz.
        EXPECT_LE(extra, double(decoded.FrameSamples) + 576 + 529);
        const auto bytes = FileBytes(path);
        ASSERT_GT(bytes.size(), 128u);
        // An ID3v1 tag is the last 128 bytes of a file and opens with these three letters.
        EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
    }
}

TEST_F(MP3OutTest, ConfigurationRecordHoldsTheRecordersSettings) {
    TMP3Out out;
    out.SetBitRate(mbr192);
    const TLameConfig c = out.MakeConfig(44100);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    struct Field {
        size_t offset;
        int32_t value;
    };
    // Each pair is a byte offset and the 32-bit value expected there. Offset 12 holds the sample
    // rate passed to MakeConfig and offset 24 the bit rate set above, so a member that moves or
    // changes size makes several pairs fail at once.
    for (const Field& f :
         {Field{0, 256}, Field{4, 1}, Field{8, 331}, Field{12, 44100}, Field{16, 0}, Field{20, 0},
          Field{24, 192}, Field{28, 0}, Field{52, 0}, Field{56, 0}, Field{60, -1}, Field{64, 0},
          Field{68, 0}, Field{72, 0}, Field{76, 0}, Field{80, 2}})
        EXPECT_EQ(At<int32_t>(c, f.offset), f.value) << "offset " << f.offset;
    // Everything else is zero: the fields not set, the quality and the reserved bytes.
    for (size_t offset : {32, 36, 40, 44, 48, 84, 88})
        EXPECT_EQ(At<int32_t>(c, offset), 0);
    // Runs byte by byte to the end of the 331-byte record, from just after the last 32-bit field
    // checked above.
    for (size_t i = 92; i < 331; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    out.SetBitRate(mbrAuto);
    // The automatic setting is written as a bit rate of zero.
    EXPECT_EQ(At<int32_t>(out.MakeConfig(44100), 24), 0);
}

TEST_F(MP3OutTest, ConfigurationRecordForVbrAndAverageBitRate) {
    TMP3Out out;
    out.SetEnableVBR(true);
    out.SetVBRQuality(mp3ql4);
    out.SetMaximumBitrate(mbr256);
    out.SetCRC(true);
    out.SetCopyright(true);
    // The previous test finds -1 at offset 60 without this call; here the same field has to become
    // 0. Switches in this record are -1 for on and 0 for off.
    out.SetOriginal(false);
    TLameConfig c = out.MakeConfig(22050);
    EXPECT_EQ(At<int32_t>(c, 12), 22050);
    EXPECT_EQ(At<int32_t>(c, 28), 256);
    EXPECT_EQ(At<int32_t>(c, 52), -1);
    EXPECT_EQ(At<int32_t>(c, 56), -1);
    EXPECT_EQ(At<int32_t>(c, 60), 0);
    EXPECT_EQ(At<int32_t>(c, 64), -1);
    EXPECT_EQ(At<int32_t>(c, 68), -1);
    EXPECT_EQ(At<int32_t>(c, 72), 4);
    EXPECT_EQ(At<int32_t>(c, 76), 0);
    EXPECT_EQ(At<int32_t>(c, 80), 2);
    // Setting an average rate on top of VBR changes two fields together: offset 76 goes from 0 to
    // 160 and offset 80 from 2 to 4.
    out.SetAverageBitrate(mbr160);
    // The record is a snapshot of the settings, so it has to be made again after a setter is
    // called.
    c = out.MakeConfig(22050);
    EXPECT_EQ(At<int32_t>(c, 76), 160);
    EXPECT_EQ(At<int32_t>(c, 80), 4);
}

TEST_F(MP3OutTest, AverageBitRateFileGetsItsHeaderAndDecodes) {
    // With a head block, the header goes into the first frame after it.
    for (const size_t head : {size_t(0), size_t(16384)}) {
        SCOPED_TRACE(testing::Message() << "head block of " << head << " bytes");
        const fs::path path = dir / "abr.mp3";
        TMemorySource source(SineTone(44100, 2, 1000, 2.0));
        TMP3Out out;
        out.SetInput(&source);
        out.SetEnableVBR(true);
        out.SetAverageBitrate(mbr160);
        out.SetHeadTagBytes(head);
        out.SetFileName(path);
        ASSERT_EQ(RunOut(out), "");
        const auto bytes = FileBytes(path);
        // The 64 bytes start where the audio should start: at 0 without a head block, at 16384
        // with one. In an MPEG-1 stereo frame the header's mark follows 4 bytes of frame header
        // and 32 of side information, so it lies well inside this window.
        const std::string start(bytes.begin() + ptrdiff_t(head),
                                bytes.begin() + ptrdiff_t(head) + 64);
        EXPECT_TRUE(start.find("Xing") != std::string::npos ||
                    start.find("Info") != std::string::npos);
        if (head) {
            // The block must declare exactly the size that was reserved, or a player would look
            // for the first frame in the wrong place.
            EXPECT_EQ(Id3v2BlockBytes(bytes.data()), head);
        }
        const auto decoded = DecodeMp3(path);
        EXPECT_EQ(decoded.Error, "");
        // The header's length information trims the decoder's output to the input.
        EXPECT_NEAR(double(decoded.Frames()), 2.0 * 44100, 1152);
    }
}

TEST_F(MP3OutTest, MarkersDroppedDuringARunAreChaptersPlayersList) {
    const fs::path path = dir / "marked.mp3";
    TMemorySource source(SineTone(44100, 2, 1000, 0.5));
    source.Endless = true;
    source.DelayMs = 2; // a paced input, like the capture source
    TMP3Out out;
    out.SetInput(&source);
    out.SetFileName(path);
    EXPECT_FALSE(out.AddMarker("before")) << "no run";
    // Room for the chapters is set aside ahead of the audio, so the size has to be set before the
    // run starts.
    out.SetHeadTagBytes(16384);
    out.Id3v2Tags().SetRecordingTime("2026-12-18T21:30:00");
    out.Id3v2Tags().SetEncoderSettings("Lutem MP3 Recorder, LAME 128 kbit/s");
    out.Run();
    std::vector<TChapterMark> marks;
    for (const char* title : {"Repère 1", "Repère 2"}) {
        std::this_thread::sleep_for(400ms);
        const std::optional<TChapterMark> mark = out.AddMarker(title);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->Title, title);
        marks.push_back(*mark);
    }
    // The bounds are half of the 400 ms sleeps, because a marker's time follows the recorded audio
    // and not the clock of this thread.
    EXPECT_GT(marks[0].StartMs, 200u);
    EXPECT_GT(marks[1].StartMs, marks[0].StartMs + 200);
    std::this_thread::sleep_for(300ms);
    out.Stop(true);
    // The checks below read the finished file, so the run has to be over first.
    while (out.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(out.ThreadErrorText(), "");
    EXPECT_FALSE(out.AddMarker("after")) << "the run is over";
    // The list of markers outlives the run, and the refused ones before and after it leave no
    // entry.
    EXPECT_EQ(out.Markers(), marks);

    const TProbe probe = Ffprobe(path);
    EXPECT_EQ(probe.Error, "");
    ASSERT_EQ(probe.Chapters.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(probe.Chapters[i].Title, marks[i].Title);
        // Marks are in milliseconds and the probe reports seconds: a mark at 400 is expected at
        // 0.4, give or take one millisecond.
        EXPECT_NEAR(probe.Chapters[i].Start, marks[i].StartMs / 1000.0, 0.001);
    }
    // A chapter has no end of its own when it is marked; it lasts until the next one begins.
    EXPECT_NEAR(probe.Chapters[0].End, probe.Chapters[1].Start, 0.001);
    // The last chapter ends with the audio.
    EXPECT_NEAR(probe.Chapters[1].End, probe.Duration, 0.1);
    EXPECT_EQ(probe.Tags.at("date"), "2026-12-18T21:30:00");
    EXPECT_EQ(probe.Tags.at("encoder"), "Lutem MP3 Recorder, LAME 128 kbit/s");
    EXPECT_EQ(probe.Tags.count("genre"), 0u) << "the closing block says no genre";
    const auto decoded = DecodeMp3(path);
    EXPECT_EQ(decoded.Error, "");
    EXPECT_NEAR(double(decoded.Frames()) / 44100, probe.Duration, 0.1);
    const auto bytes = FileBytes(path);
    EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
}

TEST_F(MP3OutTest, MarkersBeyondTheRoomOfTheHeadBlockAreRefused) {
    const fs::path path = dir / "full.mp3";
    TMemorySource source(SineTone(44100, 2, 1000, 0.5));
    source.Endless = true;
    source.DelayMs = 2;
    TMP3Out out;
    out.SetInput(&source);
    out.SetFileName(path);
    out.SetHeadTagBytes(300); // room for about four
    out.Run();
    // Markers are accepted only during a run, so the test waits until some audio has been recorded
    // before it adds the first.
    while (out.RecordedMs() < 100)
        std::this_thread::sleep_for(1ms);
    int taken = 0;
    // An empty result ends the loop, so taken counts only accepted markers. Titles are numbered
    // from 1: with taken at 0 the first one is "Repère 1".
    while (out.AddMarker("Repère " + std::to_string(taken + 1)))
        ++taken;
    out.Stop(true);
    while (out.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(out.ThreadErrorText(), "");
    // A range and not an exact number, since the room each marker takes depends on how the block
    // is laid out.
    EXPECT_GE(taken, 2);
    EXPECT_LE(taken, 6);
    const TProbe probe = Ffprobe(path);
    EXPECT_EQ(probe.Error, "");
    EXPECT_EQ(probe.Chapters.size(), size_t(taken)) << "every marker taken is in the file";
}

TEST_F(MP3OutTest, ARunStoppedMidwayLeavesACompleteFile) {
    const fs::path path = dir / "stopped.mp3";
    TMemorySource source(SineTone(44100, 2, 1000, 0.5));
    source.Endless = true;
    source.DelayMs = 2; // a paced input, like the capture source
    TMP3Out out;
    out.SetInput(&source);
    out.SetFileName(path);
    out.SetThreadPriority(tpTimeCritical);
    out.Run();
    std::this_thread::sleep_for(300ms);
    out.Stop(true);
    while (out.Status() != osIdle)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(out.ThreadErrorText(), "");
    const auto decoded = DecodeMp3(path);
    EXPECT_EQ(decoded.Error, "");
    // 4410 frames are a tenth of a second, a low bound for a run of about 300 ms that leaves time
    // for starting up.
    EXPECT_GT(decoded.Frames(), 44100u / 10);
    const auto bytes = FileBytes(path);
    EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
    // Stopping midway must flush the source, and do so exactly once.
    EXPECT_EQ(source.FlushCalls, 1);
}

TEST_F(MP3OutTest, AnInputThatHoldsBackIsAskedAgainAndTheFileHoldsOnlyWhatItGave) {
    const fs::path path = dir / "held-back.mp3";
    TMemorySource source(SineTone(44100, 2, 1000, 1.0));
    TAudioProcessor processor;
    processor.SetInput(&source);
    int reads = 0, heldBack = 0;
    std::vector<uint8_t> block;
    // Bytes comes in as the size asked for and goes out as the size given. Buffer is left pointing
    // into block, which is declared outside the handler so that the data is still there after it
    // returns.
    processor.OnGetData = [&](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        // Two reads in three wait for sound: nothing now, more to come.
        if (++reads % 3 != 0) {
            ++heldBack;
            processor.HoldBack();
            return;
        }
        // In 16-bit stereo, 8820 bytes are 2205 frames or 50 ms. One second then needs at least 20
        // reads that give data, with about 40 held back around them, so the bound of 20 below is
        // met with room to spare.
        block.resize(std::min<uint32_t>(Bytes, 8820));
        bool end = false;
        Bytes = ReadBlock(&source, block.data(), uint32_t(block.size()), end);
        // No data without a call to HoldBack means the end of the input, which is what lets the
        // run finish. A read that holds back must therefore return before it gets here.
        Buffer = Bytes ? block.data() : nullptr;
    };
    TMP3Out out;
    out.SetInput(&processor);
    out.SetFileName(path);
    EXPECT_EQ(RunOut(out), "");
    EXPECT_GT(heldBack, 20);
    EXPECT_EQ(out.RecordedMs(), 1000) << "the recording's time counts what was given";
    const auto decoded = DecodeMp3(path);
    ASSERT_EQ(decoded.Error, "");
    const double extra = double(decoded.Frames()) - 44100;
    EXPECT_GE(extra, 0) << "the whole second, though most reads gave nothing";
    EXPECT_LE(extra, double(decoded.FrameSamples) + 576 + 529);
}

TEST_F(MP3OutTest, ARunWithATimeLimitHoldsExactlyThatLongAndSaysItReachedIt) {
    struct Case {
        std::chrono::milliseconds limit;
        std::optional<std::chrono::milliseconds> stopAfter; // the user's Stop, before the limit
    };
    // The 333 ms limit is 14685.3 sample frames, which is no whole number of 1152-sample MP3
    // frames, so the cut has to fall inside one. The last case stops long before its limit and
    // must not claim to have reached it.
    for (const Case& c :
         {Case{1500ms, std::nullopt}, Case{333ms, std::nullopt}, Case{20000ms, 300ms}}) {
        SCOPED_TRACE(testing::Message() << c.limit.count() << " ms");
        const fs::path path = dir / "timed.mp3";
        TMemorySource source(SineTone(44100, 2, 1000, 0.5));
        source.Endless = true;
        source.DelayMs = 2; // a paced input that never ends, like the capture source
        TMP3Out out;
        out.SetInput(&source);
        out.SetFileName(path);
        out.SetTimeLimit(c.limit);
        out.Run();
        if (c.stopAfter) {
            std::this_thread::sleep_for(*c.stopAfter);
            out.Stop(true);
        }
        // The deadline lies beyond the longest limit of 20 seconds, so a Stop that was ignored
        // shows up as a wrong LimitReached and not as a timeout.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (out.Status() != osIdle && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(out.Status(), osIdle) << "the run never ended by itself";
        EXPECT_EQ(out.ThreadErrorText(), "");
        EXPECT_EQ(out.LimitReached(), !c.stopAfter);
        const auto decoded = DecodeMp3(path);
        ASSERT_EQ(decoded.Error, "");
        // The length of a run stopped by hand depends on timing, so only the timed runs are
        // measured.
        if (c.stopAfter) continue;
        // The time asked for, plus only the encoder's and decoder's delay and one frame's padding.
        const double extra = double(decoded.Frames()) - double(c.limit.count()) * 44.1;
        EXPECT_GE(extra, 0);
        EXPECT_LE(extra, double(decoded.FrameSamples) + 576 + 529);
        const auto bytes = FileBytes(path);
        EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
    }
}

TEST_F(MP3OutTest, ClosingTagCarriesTheId3v1FieldsCutTo30Bytes) {
    struct Case {
        std::string title;
        uint16_t year;
        std::string yearBytes;
    };
    // The three cases are an empty tag, a title of 40 letters that is cut to 30, and a short title
    // that is padded. The year 123 does not have four digits and is written as four zero bytes,
    // just like year 0.
    for (const Case& c :
         {Case{"", 0, std::string(4, '\0')}, Case{std::string(40, 'T'), 2008, "2008"},
          Case{"Court", 123, std::string(4, '\0')}}) {
        const fs::path path = dir / "tagged.mp3";
        {
            // The old file is far larger than 0.2 seconds of MP3, so a size below 100000 further
            // down proves that its content is gone. The inner scope closes it before the sink
            // opens the same path.
            std::ofstream(path) << std::string(100000, 'x'); // replaced, not appended to
        }
        TMemorySource source(SineTone(44100, 2, 440, 0.2));
        TMP3Out out;
        out.SetInput(&source);
        out.SetFileName(path);
        TId3v1Tags tags;
        tags.SetTitle(c.title);
        tags.SetYear(c.year);
        if (!c.title.empty()) {
            tags.SetArtist("Artiste");
            tags.SetComment(std::string(31, 'c'));
        }
        out.SetId3v1Tags(tags);
        ASSERT_EQ(RunOut(out), "");
        const auto bytes = FileBytes(path);
        ASSERT_LT(bytes.size(), 100000u);
        const std::string tag(bytes.end() - 128, bytes.end());
        EXPECT_EQ(tag.substr(0, 3), "TAG");
        // Appending 30 zero bytes and then cutting to 30 gives the expected field for short and
        // long titles alike.
        EXPECT_EQ(tag.substr(3, 30), (c.title + std::string(30, '\0')).substr(0, 30));
        // ID3v1 places the title at 3, the artist at 33, the year at 93, the comment at 97 and the
        // genre in the last byte, 127.
        EXPECT_EQ(tag.substr(93, 4), c.yearBytes);
        EXPECT_EQ(uint8_t(tag[127]), 0xFF) << "no genre, not genre 0 (Blues)";
        if (c.title.empty()) {
            // The 124 bytes from 3 to 126 are everything between the opening letters and the genre
            // byte.
            EXPECT_EQ(tag.substr(3, 124), std::string(124, '\0'));
        } else {
            EXPECT_EQ(tag.substr(33, 7), "Artiste");
            // The comment set above has 31 letters. The last one must be dropped, because the byte
            // after the field is the genre.
            EXPECT_EQ(tag.substr(97, 30), std::string(30, 'c'));
        }
    }
}

TEST_F(MP3OutTest, FilesThatCannotBeCreatedEndTheRunWithAClearError) {
    struct Case {
        fs::path path;
        std::string error;
    };
    // The setter accepts all three paths; the failure appears only once the sink runs, as the text
    // of its thread error.
    for (const Case& c : {Case{"", "File name is not assigned."},
                          Case{dir / "missing" / "x.mp3", "No such file or directory"},
                          Case{dir, "Is a directory"}}) {
        TMemorySource source(SineTone(44100, 2, 440, 0.2));
        TMP3Out out;
        out.SetInput(&source);
        out.SetFileName(c.path);
        std::atomic<int> errors{0};
        out.OnThreadException = [&](TAuComponent*) { ++errors; };
        EXPECT_EQ(RunOut(out), c.error);
        // The error is announced exactly once, and the sink is idle again afterwards instead of
        // being stuck in a failed run.
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(out.Status(), osIdle);
    }
    // The missing folder must not be created as a side effect of trying to open the file.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(MP3OutTest, AFullDiskIsReportedNotHidden) {
    // On Linux this device can be opened normally but fails each write for lack of space, which
    // exercises the error path of writing and not that of opening.
    if (!fs::exists("/dev/full")) SKIP_OR_FAIL("/dev/full is missing");
    TMemorySource source(SineTone(44100, 2, 440, 1.0));
    TMP3Out out;
    out.SetInput(&source);
    out.SetFileName("/dev/full");
    EXPECT_EQ(RunOut(out), "No space left on device");
}

TEST_F(MP3OutTest, EncoderStaysLoadedUntilTheLastSinkIsGone) {
    // The library is shared by the whole process, so this holds only while no other MP3 sink
    // exists. For that reason the fixture has no sink as a member.
    EXPECT_FALSE(EncoderLibraryLoaded());
    // Held by pointer so that the test can choose the moment at which the last sink goes.
    auto first = std::make_unique<TMP3Out>();
    {
        TMP3Out second;
        EXPECT_TRUE(EncoderLibraryLoaded());
    }
    // The second sink is gone, but the first one still keeps the library loaded.
    EXPECT_TRUE(EncoderLibraryLoaded());
    EXPECT_NE(EncoderEntries().InitStream, nullptr);
    first.reset();
    EXPECT_FALSE(EncoderLibraryLoaded());
}

TEST(LameEncoderTest, RefusesARecordOfAnotherKindAndUnknownStreams) {
    TLameConfig config{};
    uint32_t samples = 0, size = 0;
    THBeStream stream = 0;
    // The record is all zeros, so its Kind is not LameConfigKind and it is refused before any
    // stream exists.
    EXPECT_EQ(beInitStream(&config, &samples, &size, &stream), BE_ERR_INVALID_FORMAT);
    uint32_t produced = 0;
    // No stream has been opened yet, so this handle cannot be a valid one. It has to be refused by
    // encoding and closing alike.
    EXPECT_EQ(beEncodeChunk(12345, 0, nullptr, nullptr, &produced), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(beCloseStream(12345), BE_ERR_INVALID_HANDLE);
    // A valid record: one MPEG-1 frame of stereo samples per chunk.
    config.Kind = LameConfigKind;
    config.StructVersion = 1;
    config.StructSize = 331;
    config.SampleRate = 44100;
    config.BitRate = 128;
    ASSERT_EQ(beInitStream(&config, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
    // Samples are counted over both channels: 1152 for each of the two makes 2304.
    EXPECT_EQ(samples, 2304u);
    // For 2304 samples the output buffer must hold at least 2880 + 7200 = 10080 bytes, the worst
    // case LAME asks callers to allow for.
    EXPECT_GE(size, samples * 5 / 4 + 7200);
    EXPECT_EQ(beCloseStream(stream), BE_ERR_SUCCESSFUL);
}
