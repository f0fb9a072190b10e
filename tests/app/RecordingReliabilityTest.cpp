// A recording is never lost and never fails silently: the main window offscreen with a simulated
// capture device, against the faults a user meets (two starts in one second, a sound server that
// is gone, a full disk, a folder that cannot be written, late events, a stop that hangs, an error
// nothing else caught).
#include "MainWindowFixture.h"

#include "ErrorTexts.h"
#include "EventHandler.h"
#include "IniFile.h"
#include "RecorderApplication.h"
#include "Shell.h"

#include <QDateTime>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <thread>

namespace {

// A folder whose disk holds only `bytes`: a small tmpfs where the test may mount one (as root),
// otherwise the process's file-size limit, with SIGXFSZ ignored, stands for the full disk.
class TSmallDisk {
public:
    TSmallDisk(const fs::path& folder, size_t bytes) : FFolder(folder) {
        fs::create_directories(folder);
        const std::string options = "size=" + std::to_string(bytes);
        FMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (FMounted) return;
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit limit = FSaved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TSmallDisk() {
        if (FMounted)
            ::umount2(FFolder.c_str(), MNT_DETACH);
        else
            setrlimit(RLIMIT_FSIZE, &FSaved);
    }
    // What the recorder should say about the disk's end.
    QString Reason() const {
        return FrenchReason(QString::fromStdString(SystemErrorMessage(FMounted ? ENOSPC : EFBIG)));
    }

private:
    fs::path FFolder;
    bool FMounted = false;
    rlimit FSaved{};
};

// A folder nothing can be written into: a read-only tmpfs where the test may mount one (root
// writes into any folder whatever its permissions), otherwise the folder's permissions.
class TUnwritableFolder {
public:
    explicit TUnwritableFolder(const fs::path& folder) : FFolder(folder) {
        fs::create_directories(folder);
        FMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
        if (!FMounted) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ~TUnwritableFolder() { MakeWritable(); }
    void MakeWritable() {
        if (FMounted)
            ::umount2(FFolder.c_str(), MNT_DETACH);
        else
            fs::permissions(FFolder, fs::perms::owner_all);
        FMounted = false;
    }
    QString Reason() const {
        return FrenchReason(QString::fromStdString(SystemErrorMessage(FMounted ? EROFS : EACCES)));
    }

private:
    fs::path FFolder;
    bool FMounted = false;
};

class RecordingReliabilityTest : public MainWindowTest {
protected:
    // Recordings go to `folder`, stored for the current user as the settings file says.
    void UseFolder(const fs::path& folder) {
        IniWriteString(settings.toStdString(), "PlaylistPath", CurrentUserName().toStdString(),
                       folder.string() + "/");
    }
    void Record(TForm1& form, std::chrono::milliseconds length) {
        form.RecordCommand();
        ASSERT_EQ(form.State(), rsRecording);
        PumpFor(length);
        form.StopCommand();
    }
};

} // namespace

TEST_F(RecordingReliabilityTest, TwoRecordingsStartedInTheSameSecondAreBothKept) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    // Start right after a second begins, so that both starts fall in it.
    while (QTime::currentTime().msec() > 100)
        std::this_thread::sleep_for(5ms);
    Record(form, 250ms);
    Record(form, 250ms);
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    // "enr...-2.mp3" sorts before "enr....mp3".
    const std::string first = files[1].filename().string();
    EXPECT_EQ(files[0].filename().string(), first.substr(0, first.size() - 4) + "-2.mp3");
    for (const auto& file : files) {
        const auto decoded = DecodeMp3(file.string());
        EXPECT_EQ(decoded.Error, "") << file;
        EXPECT_GT(decoded.Frames(), 44100u / 8) << file << " was cut";
        EXPECT_TRUE(EndsWithTag(file));
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RecordingReliabilityTest, WithTheSoundServerGoneRecordLeavesNoFileAndSaysWhyInFrench) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    // The server went away after start-up: monitoring's device is lost, and no other opens.
    capture.Unplugged = true;
    capture.OpenResult = DSERR_NODRIVER;
    form.RecordCommand();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.messages.empty(); }, 5s));
    PumpFor(100ms);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString message = dialogs.messages[0];
    EXPECT_TRUE(message.startsWith("L'enregistrement n'a pas pu démarrer."))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Le serveur de son (PulseAudio ou PipeWire) ne répond pas."));
    EXPECT_TRUE(message.endsWith("Détail : Failed to create DirectSound device: DSERR_NODRIVER"))
        << "the engine's text comes last";
    EXPECT_FALSE(message.contains("conservé"));
    EXPECT_TRUE(Files().empty()) << "a run that recorded nothing leaves no file";
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(form.RecordingSink(), nullptr);

    capture.Unplugged = false; // back again: the next recording works
    capture.OpenResult = DS_OK;
    dialogs.messages.clear();
    Record(form, 400ms);
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(DecodeMp3(Files()[0].string()).Error, "");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RecordingReliabilityTest,
       ADiskThatFillsUpEndsTheRecordingWithAFrenchMessageAndKeepsTheFile) {
    const fs::path folder = home / "petit-disque";
    TSmallDisk disk(folder, 40 * 1024); // under two seconds at 192 kbit/s
    UseFolder(folder);
    IniWriteString(settings.toStdString(), "QualityRecord", "Quality", "2");
    TForm1 form(&dialogs, settings);
    // The disk fills behind the free-space watch's back (another program writing): the watch
    // sees nothing, and the write itself fails.
    form.FreeSpaceProbe = nullptr;
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.messages.empty(); }, 10s));
    PumpFor(100ms);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString message = dialogs.messages[0];
    EXPECT_TRUE(message.startsWith("L'enregistrement s'est arrêté.")) << message.toStdString();
    EXPECT_TRUE(message.contains(disk.Reason())) << message.toStdString();
    EXPECT_TRUE(message.contains("Ce qui a été enregistré est conservé dans"));
    EXPECT_EQ(form.State(), rsIdle);
    const auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const auto decoded = DecodeMp3(files[0].string());
    EXPECT_GT(decoded.Frames(), 44100u / 2) << "what was written is kept, and it plays";

    // Space freed: the next recording works.
    fs::remove(files[0]);
    dialogs.messages.clear();
    Record(form, 300ms);
    ASSERT_EQ(FilesIn(folder).size(), 1u);
    EXPECT_TRUE(EndsWithTag(FilesIn(folder)[0]));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RecordingReliabilityTest, AFolderThatCannotBeWrittenLeavesTheWindowIdleAndReadyToRecord) {
    const fs::path folder = home / "lecture-seule";
    TUnwritableFolder unwritable(folder);
    UseFolder(folder);
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("L'enregistrement n'a pas pu démarrer."));
    EXPECT_TRUE(dialogs.messages[0].contains(unwritable.Reason()))
        << dialogs.messages[0].toStdString();
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(form.RecordingSink(), nullptr);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy) << "monitoring goes on";

    unwritable.MakeWritable();
    dialogs.messages.clear();
    Record(form, 300ms);
    EXPECT_EQ(FilesIn(folder).size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RecordingReliabilityTest, StopKeepsTheAudioCapturedUpToTheStop) {
    TForm1 form(&dialogs, settings);
    // Measured on a device of the recording's own, which monitoring did not read before.
    form.DXAudioIn1->SetKeepDeviceOpen(false);
    ASSERT_TRUE(form.StartUp());
    ASSERT_TRUE(PumpUntil([&] { return capture.OpenDevices == 1; }, 2s)); // monitoring's
    const int device = capture.LatestDevice + 1; // the one the recording's run opens
    form.RecordCommand();
    ASSERT_TRUE(PumpUntil([&] { return capture.LatestDevice >= device; }, 2s));
    PumpFor(1100ms); // ends between two refills of the capture source
    form.StopCommand();
    const double captured = double(capture.FramesOfDevice(device));
    const auto decoded = DecodeMp3(Files().at(0).string());
    ASSERT_EQ(decoded.Error, "");
    // Everything captured, within one MP3 frame; plus at most the encoder's and decoder's delay
    // and one frame of padding.
    EXPECT_GE(double(decoded.Frames()), captured - decoded.FrameSamples);
    EXPECT_LE(double(decoded.Frames()), captured + 2 * decoded.FrameSamples + 576 + 529);
}

