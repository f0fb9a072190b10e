// The MP3 sink recording from a capture device at its real pace while the disk misbehaves: a
// disk that stalls (shorter and longer than the writer's buffer), a file or folder deleted during
// the recording, a file name swapped for a symbolic link after it was reserved.
#include "DXAudioIn.h"
#include "EngineFixtures.h"
#include "MP3Out.h"
#include "Mp3Decode.h"
#include "SimulatedCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool EndsWithTag(const fs::path& path) {
    const std::string bytes = Contents(path);
    return bytes.size() > 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0;
}

// A disk that stalls on demand: the sink writes into a pipe whose far end this reader empties
// unless Held. The pipe holds one page, so a held reader stops the writes almost at once.
class TStallingDisk {
public:
    explicit TStallingDisk(const fs::path& path) : FPath(path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        FHandle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(FHandle, 0);
        ::fcntl(FHandle, F_SETPIPE_SZ, 4096);
        FReader = std::thread([this] {
            while (!FQuit) {
                if (!Held) ReadAvailable();
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~TStallingDisk() {
        Finish();
        ::close(FHandle);
    }
    // After the sink closed the pipe: the rest, then all that was written, as a file to decode.
    fs::path Finish() {
        FQuit = true;
        if (FReader.joinable()) FReader.join();
        ReadAvailable();
        const fs::path file = FPath.string() + ".written.mp3";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(FBytes.data()), std::streamsize(FBytes.size()));
        return file;
    }
    std::atomic<bool> Held{false};

private:
    void ReadAvailable() {
        uint8_t piece[65536];
        for (;;) {
            const ssize_t got = ::read(FHandle, piece, sizeof piece);
            if (got <= 0) return;
            FBytes.insert(FBytes.end(), piece, piece + got);
        }
    }

    fs::path FPath;
    int FHandle = -1;
    std::vector<uint8_t> FBytes;
    std::atomic<bool> FQuit{false};
    std::thread FReader;
};

class MP3OutDiskTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lutem-disk-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // As the recorder's window sets its capture source.
        in.SetFramesInBuffer(65535);
        in.SetPollingInterval(200);
        in.SetSamplesToRead(-1);
        in.SetDeviceNumber(0);
        in.SetInBitsPerSample(16);
        in.SetInChannels(2);
        in.SetInSampleRate(44100);
        in.SetRecTime(-1);
        out.SetInput(&in);
        out.SetBitRate(mbr128);
        out.SetThreadPriority(tpTimeCritical);
    }
    void TearDown() override {
        out.Stop(false);
        fs::remove_all(dir);
    }

    // Starts a run and waits until its capture device delivers; returns the device's number.
    int Start() {
        const int device = capture.LatestDevice + 1;
        out.Run();
        EXPECT_TRUE(PumpUntil([&] { return capture.LatestDevice >= device; }, 3s));
        return device;
    }
    void StopAndWait() {
        out.Stop(true);
        EXPECT_TRUE(PumpUntil([&] { return out.Status() == osIdle; }, 10s));
        PumpFor(50ms); // the run's last events
    }
    // Everything the device captured is in the file: within one MP3 frame, plus at most the
    // encoder's and decoder's delay and one frame of padding.
    static void ExpectHolds(const TDecodedMp3& decoded, double frames) {
        EXPECT_EQ(decoded.Error, "");
        EXPECT_GE(double(decoded.Frames()), frames - double(decoded.FrameSamples));
        EXPECT_LE(double(decoded.Frames()), frames + 2.0 * double(decoded.FrameSamples) + 1105);
    }

    fs::path dir;
    TSimulatedCaptureSystem capture;
    TDXAudioIn in{"DXAudioIn1"};
    TMP3Out out{"MP3Out1"};
};

} // namespace

TEST_F(MP3OutDiskTest, ADiskThatStallsForSecondsLosesNothing) {
    TStallingDisk disk(dir / "stalling.mp3");
    out.SetFileName(dir / "stalling.mp3");
    std::atomic<int> losses{0};
    out.OnAudioLost = [&](TAuComponent*) { ++losses; };
    const int device = Start();
    PumpFor(1s);
    disk.Held = true; // longer than the capture source holds
    PumpFor(8s);
    disk.Held = false;
    PumpFor(1s);
    StopAndWait();
    EXPECT_EQ(in.DroppedFrames(), 0) << "the capture ring overran while the disk stalled";
    EXPECT_EQ(losses, 0);
    EXPECT_TRUE(out.AudioLosses().empty());
    EXPECT_EQ(out.ThreadErrorText(), "");
    ExpectHolds(DecodeMp3(disk.Finish()), double(capture.FramesOfDevice(device)));
}

TEST_F(MP3OutDiskTest, PastTheBufferWholeBlocksAreLeftOutAndTheLossIsToldWhileItLasts) {
    TStallingDisk disk(dir / "stalling.mp3");
    out.SetFileName(dir / "stalling.mp3");
    out.SetWriterBufferBytes(16000); // one second at 128 kbit/s
    std::vector<TMP3Out::TAudioLoss> told;
    out.OnAudioLost = [&](TAuComponent*) { told = out.AudioLosses(); };
    const int device = Start();
    PumpFor(1s);
    disk.Held = true;
    PumpFor(4s);
    ASSERT_EQ(told.size(), 1u) << "nothing said while audio was being lost";
    EXPECT_TRUE(told[0].Ongoing);
    EXPECT_GT(told[0].Length, 1.0) << "the loss is told as it grows";
    disk.Held = false;
    PumpFor(1500ms);
    StopAndWait();

    ASSERT_EQ(told.size(), 1u);
    const TMP3Out::TAudioLoss loss = told[0];
    EXPECT_FALSE(loss.Ongoing) << "the end of the loss is told";
    // The stall began after about a second of recording, the buffer lasted about a second more.
    EXPECT_GT(loss.At, 1.4);
    EXPECT_LT(loss.At, 3.0);
    EXPECT_GT(loss.Length, 1.8);
    EXPECT_LT(loss.Length, 3.5);
    EXPECT_EQ(in.DroppedFrames(), 0) << "the capture ring overran while the disk stalled";
    EXPECT_EQ(out.ThreadErrorText(), "");
    // The MP3 stream stays valid, and holds all that was captured but the lost stretch.
    const auto decoded = DecodeMp3(disk.Finish());
    ExpectHolds(decoded, double(capture.FramesOfDevice(device)) - loss.Length * 44100);
}

