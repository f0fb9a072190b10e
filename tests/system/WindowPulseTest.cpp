// The main window (offscreen, real mouse events) on the real sound server: it records a tone from
// one null sink's monitor, lists the new recording first with its duration and size, plays it
// into a second null sink where it is heard, and seeks with a click on the progress bar. On a
// server of the test's own that is killed or answers late, it neither aborts nor writes what the
// user could not set. On another, it records a microphone together with what the computer plays,
// following the default output.
#include "Unit1.h"

#include "ScriptedDialogs.h"

#include "IniFile.h"
#include "MainThreadCall.h"
#include "Mp3Decode.h"
#include "PlayerOutput.h"
#include "PulseBench.h"
#include "RecorderApplication.h"
#include "ToneFiles.h"
#include "UnitPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>
#include <unistd.h>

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
    IniWriteString((home.path() + "/prefs.ini").toStdString(), "Input", "Name", input.SavedInput());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, home.path() + "/prefs.ini");
        ASSERT_TRUE(form.StartUp());
        EXPECT_EQ(form.DXAudioIn1->DeviceName(form.DXAudioIn1->DeviceNumber()), monitor);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.Mp3List->RowCount(), 0);

        QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
        ASSERT_EQ(form.State(), rsRecording);
        QTest::qWait(1700);
        TMonitorRecorder heard(output.SinkName());
        QTest::qWait(200);
        QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
        // The new recording: listed first, selected, with its duration and size, and playing.
        ASSERT_EQ(form.Mp3List->RowCount(), 1);
        EXPECT_EQ(form.Mp3List->SelectedRow(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.Recordings().Measuring() == 0; }, 5000));
        EXPECT_EQ(form.Mp3List->Text(0, 2), "00:00:02");
        // 2 s at 128 kbit/s, after the 16 KiB head tag.
        EXPECT_NEAR(form.Mp3List->Text(0, 3).chopped(2).toDouble(), 2 * 16 + 16, 6)
            << form.Mp3List->Text(0, 3).toStdString();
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
    IniWriteString(settings.toStdString(), "Input", "Name", first.SavedInput());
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
        EXPECT_EQ(IniReadString(settings.toStdString(), "Input", "Name", ""), second.SavedInput())
            << "the settings keep the text they always kept";

        form.RecordCommand();
        QTest::qWait(1500);
        form.StopCommand();
        ASSERT_EQ(form.Mp3List->RowCount(), 1);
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

namespace {

// The window that records the private server's null sink, as the preferences would have saved it.
std::unique_ptr<TForm1> NullSinkWindow(TScriptedDialogs& dialogs, const QString& home) {
    const QString settings = home + "/prefs.ini";
    IniWriteString(settings.toStdString(), "Input", "Name",
                   "Monitor of LutemNull (Monitor of LutemNull)");
    return std::make_unique<TForm1>(&dialogs, settings);
}

// Drags the recording slider's knob `pixels` down with the mouse.
void DragRecordingSlider(TForm1& form, int pixels) {
    TSpiCursor* slider = form.SpiCursor1;
    const QPoint knob(16, slider->KnobPos());
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    for (int step = 1; step <= pixels; ++step)
        QTest::mouseMove(slider, knob + QPoint(0, step));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(0, pixels));
}

std::string NullSinkVolume() {
    return RunCommand("pactl get-source-volume lutem_null.monitor");
}

} // namespace

namespace {

// The percentages of each channel of a source's volume, as pactl shows them.
std::vector<int> SourceVolumes(const std::string& source) {
    const std::string shown = RunCommand("pactl get-source-volume " + source);
    std::vector<int> percents;
    for (size_t at = shown.find('%'); at != std::string::npos; at = shown.find('%', at + 1)) {
        size_t from = at;
        while (from > 0 && std::isdigit(static_cast<unsigned char>(shown[from - 1])))
            --from;
        percents.push_back(std::atoi(shown.substr(from, at - from).c_str()));
    }
    return percents;
}

// This process's record streams (other tests may record from the same server meanwhile).
int RecordStreams() {
    return int(OwnStreams("source-outputs").size());
}

// Opens the preferences with their button; `inDialog` runs while they are open, then they are
// closed as a user closes them.
void InPreferences(TForm1& form, const std::function<void()>& inDialog) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
        inDialog();
        acted = true;
        form.PrefsDialog->close();
    });
    QTest::mouseClick(form.SpiPngButton1, Qt::LeftButton, {}, {16, 16});
    EXPECT_TRUE(acted);
}

