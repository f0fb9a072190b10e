// Every text of every window is shown whole, in the locale the test runs in (ctest runs these
// tests in fr_FR.UTF-8 and in C.UTF-8), and every window has the border its kind calls for: the
// main window with a list of recordings, its states, panels and menu; the preferences with long
// input names; the about box; the message boxes.
#include "MainWindowFixture.h"

#include "CatalogueLogic.h"
#include "ErrorTexts.h"
#include "FreeSpace.h"
#include "InterfaceFont.h"
#include "RecorderLogic.h"
#include "TextFit.h"
#include "ToneFiles.h"
#include "UnitInfos.h"
#include "UnitPrefs.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdlib>

#include <utime.h>

namespace {

// The window's own flags say which buttons its border has.
void ExpectDialogBorder(const QWidget* dialog) {
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << dialog->windowTitle().toStdString();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << dialog->windowTitle().toStdString();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << dialog->windowTitle().toStdString();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << dialog->windowTitle().toStdString();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize())
        << dialog->windowTitle().toStdString() << ": a dialog border is not resizable";
}

void ExpectWhole(const QWidget* window) {
    const std::vector<TCutText> cuts = CutTexts(window);
    EXPECT_TRUE(cuts.empty()) << window->windowTitle().toStdString() << ":\n"
                              << Describe(cuts).toStdString();
}

// Sets a file's modification time (the list's date).
void Touch(const fs::path& file, const QDateTime& when) {
    struct utimbuf times {};
    times.actime = times.modtime = when.toSecsSinceEpoch();
    ::utime(file.c_str(), &times);
}

// Names a user meets: the recorder's own, renamed ones, a camera's upper-case extension.
const char* const SampleNames[] = {"enr2026-12-15-13-12-05.mp3",  "enr2026-12-31-23-59-59.mp3",
                                   "enr2027-01-01-00-00-00.mp3",  "Réunion du lundi.mp3",
                                   "Cours de français 3.mp3",     "INTERVIEW.MP3",
                                   "enr2026-08-21-14-03-05-2.mp3"};

} // namespace

class TextFitTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(QFontInfo(InterfaceFont(11)).family() == InterfaceFontFamily)
            << "the interface's font is not installed (fonts-liberation2): "
            << QFontInfo(InterfaceFont(11)).family().toStdString();
        // The C library's locale is the one the test runs in (Qt set it from LC_ALL): a locale
        // the system has not generated leaves the C library in C, whatever Qt shows.
        const char* wanted = std::getenv("LC_ALL");
        const std::string active = std::setlocale(LC_ALL, nullptr);
        if (wanted && *wanted && active != wanted)
            SKIP_OR_FAIL("the C library has no " << wanted << " locale (" << active
                                                 << " instead): scripts/test generates it");
    }
    void MakeRecordings() {
        fs::create_directories(Recordings().toStdString());
        const fs::path tone = home / "tone.mp3";
        ASSERT_EQ(EncodeToneFile(tone.string(), 1.0, 2, mbr128, mmStereo), "");
        // A long list: it scrolls, so the columns have less room.
        QDateTime when(QDate(2026, 12, 15), QTime(13, 12, 5));
        for (int i = 0; i < 30; ++i) {
            const std::string name = i < int(std::size(SampleNames))
                                         ? SampleNames[i]
                                         : QStringLiteral("enr2026-11-%1-22-48-37.mp3")
                                               .arg(i, 2, 10, QLatin1Char('0'))
                                               .toStdString();
            const fs::path file = fs::path(Recordings().toStdString()) / name;
            fs::copy_file(tone, file);
            Touch(file, when.addSecs(-i * 86399));
        }
        // The list's widest date: two-digit day and month, afternoon hours.
        Touch(fs::path(Recordings().toStdString()) / SampleNames[1],
              QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)));
    }
};