TEST_F(MP3OutDiskTest, AnInputOfKnownSizeWaitsForTheDiskAndLosesNothing) {
    TMemorySource file(SineTone(44100, 2, 1000, 3.0)); // read as fast as it goes, no capture
    out.SetInput(&file);
    TStallingDisk disk(dir / "stalling.mp3");
    out.SetFileName(dir / "stalling.mp3");
    out.SetWriterBufferBytes(4000);
    disk.Held = true;
    std::atomic<bool> done{false};
    out.OnDone = [&](TAuComponent*) { done = true; };
    out.Run();
    PumpFor(1s);
    disk.Held = false;
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 10s));
    EXPECT_TRUE(out.AudioLosses().empty());
    ExpectHolds(DecodeMp3(disk.Finish()), 3.0 * 44100);
}

TEST_F(MP3OutDiskTest, AFileThatLosesItsNameIsPutBackAndTheRecordingGoesOn) {
    const fs::path folder = dir / "Enregistrements";
    const fs::path file = folder / "enr.mp3";
    struct Case {
        const char* what;
        std::function<void()> act;
        fs::path expected;
    };
    const Case cases[] = {
        {"the folder is deleted", [&] { fs::remove_all(folder); }, file},
        {"the folder is deleted and a file takes its name",
         [&] {
             fs::remove_all(folder);
             std::ofstream(folder) << "pas un dossier";
         },
         dir / "Documents" / "enr.mp3"},
        {"the file is deleted and another takes its name",
         [&] {
             fs::remove(file);
             std::ofstream(file) << "autre";
         },
         folder / "enr-2.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::remove_all(dir / "Documents");
        fs::create_directories(folder);
        out.SetFileName(file);
        out.SetRescueFolders({folder.string() + "/", (dir / "Documents").string(), dir.string()});
        std::atomic<int> moved{0};
        out.OnFileMoved = [&](TAuComponent*) { ++moved; };
        const int device = Start();
        PumpFor(1200ms);
        c.act();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil([&] { return moved > 0; }, 3s)) << "nobody was told";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(out.RecordingFileName(), c.expected.string());
        PumpFor(1s);
        StopAndWait();
        EXPECT_EQ(moved, 1);
        EXPECT_EQ(out.ThreadErrorText(), "");
        EXPECT_TRUE(out.AudioLosses().empty()) << "the copy held the writer up past its buffer";
        EXPECT_EQ(out.RecordingFileName(), c.expected.string());
        ASSERT_TRUE(fs::is_regular_file(c.expected));
        EXPECT_TRUE(EndsWithTag(c.expected));
        ExpectHolds(DecodeMp3(c.expected), double(capture.FramesOfDevice(device)));
        if (fs::is_regular_file(file) && c.expected != file) {
            EXPECT_EQ(Contents(file), "autre");
        }
        fs::remove(c.expected);
    }
}

TEST_F(MP3OutDiskTest, AFileThatLosesItsNameWithNowhereToGoEndsTheRunWithAClearError) {
    const fs::path folder = dir / "Enregistrements";
    fs::create_directories(folder);
    out.SetFileName(folder / "enr.mp3");
    out.SetRescueFolders({folder.string()});
    std::atomic<int> errors{0};
    out.OnThreadException = [&](TAuComponent*) { ++errors; };
    Start();
    PumpFor(1s);
    fs::remove_all(folder);
    std::ofstream(folder) << "pas un dossier";
    ASSERT_TRUE(PumpUntil([&] { return errors > 0; }, 3s)) << "the loss went unsaid";
    EXPECT_TRUE(PumpUntil([&] { return out.Status() == osIdle; }, 5s));
    EXPECT_EQ(out.ThreadErrorText(),
              "The recording's file was deleted and no folder could take it back: Not a "
              "directory");
}

TEST_F(MP3OutDiskTest, AnAdoptedFileIsWrittenWhateverItsNameLaterPointsTo) {
    const fs::path name = dir / "enr.mp3";
    const fs::path victim = dir / "document-de-quelqu-un.txt";
    std::ofstream(victim) << "précieux";
    const int handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(handle, 0);
    out.AdoptFile(name, TFileHandle(handle));
    // Someone swaps the name for a link to their victim before the run opens its file.
    fs::rename(name, dir / "kept.mp3");
    fs::create_symlink(victim, name);
    const int device = Start();
    PumpFor(1s);
    StopAndWait();
    EXPECT_EQ(out.ThreadErrorText(), "");
    EXPECT_EQ(Contents(victim), "précieux");
    // Its name no longer leads to it: the recording is put back beside the link, whole, where the
    // sink says it is.
    const fs::path back = dir / "enr-2.mp3";
    EXPECT_EQ(out.RecordingFileName(), back.string());
    EXPECT_TRUE(EndsWithTag(back));
    ExpectHolds(DecodeMp3(back), double(capture.FramesOfDevice(device)));
}
