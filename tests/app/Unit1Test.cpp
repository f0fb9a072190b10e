// The main window driven offscreen with a simulated capture device: recording for real, states,
// keys, the recordings folder, the settings, and recordings that end by themselves.
#include "MainWindowFixture.h"

#include "ErrorTexts.h"
#include "FolderFaults.h"
#include "Id3v2Block.h"
#include "IniFile.h"
#include "MainThreadCall.h"
#include "Shell.h"
#include "SlowReads.h"
#include "ToneFiles.h"
#include "UnitPrefs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST_F(MainWindowTest, FirstStartUsesTheDefaultsAndWritesNothing) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    EXPECT_EQ(form.RecordingsFolder(), Recordings());
    EXPECT_TRUE(fs::is_directory(Recordings().toStdString()));
    EXPECT_EQ(form.MP3Out1->BitRate(), mbr128);
    EXPECT_FALSE(fs::exists(settings.toStdString()));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy); // monitoring
    EXPECT_EQ(form.width(), 524);
    EXPECT_FALSE(form.windowIcon().isNull());
}

// Started from a shared folder (/tmp, a group's project folder), the prefs.ini there may have been
// planted by another user to send the recordings into a folder they read: one that someone else
// owns or may write, or that is no regular file, is neither read nor written, and the user hears
// why once.
TEST_F(MainWindowTest, ASettingsFileOthersOwnOrMayWriteIsNeitherReadNorWritten) {
    const fs::path file = settings.toStdString();
    const fs::path theirs = home / "leur-dossier";
    const fs::path target = home / "ailleurs.ini";
    auto planted = [&] {
        fs::create_directories(theirs);
        IniWriteString(file.string(), "PlaylistPath", CurrentUserName().toStdString(),
                       theirs.string() + "/");
        IniWriteString(file.string(), "QualityRecord", "Quality", "0");
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why; // nullptr: trusted
    };
    const Case cases[] = {
        {"the user's own file", [&] { planted(); }, nullptr},
        {"a file others may write",
         [&] {
             planted();
             fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
         },
         "d'autres utilisateurs peuvent le modifier"},
        {"another user's file",
         [&] {
             planted();
             if (::chown(file.c_str(), 65534, 65534) != 0) fs::remove(file);
         },
         "ce fichier appartient à un autre utilisateur"},
        {"a named pipe, which would hold every read up", [&] { ::mkfifo(file.c_str(), 0600); },
         "ce n'est pas un fichier ordinaire"},
        {"the user's own link to a file others may write",
         [&] {
             IniWriteString(target.string(), "QualityRecord", "Quality", "0");
             fs::permissions(target, fs::perms::others_write, fs::perm_options::add);
             fs::create_symlink(target, file);
         },
         "d'autres utilisateurs peuvent le modifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        if (!fs::exists(fs::symlink_status(file))) {
            std::cout << "note: " << c.what << " cannot be made without root here\n";
            continue;
        }
        const bool regular = fs::is_regular_file(file);
        const fs::file_time_type before =
            regular ? fs::last_write_time(file) : fs::file_time_type{};
        TScriptedDialogs told;
        {
            TForm1 form(&told, settings);
            ASSERT_TRUE(form.StartUp());
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QTest::qWait(100);
            if (!c.why) {
                EXPECT_EQ(form.RecordingsFolder().toStdString(), theirs.string() + "/");
                EXPECT_EQ(form.MP3Out1->BitRate(), mbr64);
                EXPECT_TRUE(told.messages.empty());
                fs::remove_all(theirs);
                fs::remove(file);
                continue;
            }
            EXPECT_EQ(form.RecordingsFolder(), Recordings()) << "the defaults";
            EXPECT_EQ(form.MP3Out1->BitRate(), mbr128);
            ASSERT_EQ(told.messages.size(), 1u);
            EXPECT_TRUE(told.messages[0].contains(QString::fromStdString(file.string())));
            EXPECT_TRUE(told.messages[0].contains(QString::fromUtf8(c.why)))
                << told.messages[0].toStdString();
            // The preferences changed: nothing is written into that file.
            QTimer::singleShot(0, [&] {
                form.PrefsDialog->SetQualityIndex(2);
                form.PrefsDialog->close();
            });
            form.OpenPreferences();
            EXPECT_EQ(form.MP3Out1->BitRate(), mbr192) << "the choice holds for this run";
        }
        if (regular) {
            EXPECT_EQ(fs::last_write_time(file), before) << "the file was written";
        }
        fs::remove(file);
        fs::remove(target);
    }
}

