// The recordings list and playback through the real window (offscreen, with real mouse and key
// events), on a folder of the test's own, with a Trash of its own and a null player output.
#include "MainWindowFixture.h"

#include "BlockingFiles.h"
#include "FolderFaults.h"
#include "IniFile.h"
#include "Mp3Decode.h"
#include "RecorderApplication.h"
#include "Shell.h"
#include "ToneFiles.h"
#include "TrimRecording.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <utime.h>

namespace {

class CatalogueWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        folder = home / "Documents" / "LuTem mp3 Recordings";
        fs::create_directories(folder);
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        MainWindowTest::TearDown();
    }
    // A tone recording of that length, last written `daysAgo` days ago at noon.
    void MakeRecording(const std::string& name, double seconds, int daysAgo) {
        const fs::path path = folder / (name + ".mp3");
        ASSERT_EQ(EncodeToneFile(path.string(), seconds, 2, mbr128, mmStereo), "");
        Age(path, daysAgo);
    }
    static void Age(const fs::path& path, int daysAgo) {
        const QDateTime when(QDate::currentDate().addDays(-daysAgo), QTime(12, 0, 0));
        utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
        utime(path.c_str(), &times);
    }
    std::unique_ptr<TForm1> Shown() {
        auto form = std::make_unique<TForm1>(&dialogs, settings);
        EXPECT_TRUE(form->StartUp());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    static QStringList Column(TForm1& form, int column) {
        if (column == 2) {
            EXPECT_TRUE(DurationsFilled(form)) << "durations still missing";
        }
        QStringList texts;
        for (int i = 0; i < form.Mp3List->RowCount(); ++i)
            texts << form.Mp3List->Text(i, column);
        return texts;
    }
    static QPoint CentreOf(const TForm1& form, int row) {
        return form.Mp3List->RowRect(row).center();
    }
    static void ClickEntry(TForm1& form, int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(form.Mp3List->viewport(), button, {}, CentreOf(form, row));
    }
    static void ClickHeader(TForm1& form, int column) {
        QHeaderView* header = form.Mp3List->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          {header->sectionViewportPosition(column) + 5, header->height() / 2});
    }
    // Runs `act` while the popup menu opens from a right click on that entry; the menu is then
    // closed (or its item chosen) by `inMenu`.
    static void WithPopup(TForm1& form, int row, const std::function<void(QMenu*)>& inMenu) {
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            inMenu(menu);
            if (menu && menu->isVisible()) menu->close();
        });
        // The right press itself brings the menu, as on the Linux desktops.
        const QPoint at = CentreOf(form, row);
        QTest::mousePress(form.Mp3List->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(form.Mp3List->viewport(), Qt::RightButton, {}, at);
    }

    // A menu item of the entry's menu, chosen as the user chooses it.
    static void ChooseInMenu(TForm1& form, int row, const QString& item) {
        WithPopup(form, row, [&](QMenu* menu) {
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text() == item) action->trigger();
        });
    }
    // "Renommer" on that entry: the editor that opens.
    static QLineEdit* StartRenaming(TForm1& form, int row) {
        ClickEntry(form, row); // selects it (and plays it)
        ChooseInMenu(form, row, "Renommer");
        return form.Mp3List->findChild<QLineEdit*>();
    }
    // Types a name in the open editor and confirms it with Enter.
    static void TypeName(QLineEdit* editor, const QString& text) {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20); // the list commits an edit once the key has been handled
    }
    static QStringList Sorted(QStringList texts) {
        texts.sort();
        return texts;
    }

    fs::path folder;
};

} // namespace