// Records 1.5 s with the window's buttons; the tone's frequency in the new file.
double RecordedFrequency(TForm1& form) {
    const QDir folder(form.RecordingsFolder());
    const QStringList before = folder.entryList({"*.mp3"});
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    QTest::qWait(1500);
    QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
    form.StopCommand();
    QStringList added = folder.entryList({"*.mp3"});
    for (const QString& old : before)
        added.removeAll(old);
    EXPECT_EQ(added.size(), 1);
    if (added.size() != 1) return 0;
    const auto decoded = DecodeMp3(folder.filePath(added[0]).toStdString());
    EXPECT_EQ(decoded.Error, "");
    return ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 4410);
}

} // namespace

TEST(WindowPulseTest, TwoInputsWhoseNamesShareTheirFirst31CharactersEachRecordTheirOwn) {
    REQUIRE_SOUND_SERVER();
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    // "Monitor of LutemTwinSinksShareT..." for both, as two like-named cards.
    TTestNullSink first("twina", "LutemTwinSinksShareThirtyOneCharactersAlpha"),
        second("twinb", "LutemTwinSinksShareThirtyOneCharactersBeta");
    ASSERT_TRUE(first.Loaded() && second.Loaded());
    ASSERT_EQ(CutToCharacters(first.MonitorDescription(), 31),
              CutToCharacters(second.MonitorDescription(), 31));
    TTonePlayer low(first.SinkName(), 500, 0.5, 30), high(second.SinkName(), 1500, 0.5, 30);
    second.WaitForFirstBlock();
    const QString settings = home.path() + "/prefs.ini";
    IniWriteString(settings.toStdString(), "Input", "Name", first.SavedInput());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_EQ(form.ComboRecLines->currentText().toStdString(), first.InputItem());
        EXPECT_NEAR(RecordedFrequency(form), 500, 10) << "the first input records the first";

        InPreferences(form, [&] {
            QComboBox* inputs = form.PrefsDialog->ComboBox1;
            inputs->setCurrentIndex(inputs->findText(QString::fromStdString(second.InputItem())));
        });
        ASSERT_EQ(form.ComboRecLines->currentText().toStdString(), second.InputItem());
        EXPECT_NEAR(RecordedFrequency(form), 1500, 10) << "the second input records the second";
        EXPECT_TRUE(dialogs.messages.empty());
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

TEST(WindowPulseTest, TheInputsVolumeAbove100AndItsBalanceChangeOnlyWhenTheUserMovesTheSlider) {
    REQUIRE_SOUND_SERVER();
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    TTestNullSink input("loud"), other("other");
    ASSERT_TRUE(input.Loaded() && other.Loaded());
    const std::string source = input.SinkName() + ".monitor";
    RunCommand("pactl set-source-volume " + source + " 150% 120%");
    ASSERT_EQ(SourceVolumes(source), (std::vector<int>{150, 120}));
    const QString settings = home.path() + "/prefs.ini";
    IniWriteString(settings.toStdString(), "Input", "Name", input.SavedInput());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(SourceVolumes(source), (std::vector<int>{150, 120})) << "at start-up";
        EXPECT_EQ(std::lround(double(form.SpiCursor1->Position())), 100) << "shown at the top";

        InPreferences(form, [] {});
        EXPECT_EQ(SourceVolumes(source), (std::vector<int>{150, 120})) << "opening the preferences";
        // Another input chosen, then this one again.
        for (const TTestNullSink* chosen : {&other, &input})
            InPreferences(form, [&] {
                QComboBox* inputs = form.PrefsDialog->ComboBox1;
                inputs->setCurrentIndex(
                    inputs->findText(QString::fromStdString(chosen->InputItem())));
            });
        ASSERT_EQ(form.ComboRecLines->currentText().toStdString(), input.InputItem());
        EXPECT_EQ(SourceVolumes(source), (std::vector<int>{150, 120})) << "choosing it again";

        // The user moves the slider: 20 less, the loudest channel at 80 %, the balance kept.
        DragRecordingSlider(form, 11);
        ASSERT_EQ(std::lround(double(form.SpiCursor1->Position())), 80);
        const auto now = SourceVolumes(source);
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(now[0], 80);
        EXPECT_NEAR(now[1], 64, 1);
        form.StopCommand();
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

TEST(WindowPulseTest, ThePreferencesOpenWithoutStoppingTheMeterOrTouchingTheInput) {
    REQUIRE_SOUND_SERVER();
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    TTestNullSink input("meter");
    ASSERT_TRUE(input.Loaded());
    TTonePlayer tone(input.SinkName(), 1000, 0.5, 30);
    input.WaitForFirstBlock();
    const QString settings = home.path() + "/prefs.ini";
    IniWriteString(settings.toStdString(), "Input", "Name", input.SavedInput());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(500);
        const int streams = RecordStreams();
        ASSERT_GE(streams, 1) << "monitoring records the input";
        InPreferences(form, [&] {
            const int64_t before = form.AudioProcessor1->DeliveredBytes();
            QTest::qWait(600);
            EXPECT_EQ(form.NULLOut1->Status(), osBusy) << "monitoring goes on";
            EXPECT_GT(form.AudioProcessor1->DeliveredBytes(), before + 44100 * 4 / 4)
                << "the meter follows the input";
            EXPECT_GT(form.SpiVuMeter1->DBValue(), -12) << "and shows the tone";
            EXPECT_EQ(RecordStreams(), streams)
                << "its capture stream was neither closed nor opened";
        });
        EXPECT_EQ(form.NULLOut1->Status(), osBusy);
        EXPECT_EQ(RecordStreams(), streams);
        form.StopCommand();
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

// The window on a sound server of the test's own, which the test kills or stalls.

TEST(WindowServerLossTest, TheRecordingSliderDraggedWhileTheServerIsGoneStaysAndWritesNothing) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    RunCommand("pactl set-source-volume lutem_null.monitor 60%");
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    TScriptedDialogs dialogs;
    {
        auto form = NullSinkWindow(dialogs, home.path());
        ASSERT_TRUE(form->StartUp());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(std::lround(double(form->SpiCursor1->Position())), 60);

        server.Kill();
        QTest::qWait(300);
        DragRecordingSlider(*form, 11);
        EXPECT_EQ(std::lround(double(form->SpiCursor1->Position())), 60)
            << "the slider stays at the volume it could not change";

        // The server is back with the user's volume: nothing the drag asked for reaches it.
        ASSERT_TRUE(server.Start());
        RunCommand("pactl set-source-volume lutem_null.monitor 60%");
        QTest::qWait(500);
        EXPECT_NE(NullSinkVolume().find("/  60% /"), std::string::npos) << NullSinkVolume();
        EXPECT_TRUE(form->isVisible());
        form->StopCommand();
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

TEST(WindowServerLossTest, AStartUpWhereTheServerAnswersLateWaitsForItAndRecords) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    TScriptedDialogs dialogs;
    {
        // The server answers only 2.5 s after the program started (a login under load): the
        // start-up waits for it, lists its inputs and says nothing; Record then records.
        server.Freeze();
        std::thread thaw([&] {
            std::this_thread::sleep_for(2500ms);
            server.Thaw();
        });
        auto form = NullSinkWindow(dialogs, home.path());
        const bool started = form->StartUp();
        thaw.join();
        EXPECT_TRUE(started);
        EXPECT_TRUE(dialogs.messages.empty())
            << "said at start-up: " << dialogs.messages.front().toStdString();
        EXPECT_TRUE(form->InputsReady());
        EXPECT_GT(form->ComboRecLines->count(), 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        DragRecordingSlider(*form, 11);
        QTest::mouseClick(form->SpiRecord, Qt::LeftButton, {}, form->SpiRecord->rect().center());
        EXPECT_EQ(form->State(), rsRecording);
        QTest::qWait(1200);
        QTest::mouseClick(form->SpiStop, Qt::LeftButton, {}, form->SpiStop->rect().center());
        form->StopCommand();
        ASSERT_EQ(form->Mp3List->RowCount(), 1) << "it records";
        const QString file =
            form->RecordingsFolder() + form->Mp3List->Text(0, 0) + QStringLiteral(".mp3");
        const TDecodedMp3 decoded = DecodeMp3(file.toStdString());
        EXPECT_EQ(decoded.Error, "");
        EXPECT_GT(double(decoded.Frames()) / double(std::max(decoded.Rate, 1L)), 0.9);
        EXPECT_TRUE(dialogs.messages.empty());
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

TEST(WindowServerLossTest, TheMeterListensAgainOnceTheServerIsBack) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    TScriptedDialogs dialogs;
    {
        auto form = NullSinkWindow(dialogs, home.path());
        ASSERT_TRUE(form->StartUp());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return RecordStreams() == 1; }, 3000));

        server.Kill();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->NULLOut1->Status() == osIdle; }, 3000))
            << "monitoring ends with its server";
        ASSERT_TRUE(server.Start());
        EXPECT_TRUE(QTest::qWaitFor([&] { return RecordStreams() == 1; }, 5000))
            << "the meter listens to the input again";
        EXPECT_EQ(form->NULLOut1->Status(), osBusy);
        EXPECT_TRUE(dialogs.messages.empty());
        form->StopCommand();
    }
    SetDefaultPlayerOutputFactory({});
    SetMainThreadWakeHook({});
}

