// A recording that hears nothing says so: after a stretch of silence the status bar warns in red,
// and once a desktop notification does too while the window is not in front; sound coming back
// clears both. The recording is never stopped for it. A recording that records only while there
// is sound waits for it instead, and says so.
#include "MainWindowFixture.h"

#include "ErrorTexts.h"
#include "IniFile.h"
#include "MockNotifications.h"
#include "Mp3Decode.h"
#include "RecorderLogic.h"
#include "UnitPrefs.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

class SilenceWarningTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        notifications.Start();
        if (!notifications.Missing.empty()) SKIP_OR_FAIL(notifications.Missing);
        ASSERT_TRUE(notifications.Broken.empty()) << notifications.Broken;
    }
    void TearDown() override {
        notifications.Stop();
        MainWindowTest::TearDown();
    }
    // Whether the panel, drawn as the user sees it, writes its text in red.
    static bool DrawnInRed(QLabel* label) {
        const QImage image = label->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 150 && pixel.green() < 60 && pixel.blue() < 60) return true;
            }
        return false;
    }
    // The window as the user has it, shown; silence is told after 1 s, on the desktop too.
    void StartShown(TForm1& form) {
        form.Recording().Notifier =
            std::make_unique<TDesktopNotifier>("test", notifications.Address);
        form.Recording().SilenceWarningAfter = 1000ms;
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    TMockNotifications notifications;
};

} // namespace

TEST_F(SilenceWarningTest, SilenceWhileRecordingWarnsOnceAndSoundClearsIt) {
    TForm1 form(&dialogs, settings);
    ASSERT_NO_FATAL_FAILURE(StartShown(form));
    // Another window is in front, as when the user records a call.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(form.isActiveWindow());

    capture.Amplitude = 0; // the wrong input: nothing but silence
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    QTest::qWait(600);
    EXPECT_TRUE(form.StatusText->text().isEmpty()) << "not before the stretch is over";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.StatusText->text() == SilenceWarningText(); }, 3000));
    EXPECT_TRUE(DrawnInRed(form.StatusText));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.Shown().isEmpty(); }, 3000));
    QTest::qWait(1000); // the silence goes on: said once
    EXPECT_EQ(notifications.Shown(), QStringList{SilenceWarningText()});

    capture.Amplitude = 0.5; // the right input, or the speaker speaks
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StatusText->text().isEmpty(); }, 3000));
    EXPECT_FALSE(DrawnInRed(form.StatusText));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.Withdrawn() == 1; }, 3000))
        << "the desktop's notification goes with the warning";

    // With the window in front, the status bar is enough.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    capture.Amplitude = 0;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.StatusText->text() == SilenceWarningText(); }, 4000));
    QTest::qWait(300);
    EXPECT_EQ(notifications.Shown().size(), 1);

    // Never stopped for it.
    EXPECT_EQ(form.State(), rsRecording);
    form.StopCommand();
    EXPECT_TRUE(form.StatusText->text().isEmpty());
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
}

TEST_F(SilenceWarningTest, APausedRecordingOrQuietBelowTheThresholdIsNoSilence) {
    TForm1 form(&dialogs, settings);
    form.Recording().Notifier = std::make_unique<TDesktopNotifier>("test", notifications.Address);
    form.Recording().SilenceWarningAfter = 1000ms;
    ASSERT_TRUE(form.StartUp());
    // A quiet room at -45 dBFS is sound; a pause is no recording.
    capture.Amplitude = 0.0057;
    form.RecordCommand();
    QTest::qWait(1800);
    EXPECT_NE(form.StatusText->text(), SilenceWarningText());
    capture.Amplitude = 0;
    form.PauseCommand();
    ASSERT_EQ(form.State(), rsRecordPaused);
    QTest::qWait(1800);
    EXPECT_NE(form.StatusText->text(), SilenceWarningText());
    // Resumed: the stretch starts again from the resume.
    form.PauseCommand();
    ASSERT_EQ(form.State(), rsRecording);
    QTest::qWait(500);
    EXPECT_NE(form.StatusText->text(), SilenceWarningText());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.StatusText->text() == SilenceWarningText(); }, 3000));
    form.StopCommand();
}