TEST_F(CatalogueWindowTest, TheListShowsEveryRecordingNewestFirstWithDateDurationAndSize) {
    MakeRecording("ancien", 2.0, 3);
    MakeRecording("récent", 1.0, 1);
    MakeRecording("milieu", 3.0, 2);
    fs::create_directories(folder / "old.mp3"); // a folder whose name ends in .mp3
    std::ofstream(folder / "texte.mp3") << "no audio here";
    Age(folder / "texte.mp3", 5);
    Age(folder / "old.mp3", 6);
    auto form = Shown();
    QStringList captions;
    for (int i = 0; i < 4; ++i)
        captions << form->Recordings().headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(captions,
              QStringList({" Nom de l'enregistrement", " Date et heure", "Durée", "Taille"}));
    EXPECT_GE(form->Mp3List->header()->sectionSize(0), 200)
        << "the name takes what the others leave";
    EXPECT_EQ(form->Recordings().index(0, 3).data(Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // Only files are recordings: the folder "old.mp3" is not listed.
    EXPECT_EQ(Column(*form, 0), QStringList({"récent", "milieu", "ancien", "texte"}));
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:01", "00:00:03", "00:00:02", ""}));
    EXPECT_EQ(Column(*form, 3)[3], "0Ko");
    const QString oneDayAgo =
        QLocale().toString(QDate::currentDate().addDays(-1), QLocale::ShortFormat) + " 12:00:00";
    EXPECT_EQ(Column(*form, 1)[0], oneDayAgo);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CatalogueWindowTest, HeaderClicksSortAndShareOneDirectionFlag) {
    MakeRecording("b-moyen", 2.0, 2);
    MakeRecording("a-court", 1.0, 1);
    MakeRecording("c-long", 4.0, 3);
    auto form = Shown();
    ClickHeader(*form, 3); // size: the smallest first
    EXPECT_EQ(Column(*form, 0), QStringList({"a-court", "b-moyen", "c-long"}));
    ClickHeader(*form, 3); // again: the largest first
    EXPECT_EQ(Column(*form, 0), QStringList({"c-long", "b-moyen", "a-court"}));
    ClickHeader(*form, 0); // the flag flipped again: names ascending
    EXPECT_EQ(Column(*form, 0), QStringList({"a-court", "b-moyen", "c-long"}));
    ClickHeader(*form, 1); // dates, the flag flipped: newest first
    EXPECT_EQ(Column(*form, 0), QStringList({"a-court", "b-moyen", "c-long"}));
}

TEST_F(CatalogueWindowTest, EachFileIsMeasuredOnceAndAChangedFileAgain) {
    MakeRecording("un", 1.0, 1);
    auto form = Shown();
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:01"}));
    // The same name, another length and time: measured again, not taken from the cache.
    MakeRecording("un", 3.0, 1);
    Age(folder / "un.mp3", 0);
    form->RefreshNewestFirst();
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:03"}));
    // A later run finds the measurement in the cache file.
    form.reset();
    TMeasurementCache cache;
    const QFileInfo info(QString::fromStdString((folder / "un.mp3").string()));
    const auto kept =
        cache.Find(info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Duration, "00:00:03");
}

TEST_F(CatalogueWindowTest, RenamingInPlaceChecksTheNameAndNeverReplacesARecording) {
    MakeRecording("premier", 1.0, 2);
    MakeRecording("second", 1.0, 1);
    // A link left behind by a recording deleted since: its name is taken too, and the recording
    // never goes where it points.
    fs::create_symlink(folder / "parti.mp3", folder / "lien.mp3");
    auto form = Shown();
    struct Case {
        QString typed;
        QString caption;  // what the entry shows afterwards
        QString message;  // what the user is told, if anything
        const char* file; // the file that holds the recording afterwards
    };
    const Case cases[] = {
        {"Reunion du lundi", "Reunion du lundi", "", "Reunion du lundi.mp3"},
        {"quoi?", "Reunion du lundi", "Nom de fichier invalide!", "Reunion du lundi.mp3"},
        {"premier", "Reunion du lundi", "Impossible de renommer ce fichier!",
         "Reunion du lundi.mp3"},
        {"lien", "Reunion du lundi", "Impossible de renommer ce fichier!", "Reunion du lundi.mp3"},
        {"Reunion du lundi", "Reunion du lundi", "", "Reunion du lundi.mp3"}, // its own name
        {"", "", "", ".mp3"}};
    for (const Case& c : cases) {
        dialogs.messages.clear();
        ClickEntry(*form, 0); // selects it (and plays it)
        form->RenameSelected();
        auto* editor = form->Mp3List->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(form->Editing());
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20); // the list commits an edit once the key has been handled
        EXPECT_FALSE(form->Editing());
        EXPECT_EQ(form->Mp3List->Text(0, 0), c.caption) << c.typed.toStdString();
        EXPECT_EQ(dialogs.messages.empty() ? QString() : dialogs.messages[0], c.message);
        EXPECT_TRUE(fs::exists(folder / c.file)) << c.file;
        EXPECT_TRUE(fs::exists(folder / "premier.mp3")) << "never replaced";
        EXPECT_FALSE(fs::exists(folder / "parti.mp3")) << "never through a link";
    }
}

TEST_F(CatalogueWindowTest, ARenameConfirmedAfterARecordingStartedRenamesThatEntryAndNoOther) {
    // The editor stays open while a recording starts: the skinned buttons take no focus, and a
    // desktop shortcut reaches the window from outside. Confirming the name ends the recording
    // as every action in the list does, which rebuilds the list under the edited entry.
    struct Case {
        const char* how;
        std::function<void(TForm1&)> start;
        QString typed;
        QString caption;  // what the edited entry shows afterwards
        const char* file; // its file afterwards
    };
    const Case cases[] = {
        {"the Record button",
         [](TForm1& form) {
             QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
         },
         "Nouveau", "Nouveau", "Nouveau.mp3"},
        // An invalid name: its message comes after the list was rebuilt.
        {"--toggle", [](TForm1& form) { form.RunRemoteCommand(TRemoteCommand::Toggle); }, "quoi?",
         "premier", "premier.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(folder);
        fs::create_directories(folder);
        MakeRecording("premier", 1.0, 3);
        MakeRecording("second", 1.0, 2);
        auto form = std::make_unique<TForm1>(&dialogs, settings);
        ASSERT_TRUE(form->StartUp());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QLineEdit* editor = StartRenaming(*form, 1); // "premier", the older
        ASSERT_NE(editor, nullptr);
        c.start(*form);
        ASSERT_EQ(form->State(), rsRecording);
        PumpFor(300ms);
        TypeName(editor, c.typed);
        EXPECT_EQ(form->RecordingSink(), nullptr) << "the recording ended";
        EXPECT_FALSE(form->Editing());
        // The entry of that file shows its name; the other recordings are as they were, and the
        // new one is listed too.
        EXPECT_TRUE(fs::exists(folder / c.file));
        EXPECT_TRUE(fs::exists(folder / "second.mp3"));
        EXPECT_EQ(Files().size(), 3u);
        const QStringList captions = Column(*form, 0);
        EXPECT_TRUE(captions.contains(c.caption)) << captions.join(", ").toStdString();
        EXPECT_TRUE(captions.contains("second"));
        EXPECT_EQ(captions.size(), 3);
        form.reset();
        dialogs = {};
    }
}

TEST_F(CatalogueWindowTest, AnEditCancelledWithEscapeLeavesTheKeyboardCommandsOff) {
    MakeRecording("un", 10.0, 1); // still playing when the keys come
    auto form = Shown();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())); // the window takes keys only then
    ClickEntry(*form, 0);
    ASSERT_EQ(form->State(), rsPlaying);
    form->RenameSelected();
    auto* editor = form->Mp3List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(form->Editing());
    // Stop, record and pause keys go to the focused control and command nothing.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_R, Qt::Key_P, Qt::Key_Escape}) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(form->State(), rsPlaying) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(Files(), std::vector<fs::path>{folder / "un.mp3"}) << "nothing was recorded";
}