TEST(WindowServerLossTest, PlaybackWhoseServerRestartsStopsWhereItWasAndSaysSo) {
    REQUIRE_PULSEAUDIO();
    TPrivateSoundServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    RouteMainThreadCallsThroughQt();
    const QString folder = home.path() + "/Documents/LuTem mp3 Recordings";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(EncodeToneFile((folder + "/dix secondes.mp3").toStdString(), 10, 2, mbr128, mmStereo),
              "");
    TScriptedDialogs dialogs;
    {
        auto form = NullSinkWindow(dialogs, home.path());
        ASSERT_TRUE(form->StartUp());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(form->Mp3List->RowCount(), 1);
        // A click on the recording plays it.
        const QRect row = form->Mp3List->RowRect(0);
        QTest::mouseClick(form->Mp3List->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->State() == rsPlaying; }, 2000));
        QTest::qWait(1500);

        server.Kill();
        ASSERT_TRUE(server.Start());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->State() == rsIdle; }, 3000))
            << "the window is not left playing a stream that is gone";
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].startsWith("La lecture s'est arrêtée"))
            << dialogs.messages[0].toStdString();
        const int64_t at = form->mp3player->Position();
        EXPECT_GT(at, 800);
        EXPECT_LT(at, 4000) << "it stopped where it was heard";

        // Play again: from there, on the server that came back.
        QTest::mouseClick(form->SpiPlay, Qt::LeftButton, {}, form->SpiPlay->rect().center());
        EXPECT_EQ(form->State(), rsPlaying);
        QTest::qWait(700);
        EXPECT_GT(form->mp3player->Position(), at + 300);
        form->StopCommand();
    }
    SetMainThreadWakeHook({});
}