TEST_F(MainWindowTest, AMissingDocumentsFolderIsCreatedWithTheRecordingsFolder) {
    // A new account has no documents folder yet, or the desktop names one that was never made.
    struct Case {
        const char* userDirs; // the XDG user-dirs line, none for the default
        fs::path documents;
    };
    for (const Case& c :
         {Case{nullptr, home / "Documents"},
          Case{"XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n", home / "Mes documents"}}) {
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.userDirs) {
            std::FILE* dirs = std::fopen((home / ".config" / "user-dirs.dirs").c_str(), "w");
            std::fputs(c.userDirs, dirs);
            std::fclose(dirs);
        }
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        const fs::path recordings = c.documents / "LuTem mp3 Recordings";
        EXPECT_EQ(form.RecordingsFolder().toStdString(), recordings.string() + "/");
        EXPECT_TRUE(fs::is_directory(recordings));
        EXPECT_TRUE(dialogs.questions.empty()) << "no question for the default folder";
        form.RecordCommand();
        PumpFor(600ms);
        form.StopCommand();
        EXPECT_EQ(std::distance(fs::directory_iterator(recordings), fs::directory_iterator()), 1)
            << "a recording lands in the new folder";
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(MainWindowTest, StoredQualityChoosesTheBitRate) {
    for (auto [stored, rate] : {std::pair{"7", mbr192}, std::pair{"-3", mbr64}}) {
        IniWriteString(settings.toStdString(), "QualityRecord", "Quality", stored);
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        EXPECT_EQ(form.MP3Out1->BitRate(), rate) << stored;
    }
}

TEST_F(MainWindowTest, AMissingStoredFolderIsOfferedWithThreeOutcomes) {
    struct Case {
        std::string folder;
        bool yes;
        bool kept;
        QString message;
    };
    const std::string wanted = (home / "Wanted").string() + "/";
    const std::string orphan = (home / "no" / "parent").string() + "/";
    const QString fallback = Recordings();
    for (const Case& c :
         {Case{wanted, true, true,
               "Le dossier: [" + QString::fromStdString(wanted) + "]\n\ra été crée avec succes"},
          Case{orphan, true, false,
               "Impossible de créer [" + QString::fromStdString(orphan) +
                   "]\n\rLes enregistrements seront stockés dans\n\r" + fallback},
          Case{orphan, false, false, "Les enregistrements seront stockés dans\n\r" + fallback}}) {
        fs::remove_all(home / "Wanted");
        fs::remove(settings.toStdString());
        TScriptedDialogs answers;
        answers.answer = c.yes;
        // Stored under the login name of whoever runs the test.
        TForm1 form(&answers, settings);
        IniWriteString(settings.toStdString(), "PlaylistPath", CurrentUserName().toStdString(),
                       c.folder);
        ASSERT_TRUE(form.StartUp());
        ASSERT_EQ(answers.questions.size(), 1u);
        EXPECT_EQ(answers.questions[0], "Le dossier: [" + QString::fromStdString(c.folder) +
                                            "]\n\rn'existe pas. Voulez-vous le créer?");
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0], c.message);
        EXPECT_EQ(form.RecordingsFolder(), c.kept ? QString::fromStdString(c.folder) : fallback);
    }
}

