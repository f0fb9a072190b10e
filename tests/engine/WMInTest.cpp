// The MP3 file source: exact durations, the reader's format choice, validity of files that are no
// MP3 at all, ranges, seeking and looping, and the PCM it hands out.
#include "WMIn.h"
#include "BlockingFiles.h"
#include "EngineFixtures.h"
#include "MP3Out.h"
#include "Mp3Decode.h"
#include "ReadBlock.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Uncompressed sound, as a WAV or AIFF file renamed .mp3 holds: its quiet samples are full of
// bytes that look like frame headers, which the decoder would play as loud noise. A tone with
// hiss, as a microphone gives: a pure tone alone does not fool the decoder.
std::string NoisyTonePcm(std::mt19937& random) {
    std::string pcm;
    std::normal_distribution<double> hiss(0.0, 300.0);
    for (int i = 0; i < 2 * 44100; ++i) {
        const auto sample = static_cast<int16_t>(3000.0 * std::sin(i * 0.0627) + hiss(random));
        for (int channel = 0; channel < 2; ++channel) {
            pcm += static_cast<char>(sample & 0xFF);
            pcm += static_cast<char>((sample >> 8) & 0xFF);
        }
    }
    return pcm;
}

// 16-bit stereo 44.1 kHz PCM with the header of a WAV file.
std::string WaveFileOf(const std::string& pcm) {
    const auto le32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
    };
    return "RIFF" + le32(uint32_t(36 + pcm.size())) + "WAVEfmt " + le32(16) +
           std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(44100 * 4) +
           std::string("\x04\x00\x10\x00", 4) + "data" + le32(uint32_t(pcm.size())) + pcm;
}

// A reader whose outputs, formats and duration a test writes down.
class TScriptedReader : public ISyncReader {
public:
    struct Script {
        TWaveFormat current{2, 44100, 16};
        std::vector<TOutputFormat> formats{{true, {2, 44100, 16}}};
        std::optional<TAttribute> duration;
        int chosen = -1;
    };
    explicit TScriptedReader(Script& script) : FScript(script) {}

    HRESULT OpenStream(TAudioStream&) override { return S_OK; }
    HRESULT GetOutputCount(uint32_t& count) override {
        count = 2; // a video output first, then the audio output
        return S_OK;
    }
    bool OutputIsAudio(uint32_t output) override { return output == 1; }
    TWaveFormat CurrentFormat(uint32_t) override { return FScript.current; }
    uint32_t FormatCount(uint32_t) override { return uint32_t(FScript.formats.size()); }
    TOutputFormat Format(uint32_t, uint32_t i) override { return FScript.formats[i]; }
    HRESULT SetOutputSetting(uint32_t, const std::string&, int32_t) override { return S_OK; }
    HRESULT SetOutputFormat(uint32_t, uint32_t index) override {
        FScript.chosen = int(index);
        return S_OK;
    }
    uint16_t StreamNumberForOutput(uint32_t) override { return 2; }
    HRESULT SetReadStreamSamples(uint16_t) override { return S_OK; }
    std::optional<TAttribute> Attribute(const std::string& name) override {
        return name == "Duration" ? FScript.duration : std::nullopt;
    }
    bool GetNextSample(uint16_t, const uint8_t*&, uint32_t&) override { return false; }
    HRESULT SetRange(uint64_t) override { return S_OK; }
    void Close() override {}

private:
    Script& FScript;
};

class WMInTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lutem-wmin-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        SetSyncReaderFactory(nullptr);
        fs::remove_all(dir);
    }

    fs::path Encode(const std::string& name, double seconds, uint32_t channels,
                    TMP3BitRate rate = mbr128) {
        const fs::path path = dir / name;
        EXPECT_EQ(
            EncodeToneFile(path, seconds, channels, rate, channels == 1 ? mmMono : mmJointStereo),
            "");
        return path;
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void UseScript(TScriptedReader::Script& script) {
        SetSyncReaderFactory([&script] { return std::make_unique<TScriptedReader>(script); });
    }

    fs::path dir;
};

} // namespace