// What the computer plays, recorded with the input, on a sound server of the test's own (the test
// changes its default output). A null sink playing 440 Hz stands for the microphone: a source
// remapped from its monitor is an input like a microphone, not what an output plays. The default
// output is another null sink playing 1000 Hz.

namespace {

// A module of the server's, unloaded again with the object.
class TServerModule {
public:
    explicit TServerModule(const std::string& arguments) {
        bool ok = false;
        const std::string out = RunCommand("pactl load-module " + arguments, &ok);
        if (ok) FModule = std::atoi(out.c_str());
    }
    ~TServerModule() {
        if (FModule >= 0) RunCommand("pactl unload-module " + std::to_string(FModule));
    }
    bool Loaded() const { return FModule >= 0; }

private:
    int FModule = -1;
};

// A tone the sound server plays into `sink` itself (module-sine, half of full scale): no program
// of the test's has to be given the processor in time to keep it flowing, so it holds when the
// machine is busy.
struct TServerTone {
    TServerTone(const std::string& sink, int frequency)
        : Module("module-sine sink=" + sink + " frequency=" + std::to_string(frequency)) {}
    TServerModule Module;
};

// A microphone's stand-in: what `sink` plays, as an input of its own.
struct TTestMicrophone {
    explicit TTestMicrophone(const TTestNullSink& sink)
        : Description("LutemMicro" + std::to_string(getpid())),
          Module("module-remap-source master=" + sink.SinkName() +
                 ".monitor source_name=lutem_test_micro" + std::to_string(getpid()) +
                 " source_properties=device.description=" + Description) {}
    // As the settings keep it: the input stands for its whole card.
    std::string SavedInput() const {
        return Description + " (" + CutToCharacters(Description, 31) + ")";
    }
    std::string Description;
    TServerModule Module;
};

// An output that plays a tone, and keeps playing it when another output becomes the default (the
// server moves the streams of the default output along with it, but not this one): a null sink
// fed by a loopback that may not move, from the monitor of a sink of its own where the tone plays.
struct TOutputPlayingTone {
    TOutputPlayingTone(const std::string& tag, int frequency)
        : Output(tag), Source(tag + "src"), Tone(Source.SinkName(), frequency),
          Loopback("module-loopback source=" + Source.SinkName() +
                   ".monitor sink=" + Output.SinkName() +
                   " sink_dont_move=true source_dont_move=true latency_msec=40") {}
    bool Loaded() const {
        return Output.Loaded() && Source.Loaded() && Tone.Module.Loaded() && Loopback.Loaded();
    }
    TTestNullSink Output, Source;
    TServerTone Tone;
    TServerModule Loopback;
};

// Whether `sink` plays a tone of `frequency` louder than -30 dB within `limit`: what the test sets
// up (a loopback into the output) takes its time on a busy machine, and a recording of what the
// computer plays can only hear what it plays.
bool PlaysTone(const std::string& sink, double frequency, std::chrono::milliseconds limit) {
    TMonitorRecorder monitor(sink);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && !monitor.Failed()) {
        QTest::qWait(100);
        const std::vector<double> left = monitor.Left();
        if (left.size() < 4410) continue;
        std::vector<int16_t> last(left.end() - 4410, left.end());
        if (ToneLevel(last, 1, 44100, frequency, 0, last.size()) > -30) return true;
    }
    return false;
}