// A file whose date is later than the new recording's (copied from a phone whose clock is ahead)
// sorts first; Stop still selects and plays the new recording.
TEST_F(MainWindowTest, StopSelectsAndPlaysTheNewRecordingEvenBelowAFileDatedLater) {
    fs::create_directories(Recordings().toStdString());
    const std::string later = Recordings().toStdString() + "telephone.mp3";
    ASSERT_EQ(EncodeToneFile(later, 1.0, 2, mbr128, mmStereo), "");
    fs::last_write_time(later, fs::file_time_type::clock::now() + std::chrono::hours(24));
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    PumpFor(600ms);
    form.StopCommand();
    ASSERT_EQ(form.Mp3List->RowCount(), 2);
    EXPECT_EQ(form.Mp3List->Text(0, 0), "telephone") << "newest first, by date";
    EXPECT_EQ(form.State(), rsPlaying);
    EXPECT_EQ(form.Mp3List->SelectedRow(), 1);
    EXPECT_TRUE(QString::fromStdString(form.mp3player->FileName()).contains("/enr"))
        << form.mp3player->FileName();
    form.StopCommand();
}

TEST_F(MainWindowTest, RecordMakesAnMp3OfTheInputAndStatesShowOnTheButtons) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    EXPECT_EQ(form.State(), rsRecording);
    EXPECT_EQ(form.Labelboutons->text(), "Enregistrement");
    EXPECT_EQ(form.SpiRecord->ImageIndex(), 1);
    EXPECT_EQ(form.NULLOut1->Status(), osIdle); // monitoring stopped while recording
    PumpFor(1200ms);
    form.PauseCommand();
    EXPECT_EQ(form.State(), rsRecordPaused);
    EXPECT_EQ(form.SpiPause->ImageIndex(), 13);
    const QString atPause = form.RecordingTimeText();
    PumpFor(600ms);
    EXPECT_EQ(form.RecordingTimeText(), atPause); // a pause does not advance the time
    form.RecordCommand();                         // resumes
    EXPECT_EQ(form.State(), rsRecording);
    PumpFor(600ms);
    form.StopCommand();
    // The new recording is listed first, selected, and plays.
    EXPECT_EQ(form.State(), rsPlaying);
    EXPECT_EQ(form.SpiPlay->ImageIndex(), 5);
    EXPECT_EQ(form.RecordingSink(), nullptr);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy); // monitoring again
    ASSERT_EQ(form.Mp3List->RowCount(), 1);
    EXPECT_EQ(form.Mp3List->SelectedRow(), 0);
    EXPECT_EQ(form.mp3player->FileName(), Files().at(0).string());
    form.StopCommand();
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(form.SpiStop->ImageIndex(), 9);

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.substr(0, 3), "enr");
    EXPECT_EQ(name.size(), std::string("enr2026-12-15-10-00-00.mp3").size());
    const auto decoded = DecodeMp3(files[0].string());
    ASSERT_EQ(decoded.Error, "");
    EXPECT_NEAR(ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 2000), 1000.0, 5.0);
    EXPECT_GT(double(decoded.Frames()) / decoded.Rate, 1.2);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, EachStateShowsItsLabelAndButtonPictures) {
    TForm1 form(&dialogs, settings);
    struct Case {
        TRecorderState state;
        const char* label;
        // record, play, pause, stop: leave / over / down
        int pictures[4][3];
    };
    const Case cases[] = {
        {rsPlaying, "Lecture", {{0, 2, 3}, {5, 7, 7}, {12, 14, 15}, {8, 10, 11}}},
        {rsIdle, "En attente", {{0, 2, 3}, {4, 6, 7}, {12, 14, 14}, {9, 11, 11}}},
        {rsPlayPaused, "Lecture (Pause)", {{0, 2, 2}, {5, 7, 7}, {13, 15, 15}, {8, 10, 11}}},
        {rsRecording, "Enregistrement", {{1, 3, 3}, {4, 6, 7}, {12, 14, 15}, {8, 10, 11}}},
        {rsRecordPaused,
         "Enregistrement (Pause)",
         {{1, 3, 3}, {4, 4, 4}, {13, 15, 15}, {8, 10, 10}}}};
    for (const Case& c : cases) {
        form.SetState(c.state);
        EXPECT_EQ(form.Labelboutons->text(), c.label);
        const TSpiPngButton* buttons[4] = {form.SpiRecord, form.SpiPlay, form.SpiPause,
                                           form.SpiStop};
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(buttons[b]->IndexLeave(), c.pictures[b][0]) << c.label << " button " << b;
            EXPECT_EQ(buttons[b]->IndexOver(), c.pictures[b][1]) << c.label << " button " << b;
            EXPECT_EQ(buttons[b]->IndexDown(), c.pictures[b][2]) << c.label << " button " << b;
        }
    }
}