TEST_F(CatalogueWindowTest, DeletingAsksThenMovesToTheTrash) {
    MakeRecording("garder", 1.0, 2);
    MakeRecording("jeter", 1.0, 1);
    fs::remove_all(home / ".local"); // a new account: no data folder yet
    auto form = Shown();
    const fs::path trash = home / ".local/share/Trash/files";
    ClickEntry(*form, 0);
    dialogs.answer = false;
    form->DeleteSelected();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].contains("jeter.mp3"));
    EXPECT_TRUE(fs::exists(folder / "jeter.mp3")) << "No keeps it";
    ClickEntry(*form, 0);
    dialogs.answer = true;
    form->DeleteSelected();
    EXPECT_FALSE(fs::exists(folder / "jeter.mp3"));
    EXPECT_TRUE(fs::exists(trash / "jeter.mp3")) << "in the Trash, where it can be restored";
    EXPECT_EQ(Column(*form, 0), QStringList({"garder"}));
    EXPECT_EQ(form->Mp3List->SelectedRow(), -1);
    EXPECT_EQ(form->SelectedName(), "");
}

// "Rogner..." on an entry: the part asked for replaces the file (its frames copied, nothing
// re-encoded), the original goes to the Trash, and a failure changes nothing.
TEST_F(CatalogueWindowTest, TrimmingKeepsThePartUnderTheNameAndPutsTheOriginalInTheTrash) {
    MakeRecording("conférence", 4.0, 1);
    const fs::path file = folder / "conférence.mp3";
    const uintmax_t wholeSize = fs::file_size(file);
    auto form = Shown();
    ClickEntry(*form, 0);

    // Cancelled: nothing happens. The dialog's buttons play from its points.
    dialogs.whileTrimDialogOpen = [&](const std::function<void(int64_t)>& playFrom) {
        playFrom(1000);
        EXPECT_EQ(form->State(), rsPlaying);
        EXPECT_NEAR(double(form->ProgressPosition()), 1000, 100);
    };
    ChooseInMenu(*form, 0, "Rogner...");
    EXPECT_EQ(dialogs.trimAsked, "conférence");
    EXPECT_NEAR(double(dialogs.trimLength), 4000, 100);
    EXPECT_EQ(fs::file_size(file), wholeSize);
    EXPECT_EQ(form->State(), rsIdle) << "what the dialog played ends with it";
    QTest::mouseClick(form->SpiPlay, Qt::LeftButton, {}, form->SpiPlay->rect().center());
    EXPECT_EQ(form->State(), rsPlaying) << "the entry stays loaded: Play plays it";
    form->StopCommand();

    // A folder that takes no new file: told, and the original stays as it was.
    dialogs.whileTrimDialogOpen = nullptr;
    dialogs.trimRange = TDialogs::TTrimRange{1000, 2500};
    {
        TUnwritableFolder readOnly(folder.string());
        if (!readOnly.Missing().empty()) SKIP_OR_FAIL(readOnly.Missing());
        ChooseInMenu(*form, 0, "Rogner...");
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].contains("Rien n'a été changé."))
            << dialogs.messages[0].toStdString();
        EXPECT_EQ(fs::file_size(file), wholeSize);
    }
    EXPECT_FALSE(fs::exists(home / ".local/share/Trash/files/conférence.mp3"));

    dialogs.messages.clear();
    ChooseInMenu(*form, 0, "Rogner...");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form->StatusText->text(),
              " « conférence.mp3 » est rogné : l'original est dans la corbeille.");
    EXPECT_EQ(fs::file_size(home / ".local/share/Trash/files/conférence.mp3"), wholeSize);
    const TDecodedMp3 part = DecodeMp3(file.string());
    EXPECT_EQ(part.Error, "");
    // 1.5 s, on frame boundaries, after a lead-in of silence of a frame or two.
    EXPECT_NEAR(double(part.Frames()) / 44100, 1.5, 0.12);
    EXPECT_EQ(Column(*form, 0), QStringList({"conférence"}));
    EXPECT_EQ(form->Mp3List->SelectedRow(), 0);
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:02"})) << "1.5 s and the lead-in, rounded";
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "conférence.mp3") << "nothing left behind";
    QTest::mouseClick(form->SpiPlay, Qt::LeftButton, {}, form->SpiPlay->rect().center());
    EXPECT_EQ(form->State(), rsPlaying) << "the part is loaded: Play plays it";
}