TEST_F(RecordingReliabilityTest, ALateOnDoneOfTheLastRecordingDoesNotEndTheNextOne) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    PumpFor(300ms);
    // Stop, then Record at once: the first run's OnDone is still on its way.
    form.StopCommand();
    form.RecordCommand();
    EXPECT_EQ(form.State(), rsRecording);
    PumpFor(800ms);
    EXPECT_EQ(form.State(), rsRecording) << "the late OnDone ended the new recording";
    EXPECT_NE(form.RecordingSink(), nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
    form.StopCommand();
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(RecordingReliabilityTest, AStopThatHangsDoesNotFreezeTheWindowAndFinishesLater) {
    TForm1 form(&dialogs, settings);
    form.EndWaitLimit = 300ms;
    // The end of the recording closes its device here, which is what hangs.
    form.DXAudioIn1->SetKeepDeviceOpen(false);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    PumpFor(400ms);
    capture.StopDelayMs = 1500; // closing the device hangs
    const auto start = std::chrono::steady_clock::now();
    form.StopCommand();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("La fin de l'enregistrement prend plus de temps"));
    EXPECT_TRUE(form.EndPending());
    form.RecordCommand(); // waits for the last one to be finished
    EXPECT_EQ(form.State(), rsIdle);
    // The timer finishes the end once the sink is idle, and monitoring starts again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.EndPending(); }, 5000));
    capture.StopDelayMs = 0;
    EXPECT_EQ(form.RecordingSink(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.NULLOut1->Status() == osBusy; }, 2000));
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(RecordingReliabilityTest, AnErrorNothingCaughtIsShownInFrenchAndTheProgramGoesOn) {
    auto* application = dynamic_cast<TRecorderApplication*>(qApp);
    ASSERT_NE(application, nullptr);
    TForm1 form(&dialogs, settings);
    application->OnError = [&](const QString& text) { form.ReportUnexpectedError(text); };
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    ASSERT_EQ(form.State(), rsRecording);
    PumpFor(300ms);
    // Monitoring cannot start again after this recording: its Run raises on the Stop click.
    form.NULLOut1->SetInput(nullptr);
    QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Une erreur inattendue est survenue ; le programme continue.\n\r"
                                   "Détail : Input is not assigned");
    EXPECT_EQ(form.State(), rsPlaying) << "the recording was finished, and plays, before the error";
    EXPECT_EQ(Files().size(), 1u);
    form.NULLOut1->SetInput(form.AudioProcessor1.get());
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    EXPECT_EQ(form.State(), rsRecording);
    form.StopCommand();
    application->OnError = nullptr;
}