TEST_F(SilenceWarningTest,
       AVoiceActivatedRecordingWaitsForSoundAndKeepsOnlyTheSoundWithItsMargins) {
    TForm1 form(&dialogs, settings);
    ASSERT_NO_FATAL_FAILURE(StartShown(form));
    // "Enregistrer seulement quand il y a du son", ticked in the preferences.
    QTimer::singleShot(0, &form, [&] {
        QCheckBox* box = form.PrefsDialog->VoiceActivated;
        EXPECT_FALSE(box->isChecked()) << "off unless asked for";
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        form.PrefsDialog->close();
    });
    form.OpenPreferences();
    EXPECT_EQ(IniReadString(settings.toStdString(), "Recording", "VoiceActivated", ""), "1");

    capture.Amplitude = 0;
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.StatusText->text() == WaitingForSoundText(); }, 2000));
    QTest::qWait(1500);
    EXPECT_EQ(form.StatusText->text(), WaitingForSoundText()) << "no silence warning instead";
    EXPECT_TRUE(notifications.Shown().isEmpty());
    EXPECT_EQ(form.SpiPngImage1->Caption(), "00:00:00") << "nothing recorded yet";

    // Someone speaks for about a second, then falls silent again. The devices make their sound in
    // real time: how long it lasted is the time between the two changes, however slow the
    // machine.
    capture.Amplitude = 0.5;
    const auto spoke = std::chrono::steady_clock::now();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StatusText->text().isEmpty(); }, 2000));
    QTest::qWait(1000);
    capture.Amplitude = 0;
    const double sound =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - spoke).count();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.StatusText->text() == WaitingForSoundText(); }, 5000));
    QTest::qWait(1000);
    EXPECT_EQ(form.State(), rsRecording) << "still recording, waiting";
    form.StopCommand();
    EXPECT_NE(form.State(), rsRecording);
    EXPECT_NE(form.StatusText->text(), WaitingForSoundText());

    // A second before the sound, the sound, three seconds after it: nothing of the waits.
    ASSERT_EQ(Files().size(), 1u);
    const TDecodedMp3 decoded = DecodeMp3(Files()[0].string());
    ASSERT_EQ(decoded.Error, "");
    const double seconds = double(decoded.Frames()) / decoded.Rate;
    EXPECT_NEAR(seconds, 1 + sound + 3, 0.35);
    double silent = 0;
    for (const TToneGap& gap : ToneGaps(decoded, 0.003))
        silent += gap.To - gap.From;
    EXPECT_NEAR(seconds - silent, sound, 0.15) << "the sound, all of it";
}

TEST_F(SilenceWarningTest, AVoiceActivatedRecordingStoppedBeforeAnySoundLeavesNoFileAndSaysWhy) {
    IniWriteString(settings.toStdString(), "Recording", "VoiceActivated", "1");
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    capture.Amplitude = 0;
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.StatusText->text() == WaitingForSoundText(); }, 2000));
    form.StopCommand();
    EXPECT_EQ(form.StatusText->text(), NothingHeardStatus());
    EXPECT_TRUE(Files().empty()) << "no file of nothing to list";
    EXPECT_TRUE(dialogs.messages.empty()) << "nothing went wrong: no box";

    // The input goes away while it waits (a sound server that restarts): said as such, and not
    // as a recording kept, nor as one that could not start.
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    QTest::qWait(1000); // it has heard its input: it waits for sound
    capture.Unplugged = true;
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.messages.empty(); }, 5s));
    EXPECT_TRUE(dialogs.messages[0].startsWith(StoppedWhileWaitingMessage({}).section('\r', 0, 0)))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(Files().empty());
}