TEST_F(WMInTest, DurationOfGeneratedFilesMatchesTheirDecodedSampleCount) {
    struct Case {
        double seconds;
        uint32_t channels;
        TMP3BitRate rate;
    };
    for (const Case& c : {Case{0.3, 2, mbr128}, Case{3.0, 2, mbr64}, Case{7.5, 2, mbr192},
                          Case{2.0, 1, mbr64}, Case{12.25, 1, mbr128}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.channels << " ch, "
                                        << BitRateKbps(c.rate) << " kbit/s");
        const auto path = Encode("d.mp3", c.seconds, c.channels, c.rate);
        const auto decoded = DecodeMp3(path);
        ASSERT_EQ(decoded.Error, "");
        TMP3In in;
        in.SetFileName(path);
        ASSERT_TRUE(in.Valid());
        EXPECT_EQ(in.InChannels(), c.channels);
        EXPECT_EQ(in.InSampleRate(), uint32_t(decoded.Rate));
        EXPECT_EQ(in.InBitsPerSample(), 16u);
        const double exact = double(decoded.Frames()) / double(decoded.Rate) * 100.0;
        EXPECT_EQ(in.Duration(), uint32_t(std::nearbyint(exact)));
        EXPECT_EQ(in.TotalTime(), uint32_t(std::nearbyint(exact / 100.0)));
        EXPECT_EQ(in.Size(), in.TotalSamples() * c.channels * 2);
        in.SetFileName("");
    }
}

TEST_F(WMInTest, DurationRoundsHundredthsAndDerivesFramesSizeAndSeconds) {
    struct Case {
        uint64_t duration100ns;
        uint32_t hundredths;
        int64_t frames, size;
        uint32_t seconds;
    };
    for (const Case& c : {Case{1235000000, 12350, 5446350, 21785400, 124},
                          Case{1234550000, 12346, 5444586, 21778344, 123}, Case{0, 0, 0, 0, 0}}) {
        TScriptedReader::Script script;
        script.duration =
            c.duration100ns ? std::optional<TAttribute>(c.duration100ns) : std::nullopt;
        UseScript(script);
        const auto path = Write("scripted.wma", "x");
        TMP3In in;
        in.SetFileName(path);
        ASSERT_TRUE(in.Valid());
        EXPECT_EQ(in.Duration(), c.hundredths);
        EXPECT_EQ(in.TotalSamples(), c.frames == 0 ? -1 : c.frames);
        EXPECT_EQ(in.Size(), c.size);
        EXPECT_EQ(in.TotalTime(), c.seconds);
    }
}

TEST_F(WMInTest, FormatChoiceTakesTheOutputsOwnLayoutOrTheRichestFormat) {
    TScriptedReader::Script script;
    script.duration = uint64_t(10000000);
    script.formats = {{true, {2, 44100, 16}},  {true, {2, 48000, 16}}, {true, {2, 44100, 24}},
                      {false, {2, 44100, 32}}, {true, {1, 44100, 32}}, {true, {2, 44100, 16}},
                      {true, {6, 48000, 24}},  {true, {2, 96000, 16}}};
    UseScript(script);
    const auto path = Write("choice.wma", "x");
    TMP3In in;
    in.SetFileName(path);
    // cnMonoOrStereo: the highest bit depth at the output's own rate and channel count.
    ASSERT_TRUE(in.Valid());
    EXPECT_EQ(script.chosen, 2);
    EXPECT_EQ(in.InBitsPerSample(), 24u);
    EXPECT_EQ(in.InChannels(), 2u);
    EXPECT_EQ(in.InSampleRate(), 44100u);
    // cnMaxAvailable: every format at least as rich as the last accepted one replaces it.
    in.SetOutputChannels(cnMaxAvailable);
    EXPECT_TRUE(in.HighPrecision());
    EXPECT_EQ(script.chosen, 6);
    EXPECT_EQ(in.InChannels(), 6u);
    EXPECT_EQ(in.InSampleRate(), 48000u);
    EXPECT_EQ(in.InBitsPerSample(), 24u);
}

