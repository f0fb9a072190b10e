// A recording is never lost and never fails silently: the main window offscreen with a simulated
// capture device, against the faults a user meets (two starts in one second, a sound server that
// is gone, a full disk, a folder that cannot be written, a folder deleted during a recording, a
// disk that stalls, a recording's name swapped for a link, late events, a stop that hangs, an
// error nothing else caught).
#include "MainWindowFixture.h"

#include "ErrorTexts.h"
#include "EventHandler.h"
#include "FolderFaults.h"
#include "IniFile.h"
#include "MainThreadCall.h"
#include "RecorderApplication.h"
#include "Shell.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <dlfcn.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <thread>

namespace {

// The message boxes answered by the test, with the boxes that do not hold the program up apart.
struct TNoticeDialogs : TScriptedDialogs {
    std::vector<QString> notices;
    void Notice(QWidget*, const QString& text) override { notices.push_back(text); }
};

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
    // The server went away after start-up: monitoring's device is lost, and no other opens (the
    // simulated device answers as the capture layer does then). ReliabilityTest.sh presses Record
    // with the real server gone.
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
    if (!disk.Missing().empty()) SKIP_OR_FAIL(disk.Missing());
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
    EXPECT_TRUE(
        message.contains(FrenchReason(QString::fromStdString(SystemErrorMessage(disk.Error())))))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Ce qui a été enregistré est conservé dans"));
    // The file's end could not be written: its journal entry stays, for the next start to finish.
    EXPECT_EQ(QDir(form.Journal().Folder()).entryList({"*.json"}, QDir::Files).size(), 1u);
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
    if (!unwritable.Missing().empty()) SKIP_OR_FAIL(unwritable.Missing());
    UseFolder(folder);
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("L'enregistrement n'a pas pu démarrer : son fichier "
                                               "ne peut pas être créé dans le dossier\n\r" +
                                               QString::fromStdString(folder.string()) + "/\n\r"))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].contains(
        FrenchReason(QString::fromStdString(SystemErrorMessage(unwritable.Error())))))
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