namespace {

// Counts the key presses that reach a widget (after the application's filters had their say).
class KeysReaching : public QObject {
public:
    explicit KeysReaching(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++count;
        return false;
    }
};

// A key pressed the way the desktop delivers it, as QTest does but with the physical key's scan
// code, which QTest cannot give: a spontaneous event to the focused widget after its shortcut
// override, seen first by the application's filters.
void PressKey(int key, uint32_t scanCode, const QString& text, Qt::KeyboardModifiers modifiers = {},
              bool autoRepeat = false) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text, autoRepeat);
    QSpontaneKeyEvent::setSpontaneous(&press);
    if (qt_sendShortcutOverrideEvent(focused, press.timestamp(), key, modifiers, text, autoRepeat))
        return;
    qApp->notify(focused, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text, autoRepeat);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(focused, &release);
}

} // namespace

TEST_F(MainWindowTest, KeysReachTheWindowFromTheFocusedControlAsAFrenchKeyboardTypesThem) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Mp3List->setFocus();
    KeysReaching list(form.Mp3List);
    struct Step {
        const char* key;
        int qtKey;
        uint32_t scanCode;
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        TRecorderState after;
        bool reachesTheList; // command keys go on to the focused control, the others not
    };
    const Step steps[] = {
        {"=", Qt::Key_Equal, 21, "=", {}, false, rsRecording, true},
        {"= again", Qt::Key_Equal, 21, "=", {}, false, rsRecording, true},
        {":", Qt::Key_Colon, 60, ":", {}, false, rsRecordPaused, true},
        {": held down", Qt::Key_Colon, 60, ":", {}, true, rsRecordPaused, false},
        {"keypad ,", Qt::Key_Comma, 91, ",", Qt::KeypadModifier, false, rsRecording, true},
        {"down arrow", Qt::Key_Down, 116, "", {}, false, rsRecording, false},
        {"shift ; (.)", Qt::Key_Period, 59, ".", Qt::ShiftModifier, false, rsRecording, false},
        // Escape goes on from the list to its parents: the window acts on it once, or it would
        // stop the playing that follows the recording.
        {"Escape", Qt::Key_Escape, 9, "\x1b", {}, false, rsPlaying, true},
        {"à", Qt::Key_Agrave, 19, "à", {}, false, rsIdle, true},
    };
    for (const Step& s : steps) {
        if (s.after == rsRecordPaused || s.after == rsPlaying) PumpFor(400ms); // some sound
        const int reached = list.count;
        PressKey(s.qtKey, s.scanCode, s.text, s.modifiers, s.autoRepeat);
        EXPECT_EQ(form.State(), s.after) << s.key;
        EXPECT_EQ(list.count - reached, s.reachesTheList ? 1 : 0) << s.key;
    }
    ASSERT_EQ(form.Mp3List->RowCount(), 1);

    // While a name is edited, keys are the editor's.
    form.RenameSelected();
    ASSERT_TRUE(form.Editing());
    PressKey(Qt::Key_R, 27, "r");
    EXPECT_EQ(form.State(), rsIdle);
    auto* editor = form.Mp3List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->text().endsWith("r"));
    QTest::keyClick(editor, Qt::Key_Escape);

    // Another window of the program is active: its keys are its own.
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.setFocus();
    PressKey(Qt::Key_R, 27, "r");
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(other.text(), "r");
}