TEST_F(TextFitTest, TheMainWindowShowsEveryTextWholeAndHasNoMaximizeButton) {
    MakeRecordings();
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_GE(form.Mp3List->RowCount(), 30);

    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.minimumWidth(), form.maximumWidth()) << "only the height changes";

    // Dates: the locale's numeric date, French under the C locale too: day, month, year. The
    // newest recording is the one of 28 December 2026 at 23:58.
    const QString date = form.Mp3List->Text(0, 1);
    EXPECT_TRUE(date.startsWith("28/12/2026 23:58")) << date.toStdString();
    ExpectWhole(&form);

    // No grey band right of the last column: the columns fill the list.
    const QHeaderView* header = form.Mp3List->header();
    EXPECT_GE(header->length(), form.Mp3List->viewport()->width());

    // Each state's label, and the panels' longest texts.
    for (TRecorderState state : {rsPlaying, rsIdle, rsPlayPaused, rsRecording, rsRecordPaused}) {
        form.SetState(state);
        ExpectWhole(&form);
    }
    form.SetState(rsIdle);
    for (const QString& text : {FreeSpaceText(999 * 3600 + 59 * 60, false),
                                FreeSpaceText(4 * 60 + 59, true), FreeSpaceText(9, true)}) {
        form.StatusPanel1->setText(text);
        ExpectWhole(&form);
    }
    // The texts the pointer brings: over the two small buttons.
    for (TSpiPngButton* button : {form.SpiPngButton1, form.SpiPngButton2}) {
        QTest::mouseMove(&form, QPoint(5, 5)); // the pointer comes from elsewhere in the band
        QTest::mouseMove(&form, button->mapTo(&form, button->rect().center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.StatusText->text().isEmpty(); }, 1000));
        ExpectWhole(&form);
        QTest::mouseMove(&form, QPoint(5, form.height() - 5));
    }
    // The wait notice: Stop pressed during a recording.
    form.RecordCommand();
    PumpFor(300ms);
    QTest::mousePress(&form, Qt::LeftButton, {}, form.SpiStop->mapTo(&form, QPoint(18, 20)));
    EXPECT_EQ(form.StatusText->text(), QStringLiteral("Merci de patienter un instant..."));
    ExpectWhole(&form);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, form.SpiStop->mapTo(&form, QPoint(18, 20)));
    form.StopCommand();

    // The list's menu, opened with the right button on an entry.
    bool menuChecked = false;
    QTimer::singleShot(150, &form, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_GE(menu->width(), menu->sizeHint().width());
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            EXPECT_GE(menu->actionGeometry(action).width(),
                      menu->fontMetrics().horizontalAdvance(action->text()))
                << action->text().toStdString();
        }
        menuChecked = true;
        menu->close();
    });
    const QPoint entry = form.Mp3List->RowRect(1).center();
    QTest::mousePress(form.Mp3List->viewport(), Qt::RightButton, {}, entry);
    QTest::mouseRelease(form.Mp3List->viewport(), Qt::RightButton, {}, entry);
    EXPECT_TRUE(menuChecked);
}

TEST_F(TextFitTest, ThePreferencesShowLongInputNamesAndTheQualitiesWholeInAFixedDialog) {
    // The names Linux gives its inputs, as long as they come.
    TSimulatedCaptureSystem longNames{
        {"Entrée par défaut", "Built-in Audio Analog Stereo", "HD Pro Webcam C920 Analog Stereo",
         "Monitor of Built-in Audio Digital Stereo (HDMI 2)", "Jabra SPEAK 710 Analog Mono"}};
    TScriptedMixerSystem longMixers{
        {ScriptedCard("Built-in Audio Analog Stereo",
                      {ScriptedLine("Microphone"), ScriptedLine("Line In"),
                       ScriptedLine("Headset Microphone")}),
         ScriptedCard("HD Pro Webcam C920 Analog Stereo", {ScriptedLine("Microphone")}),
         ScriptedCard("Monitor of Built-in Audio Digital Stereo (HDMI 2)",
                      {ScriptedLine("Monitor of Built-in Audio Digital Stereo (HDMI 2)",
                                    MIXERLINE_TARGETTYPE_UNDEFINED)}),
         ScriptedCard("Jabra SPEAK 710 Analog Mono", {ScriptedLine("Headset Microphone")})}};
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool checked = false;
    QTimer::singleShot(300, &form, [&] {
        Tprefs* prefs = form.PrefsDialog;
        EXPECT_TRUE(prefs->isVisible());
        ExpectDialogBorder(prefs);
        ExpectWhole(prefs);
        // Every input of the list, as the closed box shows it once chosen.
        for (int i = 0; i < prefs->ComboBox1->count(); ++i) {
            prefs->ComboBox1->setCurrentIndex(i);
            ExpectWhole(prefs);
        }
        checked = true;
        prefs->close();
    });
    QTest::mouseClick(&form, Qt::LeftButton, {}, form.SpiPngButton1->mapTo(&form, QPoint(16, 16)));
    EXPECT_TRUE(checked);
}