// A file manager or a clean-up script deletes the recordings folder while the recorder waits: the
// next Record makes it again, with its missing levels, or records in the documents folder or the
// home folder when it cannot be made; the status bar says where.
TEST_F(RecordingReliabilityTest, ARecordingsFolderDeletedWhileWaitingIsMadeAgainOrReplacedAndSaid) {
    const fs::path folder = Recordings().toStdString();
    const fs::path documents = home / "Documents";
    struct Case {
        const char* what;
        std::function<void()> act;
        fs::path expectedFolder;
        bool fallback;
    };
    const Case cases[] = {
        {"the folder is deleted", [&] { fs::remove_all(folder); }, folder, false},
        {"the documents folder with it", [&] { fs::remove_all(documents); }, folder, false},
        {"and a file takes the documents folder's name",
         [&] {
             fs::remove_all(documents);
             std::ofstream(documents) << "pas un dossier";
         },
         home, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        c.act();
        form.RecordCommand();
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
        ASSERT_EQ(form.State(), rsRecording);
        const QString expected = QDir::cleanPath(QString::fromStdString(c.expectedFolder)) + "/";
        EXPECT_EQ(form.StatusText->text(), RecordingsFolderStatus(expected, c.fallback));
        PumpFor(800ms);
        form.StopCommand();
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(c.expectedFolder))
            if (entry.path().extension() == ".mp3") made.push_back(entry.path());
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(EndsWithTag(made[0]));
        fs::remove(made[0]);
        if (fs::is_regular_file(documents)) fs::remove(documents);
        fs::create_directories(folder);
    }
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
    form.Recording().EndWaitLimit = 300ms;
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

TEST_F(RecordingReliabilityTest, ARecordingWhoseFolderIsDeletedGoesOnAndIsKeptWhereTheUserIsTold) {
    const fs::path folder = Recordings().toStdString();
    struct Case {
        const char* what;
        std::function<void()> act;
        fs::path expectedFolder;
        bool listed; // the recordings folder could be made again: the file is listed and plays
    };
    const fs::path trash = home / ".local/share/Trash/files";
    const fs::path hidden = folder / ".fuse_hidden0000001f00000002";
    // The recording's file, whatever its name (one file in the folder).
    auto recording = [&] { return Files().at(0); };
    const Case cases[] = {
        {"the folder is deleted", [&] { fs::remove_all(folder); }, folder, true},
        // A file manager's Delete: a rename into the Trash, the open file keeps one link.
        {"the file is moved into the Trash",
         [&] {
             fs::create_directories(trash);
             fs::rename(recording(), trash / recording().filename());
         },
         folder, true},
        // A network or FUSE disk's delete of an open file: a rename to a hidden name, and the
        // file goes at its last close.
        {"the file is renamed to a hidden name", [&] { fs::rename(recording(), hidden); }, folder,
         true},
        {"the folder is deleted and a file takes its name",
         [&] {
             fs::remove_all(folder);
             std::ofstream(folder.parent_path()) << "pas un dossier";
         },
         home / "Documents", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TNoticeDialogs told;
        TForm1 form(&told, settings);
        ASSERT_TRUE(form.StartUp());
        form.RecordCommand();
        ASSERT_EQ(form.State(), rsRecording);
        PumpFor(1500ms);
        ASSERT_EQ(Files().size(), 1u);
        const fs::path expected = c.expectedFolder / Files()[0].filename();
        c.act();
        const auto deleted = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil([&] { return !told.notices.empty(); }, 4s)) << "nothing was said";
        EXPECT_LT(std::chrono::steady_clock::now() - deleted, 2s);
        ASSERT_EQ(told.notices.size(), 1u);
        EXPECT_EQ(told.notices[0], RecordingMovedMessage(QString::fromStdString(expected)));
        EXPECT_TRUE(form.StatusText->text().contains(QString::fromStdString(expected)))
            << form.StatusText->text().toStdString();
        EXPECT_EQ(form.State(), rsRecording) << "the recording goes on";
        PumpFor(1500ms);
        form.StopCommand();

        EXPECT_TRUE(told.messages.empty()) << told.messages[0].toStdString();
        ASSERT_TRUE(fs::is_regular_file(expected));
        EXPECT_TRUE(EndsWithTag(expected));
        const auto decoded = DecodeMp3(expected.string());
        EXPECT_EQ(decoded.Error, "");
        EXPECT_GT(decoded.Frames(), 44100u * 27 / 10) << "the whole recording is kept";
        if (c.listed) {
            EXPECT_EQ(form.State(), rsPlaying) << "the new recording plays, as after any other";
            EXPECT_EQ(form.SelectedName().toStdString(), expected.stem().string());
        } else {
            EXPECT_EQ(form.State(), rsIdle);
        }
        fs::remove(expected);
        std::error_code ignored; // no folder, but a file, in the last case
        fs::remove(hidden, ignored);
        fs::remove_all(trash);
        fs::remove(folder.parent_path()); // the file in the folder's place, if any
        fs::create_directories(folder);
    }
}

// The recording's name deleted, and no folder can take it back (its disk went read-only, say):
// the end says so, and a launch's --stop hears it did not go as it should.
TEST_F(RecordingReliabilityTest, ARecordingThatCannotBeKeptWhereItWasSaysSoAndItsStopFails) {
    TNoticeDialogs told;
    TForm1 form(&told, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    PumpFor(1500ms);
    // Just before the stop: the end's last look finds it. Every folder a rescue tries is in the
    // test's home, and the home can take nothing now.
    fs::remove(Files().at(0));
    TUnwritableFolder readOnly(home);
    if (!readOnly.Missing().empty()) SKIP_OR_FAIL(readOnly.Missing());
    const TRemoteAnswer answer = form.RunRemoteCommand(TRemoteCommand::Stop);
    readOnly.MakeWritable();
    EXPECT_EQ(answer.Kind, TRemoteAnswer::Failed);
    EXPECT_TRUE(answer.Reason.contains("aucun dossier n'a pu le reprendre"))
        << answer.Reason.toStdString();
    EXPECT_EQ(form.State(), rsIdle);
}

// Another user of a shared folder swaps the recording's new name for a link to a file of the
// victim's, before the recording opens it.
TEST_F(RecordingReliabilityTest, ARecordingsNameSwappedForALinkNeverTouchesWhatTheLinkPointsTo) {
    const fs::path folder = Recordings().toStdString();
    const fs::path victim = home / "document-de-quelqu-un.txt";
    std::ofstream(victim) << "précieux";
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    ASSERT_TRUE(PumpUntil([&] { return capture.OpenDevices == 1; }, 2s)); // monitoring's
    // Monitoring takes its time to stop, as a real device may: the swap comes first.
    capture.StopDelayMs = 300;
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    std::string swapped;
    std::thread attacker([&] {
        pollfd wait{watch, POLLIN, 0};
        if (poll(&wait, 1, 5000) != 1) return;
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        if (got < ssize_t(sizeof(inotify_event))) return;
        const auto* event = reinterpret_cast<const inotify_event*>(events);
        swapped = (folder / event->name).string();
        fs::remove(swapped);
        fs::create_symlink(victim, swapped);
    });
    form.RecordCommand();
    attacker.join();
    close(watch);
    capture.StopDelayMs = 0;
    ASSERT_FALSE(swapped.empty());
    PumpFor(2s);
    form.StopCommand();
    EXPECT_TRUE(Contents(victim) == "précieux") << "the victim's file was overwritten";
    EXPECT_TRUE(fs::is_symlink(swapped));
    // The recording itself is kept, beside the link.
    std::vector<fs::path> kept;
    for (const auto& file : Files())
        if (!fs::is_symlink(file)) kept.push_back(file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(EndsWithTag(kept[0]));
    EXPECT_GT(DecodeMp3(kept[0].string()).Frames(), 44100u * 3 / 2);
}

// Run with the stall_io preload (ctest's app_disk_stall_test): its flag file stalls every write
// and sync of the recording's file.
TEST_F(RecordingReliabilityTest, ADiskStallPastTheBufferIsToldWithHowMuchWasLostAndWhen) {
    const char* flag = std::getenv("LUTEM_STALL_FLAG");
    if (!dlsym(RTLD_DEFAULT, "lutem_stall_io_loaded") || !flag)
        SKIP_OR_FAIL("needs the stall_io preload and LUTEM_STALL_FLAG (ctest app_disk_stall_test)");
    fs::remove(flag);
    TNoticeDialogs told;
    TForm1 form(&told, settings);
    ASSERT_TRUE(form.StartUp());
    // One second at the 128 kbit/s of the default quality.
    form.MP3Out1->SetWriterBufferBytes(16000);
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    PumpFor(1s);
    std::ofstream{flag};
    PumpFor(4s);
    EXPECT_TRUE(form.StatusText->text().startsWith(" Perte de "))
        << "nothing shown while audio is lost: " << form.StatusText->text().toStdString();
    EXPECT_TRUE(form.StatusText->text().contains(" s d'audio depuis 00:00:0"));
    EXPECT_TRUE(told.notices.empty()) << "the box waits for the amount";
    fs::remove(flag);
    ASSERT_TRUE(PumpUntil([&] { return !told.notices.empty(); }, 3s)) << "the loss went unsaid";
    EXPECT_EQ(form.State(), rsRecording) << "the recording goes on";
    ASSERT_EQ(told.notices.size(), 1u);
    const QRegularExpression expected(
        QStringLiteral("^Perte de (\\d),(\\d) s d'audio à 00:00:0(\\d) de l'enregistrement : le "
                       "disque n'écrit pas assez vite\\.\n\rLe reste de l'enregistrement est "
                       "conservé\\.$"));
    const auto match = expected.match(told.notices[0]);
    ASSERT_TRUE(match.hasMatch()) << told.notices[0].toStdString();
    const double lost = match.captured(1).toInt() + match.captured(2).toInt() / 10.0;
    EXPECT_GT(lost, 1.5);
    EXPECT_LT(lost, 3.5);
    EXPECT_GE(match.captured(3).toInt(), 1);
    EXPECT_LE(match.captured(3).toInt(), 3);
    PumpFor(1s);
    form.StopCommand();
    EXPECT_TRUE(told.messages.empty());
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_EQ(DecodeMp3(Files()[0].string()).Error, "") << "the stream stays valid";
}

TEST_F(RecordingReliabilityTest, TheLateEndOfARecordingTheUserStoppedIsNotReportedAsALostInput) {
    TForm1 form(&dialogs, settings);
    form.Recording().EndWaitLimit = 300ms;
    ASSERT_TRUE(form.StartUp());
    form.DXAudioIn1->SetKeepDeviceOpen(false); // the end hangs on closing the device
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    PumpFor(400ms);
    capture.StopDelayMs = 1200; // closing the device hangs past the end wait
    QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
    ASSERT_TRUE(form.EndPending());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The sink's own notice of its end comes before the window's timer looks again.
    form.Timer1->stop();
    ASSERT_TRUE(PumpUntil([&] { return !form.EndPending(); }, 5s));
    capture.StopDelayMs = 0;
    EXPECT_EQ(dialogs.messages.size(), 1u) << dialogs.messages.back().toStdString();
    for (const QString& message : dialogs.messages)
        EXPECT_FALSE(message.contains("L'entrée audio ne fournit plus de son"))
            << message.toStdString();
    EXPECT_EQ(form.RecordingSink(), nullptr);
    EXPECT_EQ(form.State(), rsIdle);
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_TRUE(PumpUntil([&] { return form.NULLOut1->Status() == osBusy; }, 2s))
        << "monitoring goes on";
}

namespace {

// A later launch of the program (a desktop shortcut's --stop, say): it hands its command to the
// window through the instance socket and waits for the answer, while the window's event loop
// and the engine's events run.
struct TLaunch {
    TDelivery Delivery = TDelivery::NoAnswer;
    QString Reason;
};

TLaunch Launch(const QString& socket, TRemoteCommand command) {
    TLaunch launch;
    std::atomic<bool> done{false};
    std::thread client([&] {
        launch.Delivery = SendToRunningInstance(socket, command, &launch.Reason);
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        if (!ServiceMainThreadCalls()) std::this_thread::sleep_for(1ms);
    }
    client.join();
    return launch;
}

} // namespace

TEST_F(RecordingReliabilityTest, ALaunchsStopOrRecordThatDidNotHappenIsNotAnsweredAsDone) {
    TForm1 form(&dialogs, settings);
    form.Recording().EndWaitLimit = 300ms;
    ASSERT_TRUE(form.StartUp());
    form.DXAudioIn1->SetKeepDeviceOpen(false); // the end hangs on closing the device
    const QString socket = QString::fromStdString((home / "instance").string());
    TInstanceServer server(socket);
    ASSERT_TRUE(server.Listen());
    server.OnCommand = [&](TRemoteCommand command, const QString& token, TCommandDeadline deadline,
                           const TRemoteOptions&) {
        return form.RunRemoteCommand(command, token, deadline);
    };
    ASSERT_EQ(Launch(socket, TRemoteCommand::Record).Delivery, TDelivery::Delivered);
    EXPECT_EQ(form.State(), rsRecording);
    PumpFor(400ms);

    // The file's end outlasts the wait: Stop is not done.
    capture.StopDelayMs = 1500;
    const TLaunch stop = Launch(socket, TRemoteCommand::Stop);
    EXPECT_EQ(stop.Delivery, TDelivery::Failed);
    EXPECT_TRUE(stop.Reason.startsWith("La fin de l'enregistrement prend plus de temps que prévu"))
        << stop.Reason.toStdString();
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(stop.Reason.endsWith(QString::fromStdString(Files()[0].string())));
    ASSERT_TRUE(form.EndPending());
    // Nothing starts while it is pending, and Stop still has no finished file to show.
    for (TRemoteCommand command : {TRemoteCommand::Record, TRemoteCommand::Toggle}) {
        const TLaunch record = Launch(socket, command);
        EXPECT_EQ(record.Delivery, TDelivery::Failed) << RemoteCommandWord(command).toStdString();
        EXPECT_EQ(record.Reason, RecordWhileEndPendingMessage());
        EXPECT_EQ(form.State(), rsIdle);
    }
    EXPECT_EQ(Launch(socket, TRemoteCommand::Stop).Delivery, TDelivery::Failed);

    // Finished once the disk answers; then the commands are done again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.EndPending(); }, 5000));
    capture.StopDelayMs = 0;
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_EQ(Launch(socket, TRemoteCommand::Stop).Delivery, TDelivery::Delivered);
    EXPECT_EQ(Launch(socket, TRemoteCommand::Toggle).Delivery, TDelivery::Delivered);
    EXPECT_EQ(form.State(), rsRecording);
    PumpFor(300ms);
    EXPECT_EQ(Launch(socket, TRemoteCommand::Toggle).Delivery, TDelivery::Delivered);
    EXPECT_EQ(Files().size(), 2u);
    // The window told of the pending end once, after the launch had its answer.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("La fin de l'enregistrement prend plus de temps"));

    // A run that cannot open its input started nothing: the launch hears why.
    capture.OpenResult = DSERR_NODRIVER;
    const TLaunch failed = Launch(socket, TRemoteCommand::Record);
    EXPECT_EQ(failed.Delivery, TDelivery::Failed);
    EXPECT_TRUE(failed.Reason.startsWith("L'enregistrement n'a pas pu démarrer."))
        << failed.Reason.toStdString();
    EXPECT_TRUE(
        failed.Reason.contains("Le serveur de son (PulseAudio ou PipeWire) ne répond pas."));
    EXPECT_TRUE(PumpUntil([&] { return form.RecordingSink() == nullptr; }, 5s));
    capture.OpenResult = DS_OK;
}

TEST_F(RecordingReliabilityTest, EveryWayOutOfTheProgramFinishesTheRecording) {
    auto* application = dynamic_cast<TRecorderApplication*>(qApp);
    ASSERT_NE(application, nullptr);
    // What Qt's display back ends say just before they end the process (X11 with exit(), Wayland
    // with _exit()): the file must be finished by then, and no widget touched. Here the program
    // goes on, to be looked at, and then quits.
    auto displayLost = [&](TForm1& form, const char* warning, bool onAnotherThread) {
        if (onAnotherThread) // Wayland's may tell it on its own event thread
            std::thread([warning] { qWarning("%s", warning); }).join();
        else
            qWarning("%s", warning);
        EXPECT_EQ(form.Labelboutons->text(), "Enregistrement") << "a widget was touched";
        EXPECT_EQ(Files().size(), 1u);
        for (const auto& file : Files())
            EXPECT_TRUE(EndsWithTag(file));
        QCoreApplication::quit();
    };
    struct Way {
        const char* name;
        std::function<void(TForm1&)> leave; // from the event loop
        bool displayGone;
    };
    const Way ways[] = {
        {"QCoreApplication::quit", [](TForm1&) { QCoreApplication::quit(); }, false},
        {"SIGTERM", [](TForm1&) { std::raise(SIGTERM); }, false},
        {"the X11 display's loss",
         [&](TForm1& form) {
             displayLost(form, "The X11 connection broke (error 1). Did the X11 server die?",
                         false);
         },
         true},
        {"the Wayland display's loss",
         [&](TForm1& form) {
             displayLost(form, "The Wayland connection broke. Did the Wayland compositor die?",
                         true);
         },
         true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove_all(Recordings().toStdString());
        {
            TForm1 form(&dialogs, settings);
            bool ended = false; // where the program would end, without its display
            form.FinishOnEveryWayOut(*application, [&] { ended = true; });
            ASSERT_TRUE(form.StartUp());
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
            ASSERT_EQ(form.State(), rsRecording);
            PumpFor(700ms);
            QTimer::singleShot(0, &form, [&] { way.leave(form); });
            QApplication::exec();
            EXPECT_EQ(form.State(), rsIdle) << "finished, not played";
            EXPECT_EQ(ended, way.displayGone);
        }
        ASSERT_EQ(Files().size(), 1u);
        EXPECT_TRUE(EndsWithTag(Files()[0]));
        EXPECT_GT(DecodeMp3(Files()[0].string()).Frames(), 44100u / 2);
        EXPECT_TRUE(dialogs.messages.empty());
    }
    EXPECT_FALSE(application->OnQuitSignal) << "undone with the window";
}

TEST_F(RecordingReliabilityTest, LeavingWithAnEndPendingWaitsABoundedTimeAndSaysHowItEnded) {
    auto* application = dynamic_cast<TRecorderApplication*>(qApp);
    ASSERT_NE(application, nullptr);
    struct Case {
        const char* name;
        bool closeTheWindow; // otherwise SIGTERM
        int stopDelayMs;     // from the Stop click
        bool finished;
    };
    // The end waits 1 s at Stop, then up to 1 s more on the way out. The device is stopped
    // twice as the run ends: its end takes twice the delay.
    for (const Case& c : {Case{"window closed, end in time", true, 700, true},
                          Case{"window closed, device hangs on", true, 2000, false},
                          Case{"SIGTERM, end in time", false, 700, true},
                          Case{"SIGTERM, device hangs on", false, 2000, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Recordings().toStdString());
        dialogs.messages.clear();
        TForm1 form(&dialogs, settings);
        form.Recording().EndWaitLimit = 1000ms;
        form.FinishOnEveryWayOut(*application);
        ASSERT_TRUE(form.StartUp());
        form.DXAudioIn1->SetKeepDeviceOpen(false); // the end hangs on closing the device
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
        PumpFor(400ms);
        capture.StopDelayMs = c.stopDelayMs;
        QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
        ASSERT_TRUE(form.EndPending());
        ASSERT_EQ(dialogs.messages.size(), 1u);

        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        if (c.closeTheWindow) {
            form.close();
        } else {
            QTimer::singleShot(0, &form, [] { std::raise(SIGTERM); });
            QApplication::exec();
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_LT(waited, 1600ms);
        ASSERT_EQ(Files().size(), 1u);
        EXPECT_EQ(form.EndAbandoned(), !c.finished);
        EXPECT_EQ(form.EndPending(), !c.finished);
        const QString abandoned = "Le programme se ferme sans la fin de l'enregistrement";
        if (c.finished) {
            EXPECT_TRUE(EndsWithTag(Files()[0]));
            EXPECT_EQ(dialogs.messages.size(), 1u);
            EXPECT_FALSE(said.contains(abandoned));
        } else if (c.closeTheWindow) {
            // Someone closed the window: a box tells them.
            ASSERT_EQ(dialogs.messages.size(), 2u);
            EXPECT_TRUE(dialogs.messages[1].startsWith(abandoned));
            EXPECT_TRUE(dialogs.messages[1].endsWith(QString::fromStdString(Files()[0].string())));
        } else {
            // A signal: perhaps nobody is there to close a box; the standard error keeps it.
            EXPECT_EQ(dialogs.messages.size(), 1u);
            EXPECT_TRUE(said.contains(abandoned)) << said.toStdString();
        }
        capture.StopDelayMs = 0;
    }
}

TEST_F(RecordingReliabilityTest, ACommandWhoseLaunchGaveUpNeverRuns) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    const QString socket = QString::fromStdString((home / "instance").string());
    TInstanceServer server(socket);
    ASSERT_TRUE(server.Listen());
    int ran = 0;
    server.OnCommand = [&](TRemoteCommand command, const QString& token, TCommandDeadline deadline,
                           const TRemoteOptions&) {
        ++ran;
        return form.RunRemoteCommand(command, token, deadline);
    };
    // The window's event loop is held up longer than the launch waits for its answer.
    TDelivery delivery = TDelivery::Delivered;
    std::thread launch(
        [&] { delivery = SendToRunningInstance(socket, TRemoteCommand::Record, nullptr, 800); });
    std::this_thread::sleep_for(1500ms);
    launch.join();
    EXPECT_EQ(delivery, TDelivery::NoAnswer);
    // The loop resumes: the command that waited in the socket is dropped.
    PumpFor(10ms);
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_TRUE(Files().empty());
    // A launch that waits is heard as ever.
    EXPECT_EQ(Launch(socket, TRemoteCommand::Toggle).Delivery, TDelivery::Delivered);
    EXPECT_EQ(form.State(), rsRecording);
    form.StopCommand();
}

TEST_F(RecordingReliabilityTest, AnInstanceOnItsWayOutTakesNoCommandAndIsWaitedFor) {
    const QString socket = QString::fromStdString((home / "instance").string());
    auto leaving = std::make_unique<TInstanceServer>(socket);
    ASSERT_TRUE(leaving.get()->Listen());
    leaving->OnCommand = [](TRemoteCommand, const QString&, TCommandDeadline,
                            const TRemoteOptions&) { return TRemoteAnswer{}; };
    EXPECT_EQ(Launch(socket, TRemoteCommand::Raise).Delivery, TDelivery::Delivered);
    leaving->Close();
    // Nobody listens any more, but the instance is still there: a new one waits for its end.
    EXPECT_EQ(Launch(socket, TRemoteCommand::Raise).Delivery, TDelivery::NoInstance);
    EXPECT_FALSE(WaitForInstanceToEnd(socket, 200ms));
    TInstanceServer next(socket);
    QString error;
    EXPECT_FALSE(next.Listen(&error));
    EXPECT_EQ(error, "un autre enregistreur se ferme encore");
    leaving.reset(); // the program has ended
    EXPECT_TRUE(WaitForInstanceToEnd(socket, 200ms));
    EXPECT_TRUE(next.Listen(&error)) << error.toStdString();
}