TEST_F(MainWindowTest, ARecordingThatCannotBeWrittenEndsWithAMessage) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    // The folder takes no file any more (its disk went read-only).
    TUnwritableFolder readOnly(Recordings().toStdString());
    if (!readOnly.Missing().empty()) SKIP_OR_FAIL(readOnly.Missing());
    form.RecordCommand();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.messages.empty(); }, 5s));
    EXPECT_TRUE(dialogs.messages[0].contains(Recordings())) << dialogs.messages[0].toStdString();
    EXPECT_TRUE(
        dialogs.messages[0].contains(QString::fromStdString(SystemErrorMessage(readOnly.Error()))));
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(form.RecordingSink(), nullptr);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy);
}

TEST_F(MainWindowTest, AnInputThatComesBackRecordsAgain) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    capture.Unplugged = true; // monitoring sees the input end
    ASSERT_TRUE(PumpUntil([&] { return form.NULLOut1->Status() == osIdle; }, 3s));
    capture.Unplugged = false;
    form.RecordCommand();
    PumpFor(800ms);
    EXPECT_EQ(form.State(), rsRecording) << "the recording stopped at its first block";
    form.StopCommand();
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GT(DecodeMp3(files[0].string()).Frames(), 44100u / 4);
}

TEST_F(MainWindowTest, IdleTimerShowsZeroTimeAndTheInputLevel) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    PumpFor(500ms);
    for (int i = 0; i < 5; ++i)
        form.TimerTick();
    EXPECT_EQ(form.SpiPngImage1->Caption(), "00:00:00");
    EXPECT_EQ(form.VuCircle->IndexNormal(), 19);
    // The simulated input plays a tone at half scale: the meter shows it.
    EXPECT_GT(form.SpiVuMeter1->DBValue(), -35.0f);
}

TEST_F(MainWindowTest, TheShownWindowHasItsSizeItsPanelsItsPlaceAndTheMeterColours) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), QSize(524, 323));
    EXPECT_EQ(form.StatusPanel1->width(), 200);
    // Whole on screen, and wide enough for its longest text.
    const QRect panel(form.StatusPanel1->mapTo(&form, QPoint(0, 0)), form.StatusPanel1->size());
    EXPECT_TRUE(form.rect().contains(panel)) << panel.x() << "+" << panel.width();
    EXPECT_LE(
        form.StatusPanel1->fontMetrics().horizontalAdvance("Disque presque plein : 59 min 59 s"),
        form.StatusPanel1->contentsRect().width());
    EXPECT_LE(form.StatusText->fontMetrics().horizontalAdvance(" Merci de patienter un instant..."),
              form.StatusText->contentsRect().width());
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((form.frameGeometry().center() - desktop.center()).manhattanLength(), 2)
        << "centred on the desktop, frame included";
    // The meter as the window draws it: lit from the bottom in grey-blue, the rest pale green.
    form.SpiVuMeter1->SetDBValue(-20);
    const QImage meter = form.SpiVuMeter1->grab().toImage();
    ASSERT_EQ(meter.size(), QSize(4, 48));
    EXPECT_EQ(QColor(meter.pixel(1, 46)), QColor(153, 151, 142));
    EXPECT_EQ(QColor(meter.pixel(1, 1)), QColor(199, 202, 183));
}

namespace {

// The window's timer runs on Qt's event loop, and the engine's events through the main-thread
// queue: both are served while waiting.
bool QtPumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(
        [&] {
            while (ServiceMainThreadCalls()) {
            }
            return done();
        },
        int(timeout.count()));
}

void QtPumpFor(std::chrono::milliseconds duration) {
    QtPumpUntil([] { return false; }, duration);
}

} // namespace