void SetDefaultOutput(const std::string& sink) {
    RunCommand("pactl set-default-sink " + sink);
}

// The levels of two tones, in dB below full scale, between `from` and `to` seconds of a file.
std::pair<double, double> Levels(const TDecodedMp3& decoded, double first, double second,
                                 double from, double to) {
    const auto a = size_t(from * double(decoded.Rate)), b = size_t(to * double(decoded.Rate));
    return {ToneLevel(decoded.Samples, decoded.Channels, decoded.Rate, first, a, b),
            ToneLevel(decoded.Samples, decoded.Channels, decoded.Rate, second, a, b)};
}

// Records with the window's buttons for `seconds`; `midway` runs halfway. The new file, decoded.
// `clicked`, when given, is set to the steady clock's time when the click on Record was handled
// (the recording started during it).
TDecodedMp3 RecordThroughTheWindow(TForm1& form, double seconds,
                                   const std::function<void()>& midway = {},
                                   std::chrono::steady_clock::time_point* clicked = nullptr) {
    const QDir folder(form.RecordingsFolder());
    const QStringList before = folder.entryList({"*.mp3"});
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    if (clicked) *clicked = std::chrono::steady_clock::now();
    EXPECT_EQ(form.State(), rsRecording);
    const int half = int(seconds * 500);
    QTest::qWait(half);
    if (midway) midway();
    QTest::qWait(half);
    QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
    form.StopCommand();
    QStringList added = folder.entryList({"*.mp3"});
    for (const QString& old : before)
        added.removeAll(old);
    EXPECT_EQ(added.size(), 1);
    if (added.size() != 1) return {};
    return DecodeMp3(folder.filePath(added[0]).toStdString());
}

void ClickCheckBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

} // namespace

class WindowMixTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TPrivateSoundServer::Installed()) return;
        server = new TPrivateSoundServer;
        started = server->Start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        REQUIRE_PULSEAUDIO();
        ASSERT_TRUE(started) << "the test's own sound server did not start";
        UsePrivateHome(home.path().toStdString());
        RouteMainThreadCallsThroughQt();
        SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
        settings = home.path() + "/prefs.ini";
    }
    void TearDown() override {
        SetDefaultPlayerOutputFactory({});
        SetMainThreadWakeHook({});
        SetDefaultOutput("lutem_null");
    }
    std::string Setting(const char* key) {
        return IniReadString(settings.toStdString(), "Input", key, "(absent)");
    }

    static inline TPrivateSoundServer* server = nullptr;
    static inline bool started = false;
    QTemporaryDir home;
    QString settings;
};