TEST_F(TextFitTest, TheAboutBoxShowsItsTextsWholeAndItsInvitationReadablyInAFixedDialog) {
    TInfo1 about;
    about.ShowAsSplash();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    ExpectWhole(&about);
    about.EndSplash();
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    ExpectDialogBorder(&about);
    ExpectWhole(&about);

    // The invitation keeps its maroon and stands out from what is behind it (4.5:1 at least).
    const QLabel* invitation = about.Label1;
    const QImage shown = about.grab().toImage();
    const QRect area(invitation->mapTo(&about, QPoint(0, 0)), invitation->size());
    const QColor text = invitation->palette().color(QPalette::WindowText);
    EXPECT_EQ(text, QColor(0x80, 0, 0));
    auto luminance = [](QColor c) {
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    // The background is what the label shows where it draws no letter: its lightest half.
    std::vector<double> backgrounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            backgrounds.push_back(luminance(shown.pixelColor(x, y)));
    std::sort(backgrounds.begin(), backgrounds.end());
    const double worstBackground = backgrounds[backgrounds.size() / 2];
    const double contrast = (worstBackground + 0.05) / (luminance(text) + 0.05);
    EXPECT_GE(contrast, 4.5) << "the invitation can hardly be read on the artwork";
}

TEST_F(TextFitTest, EveryMessageBoxShowsItsWholeText) {
    const QString file = Recordings() + "enr2026-12-15-13-12-05.mp3";
    const QString folder = QStringLiteral("/media/jean-pierre/CLE USB 32 Go/Enregistrements de la "
                                          "réunion du conseil municipal/");
    const std::vector<QString> texts = {
        StartFailedMessage(QStringLiteral("No space left on device")),
        RecordingStoppedMessage({}, file),
        RecordingStoppedMessage(QStringLiteral("Input/output error"), file),
        FinishFailedMessage(QStringLiteral("Disk quota exceeded"), file),
        EndStillPendingMessage(file),
        DiskAlmostFullMessage(file, true),
        DiskAlmostFullMessage(file, false),
        UnexpectedErrorMessage(QStringLiteral("std::bad_alloc")),
        "Le dossier: [" + folder + "]" + LfCr + "n'existe pas. Voulez-vous le créer?",
        "Impossible de créer [" + folder + "]" + LfCr + "Les enregistrements seront stockés dans" +
            LfCr + Recordings(),
        QStringLiteral("Aucun périphérique d'enregistrement compatible n'a été détecté sur votre "
                       "ordinateur.") +
            LfCr + QStringLiteral("Lutem MP3 Recorder ne peut donc pas démarrer."),
        QStringLiteral("Le fichier ") + file + QStringLiteral("n'existe pas!"),
        QStringLiteral("Voulez-vous vraiment supprimer tous les enregistrements ?") + LfCr +
            QStringLiteral("Cette action videra la liste et supprimera les fichiers audio générés "
                           "par LuTem!"),
    };
    for (const QString& text : texts) {
        const auto box = TMessageBoxDialogs::MakeBox(nullptr, QMessageBox::Warning,
                                                     QStringLiteral("Lutem MP3 Recorder"), text,
                                                     QMessageBox::Ok | QMessageBox::Cancel);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ExpectWhole(box.get());
        box->close();
    }
}