TEST_F(MainWindowTest, ATimedRecordingCountsDownInTheStatusBarThenIsListedSelectedAndNotPlayed) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TRemoteOptions options;
    options.RecordFor = 3s;
    ASSERT_EQ(form.RunRemoteCommand(TRemoteCommand::Record, {}, {}, options).Kind,
              TRemoteAnswer::Done);
    ASSERT_EQ(form.State(), rsRecording);
    // Another --for meanwhile changes nothing, and says so.
    const TRemoteAnswer again = form.RunRemoteCommand(TRemoteCommand::Record, {}, {}, options);
    EXPECT_EQ(again.Kind, TRemoteAnswer::Failed);
    EXPECT_EQ(again.Reason, LimitForRecordingUnderWayMessage());
    // The count follows the recording's own time, by whole seconds.
    ASSERT_TRUE(QtPumpUntil([&] { return form.MP3Out1->RecordedMs() >= 1200; }, 5s));
    QtPumpFor(100ms);
    const int64_t left = 3000 - form.MP3Out1->RecordedMs();
    const QStringList expected = {TimeLeftStatus(ClockText((left + 999) / 1000 * 1000)),
                                  TimeLeftStatus(ClockText((left + 1999) / 1000 * 1000))};
    EXPECT_TRUE(expected.contains(form.StatusText->text()))
        << form.StatusText->text().toStdString() << " with " << left << " ms left";
    ASSERT_TRUE(QtPumpUntil([&] { return form.State() == rsIdle; }, 10s));
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(form.SelectedName(), QString::fromStdString(Files()[0].stem().string()));
    QtPumpFor(300ms);
    EXPECT_EQ(form.State(), rsIdle) << "not played: nobody may be there";
    EXPECT_EQ(form.StatusText->text(), TimedEndStatus(QString::fromStdString(Files()[0].string())));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, AStartScheduledAFewSecondsAheadStartsOnTimeAndStopCallsOneOff) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TRemoteOptions options;
    const QDateTime at = QDateTime::currentDateTime().addSecs(2);
    options.At = at.time();
    options.RecordFor = 1s;
    ASSERT_EQ(form.RunRemoteCommand(TRemoteCommand::Record, {}, {}, options).Kind,
              TRemoteAnswer::Done);
    EXPECT_EQ(form.State(), rsIdle);
    // As the user would have typed it: "21:30" at a whole minute.
    EXPECT_EQ(form.StatusText->text(),
              ScheduledStatus(at.time().toString(at.time().second() ? "HH:mm:ss" : "HH:mm")));
    EXPECT_TRUE(form.Recording().SleepGuard.Held()) << "the computer stays awake for it";
    ASSERT_TRUE(QtPumpUntil([&] { return form.State() == rsRecording; }, 5s));
    const qint64 late = at.time().msecsTo(QTime::currentTime());
    EXPECT_GE(late, 0);
    EXPECT_LE(late, 1000) << "started within a second of its time";
    ASSERT_TRUE(QtPumpUntil([&] { return form.State() == rsIdle; }, 10s)) << "for its 1 s";
    EXPECT_EQ(Files().size(), 1u);

    // Another one, called off by Stop: nothing starts, and the computer may sleep again. The
    // window's own stops (before it plays a file, before the preferences) leave it waiting.
    options.At = QDateTime::currentDateTime().addSecs(1).time();
    form.RunRemoteCommand(TRemoteCommand::Record, {}, {}, options);
    form.StopCommand();
    EXPECT_TRUE(form.Recording().ScheduledStart().has_value());
    EXPECT_EQ(form.RunRemoteCommand(TRemoteCommand::Stop).Kind, TRemoteAnswer::Done);
    EXPECT_EQ(form.StatusText->text(), ScheduleCancelledStatus());
    EXPECT_FALSE(form.Recording().SleepGuard.Held());
    QtPumpFor(2000ms);
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_EQ(Files().size(), 1u);

    // Due while a recording is under way: that one goes on, and the user hears why the other did
    // not start.
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    const QTime third = QDateTime::currentDateTime().addSecs(1).time();
    options.At = third;
    form.RunRemoteCommand(TRemoteCommand::Record, {}, {}, options);
    ASSERT_TRUE(QtPumpUntil([&] { return !form.Recording().ScheduledStart(); }, 3s));
    EXPECT_EQ(form.State(), rsRecording);
    EXPECT_EQ(form.Recording().Limit(), std::nullopt) << "the recording under way keeps going";
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              ScheduledStartSkippedMessage(third.toString(third.second() ? "HH:mm:ss" : "HH:mm")));
    form.StopCommand();
}

