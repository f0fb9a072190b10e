// The main window (offscreen, real mouse events) on the real sound server: it records a tone from
// one null sink's monitor, lists the new recording first with its duration and size, plays it
// into a second null sink where it is heard, and seeks with a click on the progress bar.
#include "Unit1.h"

#include "ScriptedDialogs.h"

#include "IniFile.h"
#include "MainThreadCall.h"
#include "Mp3Decode.h"
#include "PlayerOutput.h"
#include "PulseBench.h"
#include "RecorderApplication.h"
#include "UnitPrefs.h"

#include <QComboBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

TEST(WindowPulseTest, RecordStopListPlayAndSeekThroughTheWindow) {
    REQUIRE_SOUND_SERVER();
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    TTestNullSink input("winin"), output("winout");
    ASSERT_TRUE(input.Loaded() && output.Loaded());
    TTonePlayer tone(input.SinkName(), 1000, 0.5, 30);
    TTonePlayer keepAlive(output.SinkName(), 1000, 0.0, 30);
    input.WaitForFirstBlock();
    SetDefaultPlayerOutputFactory([&] { return CreatePulsePlayerOutput(output.SinkName()); });

    // The input to record: the first sink's monitor, as the preferences would have saved it.
    const std::string monitor = input.MonitorDescription();
    IniWriteString((home.path() + "/prefs.ini").toStdString(), "Input", "Name", input.InputItem());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, home.path() + "/prefs.ini");
        ASSERT_TRUE(form.StartUp());
        EXPECT_EQ(form.DXAudioIn1->DeviceName(form.DXAudioIn1->DeviceNumber()), monitor);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.Mp3List->topLevelItemCount(), 0);

        QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
        ASSERT_EQ(form.State(), rsRecording);
        QTest::qWait(1700);
        TMonitorRecorder heard(output.SinkName());
        QTest::qWait(200);
        QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
        // The new recording: listed first, selected, with its duration and size, and playing.
        ASSERT_EQ(form.Mp3List->topLevelItemCount(), 1);
        QTreeWidgetItem* entry = form.Mp3List->topLevelItem(0);
        EXPECT_TRUE(entry->isSelected());
        EXPECT_EQ(entry->text(2), "00:00:02");
        EXPECT_NEAR(entry->text(3).chopped(2).toDouble(), 2 * 16, 6)
            << entry->text(3).toStdString();
        EXPECT_EQ(form.State(), rsPlaying);
        QTest::qWait(800);
        ASSERT_TRUE(heard.FirstSound(1000)) << "the new recording is not heard";
        const auto x = heard.Left();
        const size_t onset = Onset(x, 1000);
        ASSERT_GT(x.size(), onset + 44100 / 2);
        EXPECT_NEAR(Frequency(x, onset + 441, onset + 44100 / 2), 1000, 10);

        // A click at the middle of the bar: the middle of the recording, then Play from there.
        QTest::mouseClick(form.Progress, Qt::LeftButton, {},
                          {form.Progress->width() / 2, form.Progress->height() / 2});
        EXPECT_EQ(form.State(), rsPlaying) << "playing goes on from the new place";
        const double middle = double(form.ProgressMaximum()) / 2;
        QTest::qWait(300);
        EXPECT_NEAR(double(form.mp3player->Position()), middle + 300, 150);
        form.StopCommand();
        EXPECT_EQ(form.State(), rsIdle);
        EXPECT_TRUE(dialogs.messages.empty());
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

TEST(WindowPulseTest, TheSecondInputChosenInThePreferencesIsRecordedAndItsSliderSetsItsVolume) {
    REQUIRE_SOUND_SERVER();
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    TTestNullSink first("prefsa"), second("prefsb");
    ASSERT_TRUE(first.Loaded() && second.Loaded());
    TTonePlayer low(first.SinkName(), 500, 0.5, 30), high(second.SinkName(), 1500, 0.5, 30);
    second.WaitForFirstBlock();
    const QString settings = home.path() + "/prefs.ini";
    IniWriteString(settings.toStdString(), "Input", "Name", first.InputItem());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The preferences, opened with their button: the second sink's monitor is chosen.
        QTimer::singleShot(0, [&] {
            QComboBox* inputs = form.PrefsDialog->ComboBox1;
            inputs->setCurrentIndex(inputs->findText(QString::fromStdString(second.InputItem())));
            form.PrefsDialog->close();
        });
        QTest::mouseClick(form.SpiPngButton1, Qt::LeftButton, {}, {16, 16});
        ASSERT_EQ(form.ComboRecLines->currentText().toStdString(), second.InputItem());

        form.RecordCommand();
        QTest::qWait(1500);
        form.StopCommand();
        ASSERT_EQ(form.Mp3List->topLevelItemCount(), 1);
        const auto decoded = DecodeMp3(form.mp3player->FileName());
        ASSERT_EQ(decoded.Error, "");
        EXPECT_NEAR(ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 4410), 1500, 10)
            << "the second input's tone";

        // The recording slider, dragged with the mouse: the chosen source's volume on the server.
        TSpiCursor* slider = form.SpiCursor1;
        const QPoint knob(16, slider->KnobPos());
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        QTest::mouseMove(slider, knob + QPoint(0, 11)); // down 11 of 55 pixels: 20 less
        QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(0, 11));
        const int percent = int(std::lround(double(slider->Position())));
        const std::string shown =
            RunCommand("pactl get-source-volume " + second.SinkName() + ".monitor");
        EXPECT_NE(shown.find(" " + std::to_string(percent) + "% /"), std::string::npos)
            << "slider at " << percent << ", server: " << shown;
        EXPECT_LT(percent, 100);
        form.StopCommand();
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}