TEST_F(WindowMixTest, TheBoxTickedRecordsTheMicrophoneAndWhatTheComputerPlaysTogether) {
    TTestNullSink micSink("mixmic");
    ASSERT_TRUE(micSink.Loaded());
    TTestMicrophone micro(micSink);
    ASSERT_TRUE(micro.Module.Loaded());
    // Played with a short buffer, not by the server's own tone module: a null sink that no stream
    // asks for a short latency renders two seconds ahead at once, and a recording that starts
    // then would hear its microphone's first block up to two seconds late, in one burst.
    TTonePlayer voice(micSink.SinkName(), 440, 0.5, 120);
    TOutputPlayingTone played("mixout", 1000);
    ASSERT_TRUE(played.Loaded());
    const TTestNullSink& output = played.Output;
    SetDefaultOutput(output.SinkName());
    played.Source.WaitForFirstBlock();
    IniWriteString(settings.toStdString(), "Input", "Name", micro.SavedInput());
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_EQ(form.ComboRecLines->currentText().toStdString(), micro.Description);

        ASSERT_FALSE(voice.Failed());
        // Unticked (the default): the microphone alone.
        auto decoded = RecordThroughTheWindow(form, 2);
        ASSERT_EQ(decoded.Error, "");
        auto [voiceLevel, playedLevel] = Levels(decoded, 440, 1000, 0.3, 1.9);
        EXPECT_GT(voiceLevel, -12);
        EXPECT_LT(playedLevel, voiceLevel - 30) << "only the microphone";

        // Ticked in the preferences: both, neither drowning the other.
        ASSERT_TRUE(PlaysTone(output.SinkName(), 1000, std::chrono::seconds(5)))
            << "the computer plays the tone";
        InPreferences(form, [&] {
            QCheckBox* box = form.PrefsDialog->AddPlayback;
            EXPECT_TRUE(box->isEnabled());
            EXPECT_FALSE(box->isChecked());
            ClickCheckBox(box);
        });
        EXPECT_EQ(Setting("AddPlayback"), "1");
        decoded = RecordThroughTheWindow(form, 2);
        ASSERT_EQ(decoded.Error, "");
        std::tie(voiceLevel, playedLevel) = Levels(decoded, 440, 1000, 0.3, 1.9);
        EXPECT_GT(voiceLevel, -15);
        EXPECT_GT(playedLevel, -15);
        EXPECT_LT(std::abs(voiceLevel - playedLevel), 12)
            << "440 Hz at " << voiceLevel << " dB, 1000 Hz at " << playedLevel << " dB";
        EXPECT_TRUE(ToneGaps(decoded, 0.05).size() <= 2) << "no gap but at the ends";

        // What an output plays chosen as the input: the box is off.
        InPreferences(form, [&] {
            QComboBox* inputs = form.PrefsDialog->ComboBox1;
            inputs->setCurrentIndex(inputs->findText(QString::fromStdString(output.InputItem())));
            EXPECT_FALSE(form.PrefsDialog->AddPlayback->isEnabled());
            EXPECT_FALSE(form.PrefsDialog->AddPlayback->isChecked());
            inputs->setCurrentIndex(inputs->findText(QString::fromStdString(micro.Description)));
            // The microphone again, and the box unticked.
            ClickCheckBox(form.PrefsDialog->AddPlayback);
            EXPECT_FALSE(form.PrefsDialog->AddPlayback->isChecked());
        });
        EXPECT_EQ(Setting("AddPlayback"), "0");
        decoded = RecordThroughTheWindow(form, 1.5);
        std::tie(voiceLevel, playedLevel) = Levels(decoded, 440, 1000, 0.3, 1.4);
        EXPECT_LT(playedLevel, voiceLevel - 30) << "only the microphone again";
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(WindowMixTest, WhenTheDefaultOutputChangesTheMixFollowsItWithinHalfASecond) {
    TTestNullSink micSink("follmic");
    ASSERT_TRUE(micSink.Loaded());
    TTestMicrophone micro(micSink);
    ASSERT_TRUE(micro.Module.Loaded());
    // Played with a short buffer, not by the server's own tone module: a null sink that no stream
    // asks for a short latency renders two seconds ahead at once, and a recording that starts
    // then would hear its microphone's first block up to two seconds late, in one burst.
    TTonePlayer voice(micSink.SinkName(), 440, 0.5, 120);
    TOutputPlayingTone first("follone", 1000), second("folltwo", 1500);
    ASSERT_TRUE(first.Loaded() && second.Loaded());
    SetDefaultOutput(first.Output.SinkName());
    second.Source.WaitForFirstBlock();
    IniWriteString(settings.toStdString(), "Input", "Name", micro.SavedInput());
    IniWriteString(settings.toStdString(), "Input", "AddPlayback", "1");
    TScriptedDialogs dialogs;
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(500);
        // While the meter runs: the other output becomes the default one.
        SetDefaultOutput(second.Output.SinkName());
        QTest::qWait(500);
        // And while recording, the first one again, 1.5 s in (the file starts with the capture
        // fragment under way at the click: up to 0.1 s earlier).
        const auto pressed = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point clicked, asked, answered;
        const auto decoded = RecordThroughTheWindow(
            form, 3,
            [&] {
                asked = std::chrono::steady_clock::now();
                SetDefaultOutput(first.Output.SinkName());
                answered = std::chrono::steady_clock::now();
            },
            &clicked);
        // The recording started during the click, with the capture fragment under way (up to
        // 0.1 s earlier); the server changed its default output during the command. In the
        // file's time, the switch came no earlier than `switchedAt` and no later than
        // `answeredAt`.
        auto seconds = [](auto from, auto to) {
            return std::chrono::duration<double>(to - from).count();
        };
        const double switchedAt = seconds(clicked, asked);
        const double answeredAt = seconds(pressed, answered) + 0.1;
        const double followedBy = answeredAt + 0.5;
        ASSERT_EQ(decoded.Error, "");
        const double length = double(decoded.Frames()) / double(decoded.Rate);
        double heardFrom = length;
        for (double from = length - 0.2;
             from > 0 && Levels(decoded, 1000, 1000, from, from + 0.1).first > -15; from -= 0.05)
            heardFrom = from;
        std::cout << "the first output is heard again from " << heardFrom << " s, the switch was "
                  << switchedAt << " to " << answeredAt << " s in\n";
        // Window by window (0.1 s): the second output until the switch, the first one from half a
        // second after it, and the microphone throughout, at its level, without a gap.
        for (double from = 0.2; from + 0.1 <= length - 0.1; from += 0.1) {
            SCOPED_TRACE(testing::Message() << "at " << from << " s of " << length
                                            << " s, the switch at " << switchedAt << " s");
            const auto [at1000, at1500] = Levels(decoded, 1000, 1500, from, from + 0.1);
            if (from + 0.1 < switchedAt - 0.1) {
                EXPECT_GT(at1500, -15) << "the second output, default before the recording";
                EXPECT_LT(at1000, at1500 - 30);
            } else if (from > followedBy) {
                EXPECT_GT(at1000, -15) << "the first output, default again between " << switchedAt
                                       << " s and " << answeredAt << " s";
                EXPECT_LT(at1500, at1000 - 30);
            }
        }
        // The microphone at its level throughout, 25 ms at a time: a gap of a few tens of
        // milliseconds shows.
        double weakest = 0, weakestAt = 0;
        for (double from = 0.2; from + 0.025 <= length - 0.1; from += 0.025) {
            const double level = Levels(decoded, 440, 440, from, from + 0.025).first;
            if (level < weakest) std::tie(weakest, weakestAt) = std::pair(level, from);
        }
        EXPECT_GT(weakest, -12) << "the microphone falls to " << weakest << " dB at " << weakestAt
                                << " s";
        EXPECT_TRUE(dialogs.messages.empty());

        // Outputs that become the default and are unplugged (a USB headset, again and again): the
        // mix follows each, and no stream is left behind on the server.
        for (int round = 0; round < 3; ++round) {
            TTestNullSink unplugged("follgone" + std::to_string(round));
            ASSERT_TRUE(unplugged.Loaded());
            SetDefaultOutput(unplugged.SinkName());
            QTest::qWait(300);
        }
        QTest::qWait(700);
        EXPECT_EQ(RecordStreams(), 2) << "the microphone and what the default output plays";
    }
}