TEST_F(MainWindowTest, CommandsFromAnotherLaunchRunAsTheWindowsOwnAndAnswerBeforeTheirMessages) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    struct Step {
        TRemoteCommand command;
        TRecorderState after;
    };
    // Toggle records when idle and stops when recording, paused included; Pause when idle does
    // nothing, as the button does.
    for (const Step& step :
         {Step{TRemoteCommand::Pause, rsIdle}, Step{TRemoteCommand::Toggle, rsRecording},
          Step{TRemoteCommand::Pause, rsRecordPaused}, Step{TRemoteCommand::Toggle, rsPlaying},
          Step{TRemoteCommand::Toggle, rsRecording}, Step{TRemoteCommand::Stop, rsPlaying}}) {
        EXPECT_EQ(form.RunRemoteCommand(step.command).Kind, TRemoteAnswer::Done);
        EXPECT_EQ(form.State(), step.after) << RemoteCommandWord(step.command).toStdString();
        PumpFor(300ms);
    }
    form.StopCommand();
    EXPECT_EQ(Files().size(), 2u);

    // A recording that cannot start (the disk is full, as the window's last look at it says):
    // the command answers at once that nothing started, with the reason, and its message
    // follows.
    form.FreeSpaceProbe = [](const QString&) { return std::optional<uint64_t>(0); };
    form.UpdateFreeSpace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusPanel1->text() == "Espace libre : 0 s"; }));
    const TRemoteAnswer answer = form.RunRemoteCommand(TRemoteCommand::Record);
    EXPECT_EQ(answer.Kind, TRemoteAnswer::Failed);
    EXPECT_TRUE(answer.Reason.startsWith(
        "L'enregistrement n'a pas pu démarrer : le disque est presque plein."))
        << answer.Reason.toStdString();
    EXPECT_EQ(form.State(), rsIdle);
    EXPECT_TRUE(dialogs.messages.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith(
        "L'enregistrement n'a pas pu démarrer : le disque est presque plein."));
    form.FreeSpaceProbe = nullptr;
    dialogs.messages.clear();

    // While one of its boxes waits for an answer, the window runs nothing.
    QDialog box(&form);
    box.setModal(true);
    box.show();
    EXPECT_EQ(form.RunRemoteCommand(TRemoteCommand::Record).Kind, TRemoteAnswer::Busy);
    EXPECT_EQ(form.State(), rsIdle);
    // But a plain launch brings the windows back, the box in front: a window manager may have
    // minimised the window with its box, and nothing else would show them again.
    form.show();
    form.showMinimized();
    box.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.RunRemoteCommand(TRemoteCommand::Raise).Kind, TRemoteAnswer::Done);
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(box.isMinimized());
    EXPECT_TRUE(box.isVisible());
    box.hide();
}