// While the part is copied it has no name: a crash then (kill -9, a power cut) leaves nothing in
// the folder beside the original.
TEST_F(CatalogueWindowTest, ATrimNamesItsPartOnlyOnceItIsWhole) {
    MakeRecording("long", 6.0, 1);
    int looks = 0;
    const QString error = TrimRecording(
        QString::fromStdString((folder / "long.mp3").string()), 1000, 5000, [&](double) {
            ++looks;
            size_t entries = 0;
            for (const auto& entry : fs::directory_iterator(folder)) {
                ++entries;
                EXPECT_EQ(entry.path().filename(), "long.mp3") << "named during the copy";
            }
            EXPECT_EQ(entries, 1u);
            return true;
        });
    EXPECT_EQ(error, "");
    EXPECT_GT(looks, 0);
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/long.mp3"));
    EXPECT_NEAR(double(DecodeMp3((folder / "long.mp3").string()).Frames()) / 44100, 4.0, 0.12);
}

// A right click on an entry during a recording ends the recording first, which lists it first
// and moves the other entries down under the pointer: the menu's item still acts on the entry
// clicked, not on the new recording. With an entry selected before (the press ends the
// recording) and without (the menu's opening ends it).
TEST_F(CatalogueWindowTest, AMenuOpenedDuringARecordingActsOnTheEntryClicked) {
    for (const bool selectedBefore : {true, false}) {
        SCOPED_TRACE(selectedBefore ? "an entry selected before" : "none selected");
        fs::remove_all(folder);
        fs::create_directories(folder);
        dialogs.questions.clear();
        MakeRecording("ancien", 1.0, 2);
        auto form = Shown();
        if (selectedBefore) {
            ClickEntry(*form, 0);
            form->StopCommand();
        }
        QTest::mouseClick(form->SpiRecord, Qt::LeftButton, {}, form->SpiRecord->rect().center());
        ASSERT_EQ(form->State(), rsRecording);
        QTest::qWait(800);
        dialogs.answer = true;
        ChooseInMenu(*form, 0, "Supprimer");
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_TRUE(dialogs.questions[0].contains("ancien.mp3"))
            << dialogs.questions[0].toStdString();
        EXPECT_FALSE(fs::exists(folder / "ancien.mp3"));
        const QStringList left = Column(*form, 0);
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left[0].startsWith("enr")) << "the new recording stays";
    }
}