TEST_F(WMInTest, FilesThatAreNoMp3AreInvalidAndLeaveNothingOpen) {
    const auto good = Encode("good.mp3", 1.0, 2);
    std::ifstream in(good, std::ios::binary);
    const std::string mp3{std::istreambuf_iterator<char>(in), {}};
    std::mt19937 random(7);
    std::string noise(200000, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(random());
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "Ceci n'est pas un fichier MP3.\n";
    const std::string pcm = NoisyTonePcm(random);
    const std::string wav = WaveFileOf(pcm);
    struct Case {
        fs::path path;
        std::string error; // why it does not open; empty for a file that opens
    };
    const Case cases[] = {{Write("empty.mp3", ""), ""},
                          {Write("text.mp3", text), ""},
                          {Write("cut.mp3", mp3.substr(0, 100)), ""},
                          {Write("noise.mp3", noise), ""},
                          {Write("wave.mp3", wav), ""},
                          {Write("raw.mp3", pcm), ""},
                          {dir / "folder.mp3", "Is a directory"},
                          {dir / "missing.mp3", "No such file or directory"}};
    fs::create_directories(dir / "folder.mp3");
    const size_t before = OpenDescriptors();
    for (const Case& c : cases) {
        const fs::path& path = c.path;
        SCOPED_TRACE(path.filename().string());
        TMP3In source;
        source.SetFileName(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(source.Valid());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_FALSE(source.Valid()); // asking again reopens and answers the same
        EXPECT_EQ(OpenDescriptors(), before);
        // A file that opens but holds no audio has no length; one that does not open says why.
        std::string error;
        try {
            EXPECT_EQ(source.TotalTime(), 0u);
        } catch (const EAuException& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        source.SetFileName("");
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST_F(WMInTest, PipesAndDevicesAreNoFilesAndNeverMakeTheReaderWait) {
    // What a folder of recordings may hold besides files: a named pipe, a terminal, an endless
    // device. None is read: each is invalid at once, and says why when asked for its length.
    TBlockingFiles blocking;
    ASSERT_TRUE(blocking.AddPipe(dir / "tube.mp3"));
    ASSERT_TRUE(blocking.AddTerminal(dir / "terminal.mp3"));
    fs::create_symlink("/dev/zero", dir / "zero.mp3");
    const size_t before = OpenDescriptors();
    for (const char* name : {"tube.mp3", "terminal.mp3", "zero.mp3"}) {
        SCOPED_TRACE(name);
        TMP3In source;
        source.SetFileName(dir / name);
        blocking.Arm();
        EXPECT_FALSE(source.Valid());
        EXPECT_THROW(source.TotalTime(), EAuException);
        blocking.Disarm();
        EXPECT_FALSE(blocking.Released()) << "the reader waited on it";
        source.SetFileName("");
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST_F(WMInTest, AFileCutShortStillPlaysWhatItHolds) {
    // A recording cut off by a crash keeps its frames: it is listed with what it holds.
    const auto whole = Encode("whole.mp3", 4.0, 2);
    std::ifstream in(whole, std::ios::binary);
    const std::string mp3{std::istreambuf_iterator<char>(in), {}};
    const auto half = Write("half.mp3", mp3.substr(0, mp3.size() / 2));
    TMP3In source;
    source.SetFileName(half);
    EXPECT_TRUE(source.Valid());
    EXPECT_NEAR(source.Duration(), 200, 10);
}

TEST_F(WMInTest, AFileWithOtherDataAfterItsAudioPlaysItsAudioOnly) {
    // Sound glued after the frames (two files joined, or a write that went astray): the decoder
    // finds "frames" in it too, of another kind, and played them as full-scale noise.
    const auto good = Encode("good.mp3", 1.0, 2);
    std::ifstream in(good, std::ios::binary);
    std::mt19937 random(11);
    const auto joined = Write("joined.mp3", std::string{std::istreambuf_iterator<char>(in), {}} +
                                                WaveFileOf(NoisyTonePcm(random)));
    TMP3In source;
    source.SetFileName(joined);
    ASSERT_TRUE(source.Valid());
    EXPECT_NEAR(source.Duration(), 100, 5) << "in hundredths: the audio's second";
    TCollectingSink sink;
    sink.SetInput(&source);
    ASSERT_TRUE(RunToEnd(sink));
    const std::vector<uint8_t> pcm = sink.Collected();
    int peak = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint16_t(pcm[i] | (pcm[i + 1] << 8))))));
    EXPECT_LT(peak, 0.6 * 32768) << "the tone at -6 dB, nothing louder";
}

TEST_F(WMInTest, ValidWithoutNameAnswersTheLastResultAndRenamingCloses) {
    const auto path = Encode("v.mp3", 0.5, 2);
    const size_t before = OpenDescriptors();
    TMP3In in;
    EXPECT_FALSE(in.Valid());
    in.SetFileName(path);
    EXPECT_TRUE(in.Valid());
    EXPECT_EQ(OpenDescriptors(), before + 1); // stays open
    in.SetFileName(path);                     // even the same name closes it
    EXPECT_EQ(OpenDescriptors(), before);
    in.SetFileName("");
    EXPECT_TRUE(in.Valid()); // the last answer, no file touched
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(WMInTest, DecodedPcmEqualsLibmpg123sOwnDecoding) {
    const auto path = Encode("pcm.mp3", 2.0, 2);
    const auto decoded = DecodeMp3(path);
    TMP3In in;
    in.SetFileName(path);
    TCollectingSink sink;
    sink.ChunkSize = 5000;
    sink.SetInput(&in);
    ASSERT_TRUE(RunToEnd(sink));
    const auto pcm = sink.Collected();
    // Size comes from the duration in hundredths, which may round past the last sample.
    const size_t decodedBytes = decoded.Samples.size() * 2;
    EXPECT_EQ(pcm.size(), std::min<size_t>(size_t(in.Size()), decodedBytes));
    EXPECT_GT(pcm.size(), decodedBytes - 441 * 4);
    EXPECT_EQ(std::memcmp(pcm.data(), decoded.Samples.data(), pcm.size()), 0);
}

TEST_F(WMInTest, SeekBeforeARunStartsTheNextRunThereOnly) {
    const auto path = Encode("seek.mp3", 2.0, 2);
    const auto decoded = DecodeMp3(path);
    TMP3In in;
    in.SetFileName(path);
    const int64_t frames = in.TotalSamples();
    ASSERT_TRUE(in.Seek(44100));
    EXPECT_FALSE(in.Seek(frames + 1));
    for (int64_t start : {int64_t(44100), int64_t(0)}) {
        in.Init();
        EXPECT_EQ(in.Size(), start > 0 ? (frames - start + 1) * 4 : frames * 4);
        std::vector<uint8_t> head(4096);
        bool end = false;
        ASSERT_EQ(ReadBlock(&in, head.data(), 4096, end), 4096u);
        EXPECT_EQ(std::memcmp(head.data(), decoded.Samples.data() + start * 2, 4096), 0)
            << "run starting at " << start;
        in.Flush(); // the range applied to that run only
    }
}

TEST_F(WMInTest, LoopStartsAgainWithinTheSameRead) {
    // A tone that sweeps from 200 Hz to 4 kHz: no stretch of it looks like another, so only the
    // file's true start matches (a steady tone matches at every period).
    std::vector<uint8_t> sweep(size_t(44100 / 2) * 4);
    for (size_t i = 0; i < sweep.size() / 4; ++i) {
        const double t = double(i) / 44100;
        const auto sample = int16_t(
            std::lround(16000 * std::sin(2 * std::numbers::pi * (200 * t + (4000 - 200) * t * t))));
        for (size_t at : {i * 4, i * 4 + 2}) {
            sweep[at] = uint8_t(sample & 0xFF);
            sweep[at + 1] = uint8_t((sample >> 8) & 0xFF);
        }
    }
    const fs::path path = dir / "loop.mp3";
    {
        TMemorySource sweepSource(sweep);
        TMP3Out out;
        out.SetInput(&sweepSource);
        out.SetFileName(path);
        ASSERT_TRUE(RunToEnd(out));
        ASSERT_EQ(out.ThreadErrorText(), "");
    }
    const auto decoded = DecodeMp3(path.string());
    ASSERT_EQ(decoded.Error, "");
    const size_t decodedBytes = decoded.Samples.size() * 2;
    TMP3In in;
    in.SetFileName(path);
    in.SetLoop(true);
    in.Init();
    const size_t size = static_cast<size_t>(in.Size());
    // The first pass and 32 KiB more, in one read.
    std::vector<uint8_t> pcm(size + 32768);
    bool end = false;
    ASSERT_EQ(ReadBlock(&in, pcm.data(), uint32_t(pcm.size()), end), uint32_t(pcm.size()));
    EXPECT_FALSE(end);
    // The first pass ends where the file's audio or its size ends, whichever comes first (the
    // size comes from the duration in hundredths, which may round past the last sample); what is
    // left of the sample under way may follow (less than one frame); then the file from its start
    // again. The decoder's filters do not start from silence this time, so the first frames may
    // differ a little: compare from the third frame on.
    const size_t passEnd = std::min(size, decodedBytes);
    const auto* reference = reinterpret_cast<const uint8_t*>(decoded.Samples.data());
    EXPECT_EQ(std::memcmp(pcm.data(), reference, passEnd), 0) << "the first pass";
    auto sampleAt = [](const uint8_t* bytes, size_t at) {
        return int16_t(bytes[at] | bytes[at + 1] << 8);
    };
    std::vector<size_t> restarts;
    for (size_t offset = 4; offset + 16384 <= pcm.size(); offset += 4) {
        int worst = 0;
        for (size_t i = 8192; i < 16384 && worst < 64; i += 2)
            worst = std::max(worst,
                             std::abs(sampleAt(pcm.data(), offset + i) - sampleAt(reference, i)));
        if (worst < 64) restarts.push_back(offset);
    }
    ASSERT_EQ(restarts.size(), 1u) << "the data does not start again once";
    EXPECT_GE(restarts[0], passEnd);
    EXPECT_LT(restarts[0], passEnd + 1152 * 4);
    in.Flush();
}

TEST_F(WMInTest, GuardsOfInit) {
    TMP3In in;
    try {
        in.Init();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "The file name is not assigned");
    }
    in.SetFileName(Encode("busy.mp3", 0.2, 2));
    in.Init();
    try {
        in.Init();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "The component is Busy");
    }
    in.Flush();
}

TEST_F(WMInTest, TextsComeFromTheTags) {
    const auto path = Encode("tags.mp3", 0.5, 2);
    // Our files close with an ID3v1 block: fill one in by hand.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(-125, std::ios::end);
    const std::string fields = std::string("Titre") + std::string(25, '\0') + "Auteur" +
                               std::string(24, '\0') + "Album" + std::string(25, '\0') + "2026";
    file.write(fields.data(), std::streamsize(fields.size()));
    file.close();
    TMP3In in;
    in.SetFileName(path);
    ASSERT_TRUE(in.Valid());
    EXPECT_EQ(in.Id3v2Tags().Title(), "Titre");
    EXPECT_EQ(in.Id3v2Tags().Artist(), "Auteur");
    EXPECT_EQ(in.Id3v2Tags().Album(), "Album");
    EXPECT_EQ(in.Id3v2Tags().Year(), "2026");
}