TEST_F(MainWindowTest, PlayingARecordingFromASlowFolderNeverFreezesTheWindow) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    PumpFor(1500ms);
    form.StopCommand(); // listed, and played
    form.StopCommand();
    ASSERT_EQ(form.State(), rsIdle);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // From now on the folder reads slowly: the whole file in a second, and every eighth frame
    // waits a quarter of a second.
    TSlowReads slow({1000, 250, 8});
    QWidget* list = form.Mp3List->viewport();
    const QPoint entry = form.Mp3List->RowRect(0).center();
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(list, Qt::LeftButton, {}, entry);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms) << "the click waited for the file";
    EXPECT_EQ(form.State(), rsPlaying);
    EXPECT_NEAR(double(form.ProgressMaximum()), 1500, 300) << "the file's own estimate at once";

    // The window's timer goes on, 40 times a second, while the reads stall.
    int ticks = 0;
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&] { ++ticks; });
    QTest::qWait(1000);
    EXPECT_GT(ticks, 25);
    // The exact length, once measured, is the bar's maximum.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.mp3player->LengthExact(); }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(form.ProgressMaximum(), form.mp3player->Length());
    form.StopCommand();
}

// M drops a marker while recording (by the letter in a Latin layout, by the key's place in a
// Cyrillic one); the file then plays with a tick at each, and Page Down / Page Up go to them.
TEST_F(MainWindowTest, MarkersDroppedWithMAreTickedOnTheBarAndPageKeysGoToThem) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.PassingStatusMs = 500;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Mp3List->setFocus();
    PressKey(Qt::Key_M, 58, "m");
    EXPECT_EQ(form.StatusText->text(), ' ' + NoRecordingToMarkMessage()) << "nothing to mark";
    EXPECT_EQ(form.State(), rsIdle);

    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    ASSERT_TRUE(QtPumpUntil([&] { return form.MP3Out1->RecordedMs() >= 600; }, 5s));
    PressKey(Qt::Key_M, 58, "m");
    EXPECT_TRUE(form.StatusText->text().startsWith(" Repère 1 à 00:00:0"))
        << form.StatusText->text().toStdString();
    ASSERT_TRUE(QtPumpUntil([&] { return form.StatusText->text().isEmpty(); }, 3s))
        << "the news goes after a while";
    ASSERT_TRUE(QtPumpUntil([&] { return form.MP3Out1->RecordedMs() >= 2000; }, 5s));
    PressKey(0x44C, 58, QString::fromUtf8("ь")); // the M key of a Russian layout
    EXPECT_TRUE(form.StatusText->text().startsWith(" Repère 2 à ")) << "by its place";
    ASSERT_TRUE(QtPumpUntil([&] { return form.MP3Out1->RecordedMs() >= 2600; }, 5s));
    const std::vector<TChapterMark> marks = form.MP3Out1->Markers();
    ASSERT_EQ(marks.size(), 2u);
    PressKey(Qt::Key_Escape, 9, "\x1b");
    ASSERT_TRUE(QtPumpUntil([&] { return form.State() == rsPlaying; }, 10s)) << "the new one plays";

    // The file holds them as chapters, and the bar shows them.
    ASSERT_EQ(Files().size(), 1u);
    std::ifstream in(Files()[0], std::ios::binary);
    std::vector<uint8_t> head(TRecordingSession::HeadRoomBytes);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    EXPECT_EQ(Id3v2Chapters(head.data(), head.size()), marks);
    EXPECT_EQ(form.Progress->Marks(), (std::vector<int64_t>{marks[0].StartMs, marks[1].StartMs}));
    struct Jump {
        const char* key;
        int qtKey;
        uint32_t scanCode;
        int64_t to;
    };
    for (const Jump& jump : {Jump{"Page Down", Qt::Key_PageDown, 117, marks[0].StartMs},
                             Jump{"Page Down again", Qt::Key_PageDown, 117, marks[1].StartMs},
                             Jump{"Page Up", Qt::Key_PageUp, 112, marks[0].StartMs}}) {
        PressKey(jump.qtKey, jump.scanCode, "");
        EXPECT_EQ(form.ProgressPosition(), jump.to) << jump.key;
        EXPECT_EQ(form.State(), rsPlaying) << jump.key << ": playing goes on from there";
    }
    EXPECT_TRUE(dialogs.messages.empty());
}