TEST_F(CatalogueWindowTest, DeleteAllAsksOnceAndMovesEveryRecordingToTheTrash) {
    MakeRecording("un", 1.0, 2);
    MakeRecording("deux", 1.0, 1);
    std::ofstream(folder / "notes.txt") << "kept";
    auto form = Shown();
    dialogs.answer = false;
    form->DeleteAll();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              "Attention!: Voulez-vous vraiment supprimer tous les enregistrements ?\n\rCette "
              "action videra la liste et supprimera les fichiers audio générés par LuTem!");
    EXPECT_EQ(form->Mp3List->RowCount(), 2);
    dialogs.answer = true;
    form->DeleteAll();
    EXPECT_EQ(dialogs.questions.size(), 2u) << "no question per file";
    EXPECT_EQ(form->Mp3List->RowCount(), 0);
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/un.mp3"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

TEST_F(CatalogueWindowTest, AFileThatCannotGoToTheTrashIsNeverDeletedSilently) {
    MakeRecording("coince", 1.0, 1);
    auto form = Shown();
    // The folder becomes read-only.
    TUnwritableFolder unwritable(folder);
    if (!unwritable.Missing().empty()) SKIP_OR_FAIL(unwritable.Missing());
    ClickEntry(*form, 0);
    dialogs.answer = true;
    form->DeleteSelected();
    unwritable.MakeWritable();
    EXPECT_TRUE(fs::exists(folder / "coince.mp3"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].contains("n'a pas pu être mis à la corbeille"));
    EXPECT_TRUE(dialogs.messages[0].contains("Le fichier n'a pas été supprimé."));
    EXPECT_EQ(form->Mp3List->RowCount(), 1);

    // A name too long for the Trash's information file (a file system takes 255 bytes, and the
    // file is the name and ".trashinfo"): said, and kept, where the move used to try new numbers
    // for ever.
    const std::string longName(242, 'M');
    MakeRecording(longName, 1.0, 0);
    form->RefreshNewestFirst();
    ASSERT_EQ(form->Mp3List->RowCount(), 2);
    ClickEntry(*form, 0);
    form->DeleteSelected();
    EXPECT_TRUE(fs::exists(folder / (longName + ".mp3")));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].contains("n'a pas pu être mis à la corbeille"));
}

TEST_F(CatalogueWindowTest,
       AnUpperCaseExtensionKeepsItsRealFileForPlayingRenamingDraggingAndDeleting) {
    // Cameras, phones and Windows tools write ".MP3"; a folder may hold "a.MP3" beside "a.mp3".
    const auto make = [&](const std::string& file, double seconds, int daysAgo) {
        ASSERT_EQ(EncodeToneFile((folder / file).string(), seconds, 2, mbr128, mmStereo), "");
        Age(folder / file, daysAgo);
    };
    make("Interview.MP3", 2.0, 1);
    make("a.MP3", 3.0, 2);
    make("a.mp3", 1.0, 3);
    auto form = Shown();
    EXPECT_EQ(Column(*form, 0), QStringList({"Interview", "a", "a"}));
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:02", "00:00:03", "00:00:01"}))
        << "each measured in its own file";
    ClickEntry(*form, 0);
    EXPECT_EQ(form->State(), rsPlaying);
    EXPECT_EQ(form->mp3player->FileName(), (folder / "Interview.MP3").string());
    // Dragged out as itself.
    QList<QUrl> dragged;
    form->Mp3List->ExecuteDrag = [&](const QMimeData* data, Qt::DropActions) {
        dragged = data->urls();
    };
    const QPoint start = CentreOf(*form, 1);
    const QPoint away = start + QPoint(QApplication::startDragDistance() + 10, 0);
    QTest::mousePress(form->Mp3List->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(form->Mp3List->viewport(), start + QPoint(2, 0));
    QTest::mouseMove(form->Mp3List->viewport(), away);
    QTest::mouseRelease(form->Mp3List->viewport(), Qt::LeftButton, {}, away);
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged[0].toLocalFile().toStdString(), (folder / "a.MP3").string());
    // Renamed, it keeps its own extension.
    QLineEdit* editor = StartRenaming(*form, 0);
    ASSERT_NE(editor, nullptr);
    TypeName(editor, "Entretien");
    EXPECT_EQ(form->Mp3List->Text(0, 0), "Entretien");
    EXPECT_TRUE(fs::exists(folder / "Entretien.MP3"));
    EXPECT_FALSE(fs::exists(folder / "Interview.MP3"));
    // "Supprimer" on the upper-case "a" trashes that file, and only it.
    dialogs.answer = true;
    ClickEntry(*form, 1);
    ChooseInMenu(*form, 1, "Supprimer");
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].contains("« a.MP3 »")) << dialogs.questions[0].toStdString();
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/a.MP3"));
    EXPECT_TRUE(fs::exists(folder / "a.mp3"));
    EXPECT_EQ(Column(*form, 0), QStringList({"Entretien", "a"}));
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:02", "00:00:01"}));
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].toStdString();
}

TEST_F(CatalogueWindowTest, PipesDevicesAndFoldersAreNoRecordingsAndNeverFreezeTheWindow) {
    MakeRecording("vrai", 1.0, 1);
    fs::create_symlink(folder / "vrai.mp3", folder / "lien.mp3"); // a link to a file is one
    TBlockingFiles blocking;
    ASSERT_TRUE(blocking.AddPipe(folder / "tube.mp3"));
    ASSERT_TRUE(blocking.AddTerminal(folder / "terminal.mp3"));
    fs::create_symlink("/dev/zero", folder / "zero.mp3");
    fs::create_symlink(folder / "absent", folder / "perdu.mp3");
    fs::create_directories(folder / "dossier.mp3");
    blocking.Arm();
    auto form = Shown();
    form->RefreshNewestFirst();
    blocking.Disarm();
    EXPECT_FALSE(blocking.Released()) << "the window waited on a pipe or a device";
    EXPECT_EQ(Sorted(Column(*form, 0)), QStringList({"lien", "vrai"}));
    EXPECT_EQ(Column(*form, 2), QStringList({"00:00:01", "00:00:01"}));
    // "Tout supprimer" empties the list: what it listed goes to the Trash, nothing else.
    dialogs.answer = true;
    blocking.Arm();
    ChooseInMenu(*form, 0, "Tout supprimer");
    blocking.Disarm();
    EXPECT_FALSE(blocking.Released());
    EXPECT_EQ(form->Mp3List->RowCount(), 0);
    for (const char* kept : {"tube.mp3", "terminal.mp3", "zero.mp3", "perdu.mp3", "dossier.mp3"})
        EXPECT_TRUE(fs::is_symlink(folder / kept) || fs::exists(folder / kept)) << kept;
    EXPECT_FALSE(fs::exists(folder / "vrai.mp3"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CatalogueWindowTest, ClickingAnEntryPlaysItAndTheBarFollowsThenSeeks) {
    MakeRecording("deux-secondes", 2.0, 1);
    auto form = Shown();
    EXPECT_EQ(form->VolumeLabel->text(), "Volume :100");
    ClickEntry(*form, 0);
    EXPECT_EQ(form->State(), rsPlaying);
    EXPECT_EQ(form->Labelboutons->text(), "Lecture");
    EXPECT_NEAR(double(form->ProgressMaximum()), 2000, 60);
    QTest::qWait(500);
    EXPECT_GT(form->ProgressPosition(), 200);
    EXPECT_EQ(form->SpiVuMeter1->DBValue(), -35.0f) << "the meter rests while playing";
    form->PauseCommand();
    EXPECT_EQ(form->State(), rsPlayPaused);
    form->StopCommand();
    EXPECT_EQ(form->State(), rsIdle);
    EXPECT_EQ(form->ProgressPosition(), 0);
    // A click at the middle of the bar: the middle of the file, waiting there.
    QTest::mouseClick(form->Progress, Qt::LeftButton, {}, {255, 5});
    EXPECT_EQ(form->State(), rsPlayPaused);
    EXPECT_EQ(form->mp3player->Position(), form->ProgressMaximum() * 255 / 510);
    QTest::qWait(200);
    EXPECT_EQ(form->mp3player->Position(), form->ProgressMaximum() * 255 / 510)
        << "nothing plays until Play";
    form->PlayCommand();
    EXPECT_EQ(form->State(), rsPlaying);
    // Played to its end: back to waiting, the bar and the player at 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->State() == rsIdle; }, 3000));
    EXPECT_EQ(form->ProgressPosition(), 0);
    EXPECT_EQ(form->mp3player->Position(), 0);
}

TEST_F(CatalogueWindowTest, AMissingOrDamagedFileSaysSoAndWaits) {
    MakeRecording("parti", 1.0, 2);
    std::ofstream(folder / "abime.mp3") << "not audio";
    Age(folder / "abime.mp3", 1);
    auto form = Shown();
    fs::remove(folder / "parti.mp3"); // deleted from outside
    ClickEntry(*form, 1);
    EXPECT_EQ(form->State(), rsIdle);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Le fichier " +
                                       QString::fromStdString((folder / "parti.mp3").string()) +
                                       "n'existe pas!");
    ClickEntry(*form, 0);
    EXPECT_EQ(form->State(), rsIdle);
    EXPECT_EQ(dialogs.messages.at(1), "Ce fichier MP3 n'est pas valide!");
}

TEST_F(CatalogueWindowTest, SeekingInAFileThatCouldNotBeOpenedSaysWhatHappenedInFrench) {
    std::ofstream(folder / "abime.mp3") << "not audio";
    auto* application = dynamic_cast<TRecorderApplication*>(qApp);
    ASSERT_NE(application, nullptr);
    auto form = Shown();
    // What nothing else catches reaches the user as the program shows it.
    application->OnError = [&](const QString& text) { form->ReportUnexpectedError(text); };
    ClickEntry(*form, 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Ce fichier MP3 n'est pas valide!");
    QTest::mouseClick(form->Progress, Qt::LeftButton, {}, {255, 5});
    application->OnError = nullptr;
    ASSERT_EQ(dialogs.messages.size(), 2u);
    const QStringList lines = dialogs.messages[1].split("\n\r");
    EXPECT_EQ(lines[0], "Impossible de se placer dans ce fichier : il n'a pas pu être ouvert pour "
                        "la lecture.");
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().startsWith("Détail : ")) << "the player's own words come last";
    EXPECT_EQ(form->State(), rsIdle);
}

TEST_F(CatalogueWindowTest, ThePopupLoadsTheEntryWithoutPlayingAndDoesNotOpenWithoutOne) {
    MakeRecording("un", 2.0, 1);
    auto form = Shown();
    bool opened = false;
    WithPopup(*form, 0, [&](QMenu* menu) { opened = menu != nullptr; });
    EXPECT_TRUE(opened);
    EXPECT_EQ(form->State(), rsIdle);
    EXPECT_EQ(form->mp3player->FileName(), (folder / "un.mp3").string());
    EXPECT_EQ(form->mp3player->Mode(), pmStopped);
    EXPECT_NEAR(double(form->ProgressMaximum()), 2000, 60);
    // "Lire" plays it.
    WithPopup(*form, 0, [&](QMenu* menu) { menu->actions().at(0)->trigger(); });
    EXPECT_EQ(form->State(), rsPlaying);
    // No entry selected: no menu, and Stop.
    form->Mp3List->clearSelection();
    EXPECT_FALSE(form->PopupAboutToOpen());
    EXPECT_EQ(form->State(), rsIdle);
}

TEST_F(CatalogueWindowTest, RecordingsDragOutAsFileAddresses) {
    MakeRecording("glisse", 1.0, 1);
    auto form = Shown();
    // Where the user drops: a window that takes file addresses.
    struct TTarget : QWidget {
        QList<QUrl> urls;
        Qt::DropAction action = Qt::IgnoreAction;
        TTarget() { setAcceptDrops(true); }
        void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
        void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
        void dropEvent(QDropEvent* e) override {
            urls = e->mimeData()->urls();
            action = e->dropAction();
            e->acceptProposedAction();
        }
    } target;
    target.resize(200, 200);
    // Offscreen there is no desktop to carry a drag: it ends on the target as the desktop would
    // end it, with the data and the actions the list offered.
    Qt::DropActions offered;
    form->Mp3List->ExecuteDrag = [&](const QMimeData* data, Qt::DropActions actions) {
        offered = actions;
        QDragEnterEvent enter({100, 100}, actions, data, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &enter);
        QDropEvent drop(QPointF(100, 100), actions, data, Qt::LeftButton, {});
        if (enter.isAccepted()) QApplication::sendEvent(&target, &drop);
    };
    QWidget* viewport = form->Mp3List->viewport();
    const QPoint start = CentreOf(*form, 0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // The button held, the pointer goes past the drag distance: the list starts a drag.
    QTest::mouseMove(viewport, start + QPoint(2, 0));
    QTest::mouseMove(viewport, start + QPoint(QApplication::startDragDistance() + 10, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {},
                        start + QPoint(QApplication::startDragDistance() + 10, 0));
    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction)) << "copy only";
    ASSERT_EQ(target.urls.size(), 1);
    EXPECT_EQ(target.urls[0].toLocalFile().toStdString(), (folder / "glisse.mp3").string());
    EXPECT_EQ(target.action, Qt::CopyAction);
    EXPECT_TRUE(fs::exists(folder / "glisse.mp3")) << "a copy: the recording stays";
}

TEST_F(CatalogueWindowTest, DraggingThePlaybackVolumeMovesItByThePointersTravelOnly) {
    auto form = Shown();
    TSpiCursor* slider = form->SpiCursor2;
    slider->SetPosition(500);
    EXPECT_EQ(form->VolumeLabel->text(), "Volume :50");
    // The first drag since the window opened: press on the knob, 11 pixels up, release.
    const QPoint knob(16, slider->KnobPos());
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(slider, knob - QPoint(0, 11));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob - QPoint(0, 11));
    // Up 11 pixels on a 55-pixel track of 0..1000: (1000 * y) div 55 changes by 200.
    EXPECT_NEAR(double(slider->Position()), 700, 20);
    EXPECT_EQ(form->VolumeLabel->text(),
              "Volume :" + QString::number(int(std::lround(double(slider->Position()))) / 10));
    // The pointer goes elsewhere, then a second drag: again only its own travel counts.
    QTest::mouseMove(slider, {16, 70});
    const long double before = slider->Position();
    QTest::mousePress(slider, Qt::LeftButton, {}, {16, 70});
    QTest::mouseMove(slider, {16, 75});
    QTest::mouseRelease(slider, Qt::LeftButton, {}, {16, 75});
    EXPECT_NEAR(double(slider->Position()), double(before) - 90, 20);
}
