// Choosing what to record: the recording inputs listed from scripted mixers and paired with
// simulated capture devices, the chosen input applied, the recording slider, the start-up's
// choice, and the preferences dialog operated as a user does.
#include "MainWindowFixture.h"

#include "IniFile.h"
#include "Shell.h"
#include "UnitPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// Builds a scripted machine of mixer cards and capture devices, starts the window on it, and
// checks which input is listed, chosen and opened. A test calls Machine before it creates its
// TForm1, because start-up reads the cards and pairs them with the devices. A test that skips
// Machine leaves `machine` null and runs on the fixture's own card and `capture`. The preferences
// are driven through the two InPreferences helpers, and what they stored is read back with
// Setting. Settings live in one file per test, so a second form in the same test starts with what
// the first one saved.
class InputsTest : public MainWindowTest {
protected:
    // Replaces the fixture's card and capture devices.
    void Machine(std::vector<TScriptedDevice> cards, std::vector<std::string> devices) {
        // A test that asks the mixers for a control after this call gets one of the new cards.
        // Pointers taken into the previous list are no longer valid.
        mixers.Devices = std::move(cards);
        // The default input takes number 0, so the devices a test names are numbered from 1: with
        // {"Carte A", "Carte B"}, "Carte B" is device 2. The device numbers expected in the tests
        // below count this way.
        devices.insert(devices.begin(), "Entrée par défaut");
        machine.reset(); // uninstalls itself: the new one must come after
        machine = std::make_unique<TSimulatedCaptureSystem>(std::move(devices));
    }
    static QStringList Items(const QComboBox& combo) {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        return items;
    }
    // Opens the preferences; `inDialog` acts in them, then they are closed with the window's
    // close button, as a user does.
    void InPreferences(TForm1& form, const std::function<void(Tprefs&)>& inDialog) {
        bool acted = false;
        // Queued before the preferences open, since the call that opens them returns once they are
        // closed: the timer fires from the event loop that runs in between. The captured locals
        // outlive it for the same reason.
        QTimer::singleShot(0, [&] {
            inDialog(*form.PrefsDialog);
            acted = true;
            // Reached even when an ASSERT fails in `inDialog`, as that returns from the inner
            // function alone. Without the close the call that opened the dialog would not return.
            form.PrefsDialog->close();
        });
        form.OpenPreferences();
        // Fails when the preferences did not open, or came back before the timer fired. Otherwise
        // the expectations inside `inDialog` would be skipped unnoticed.
        EXPECT_TRUE(acted);
    }
    // The same, opened with the window's button as a user opens them.
    void InPreferencesByButton(TForm1& form, const std::function<void(Tprefs&)>& inDialog) {
        bool acted = false;
        QTimer::singleShot(0, [&] {
            inDialog(*form.PrefsDialog);
            acted = true;
            form.PrefsDialog->close();
        });
        // The dialog runs inside the click: mouseClick comes back after the timer has closed it,
        // so `acted` can be checked on the next line.
        QTest::mouseClick(form.SpiPngButton1, Qt::LeftButton, {}, {16, 16});
        EXPECT_TRUE(acted);
    }
    std::string Setting(const char* section, const char* key) {
        // The fallback text tells a key that is not in the file from one stored with a value such
        // as "0".
        return IniReadString(settings.toStdString(), section, key, "(absent)");
    }

    // Being a member of the derived class, it is destroyed, and so uninstalled, before the members
    // of MainWindowTest. The forms are locals of the test bodies and are gone by then.
    std::unique_ptr<TSimulatedCaptureSystem> machine;
};

// With `waveIn` false the source's target is undefined. Such a source is still listed, but after
// the wave inputs of all the cards.
TScriptedLine Line(const std::string& name, bool waveIn = true) {
    return ScriptedLine(name,
                        waveIn ? MIXERLINE_TARGETTYPE_WAVEIN : MIXERLINE_TARGETTYPE_UNDEFINED);
}

} // namespace

TEST_F(InputsTest, InputsOfAllCardsWithTheWaveInputAsTargetComeFirst) {
    Machine({ScriptedCard("Carte A", {Line("A1"), Line("A2", false), Line("A3")}),
             ScriptedCard("Carte B", {Line("B1", false), Line("B2")})},
            {"Carte A", "Carte B"});
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    // Two passes over the cards: first the wave inputs A1, A3 and B2, then the others, A2 and B1.
    // Within each pass the order of the cards and of their lines is kept.
    EXPECT_EQ(Items(*form.ComboRecLines),
              QStringList({"A1 (Carte A)", "A3 (Carte A)", "B2 (Carte B)", "A2 (Carte A)",
                           "B1 (Carte B)"}));
    EXPECT_TRUE(form.InputsReady());
    EXPECT_EQ(form.ComboRecLines->currentIndex(), 0);
    // Entry 0 is A1, whose card "Carte A" is capture device 1, behind the default input.
    EXPECT_EQ(form.DXAudioIn1->DeviceNumber(), 1);
    // Entry 2 is B2: second mixer (1), its first destination (0), second source (1), capture
    // device 2. The source index counts all the lines of the card, so B1 before it counts although
    // it is listed later.
    const auto& b2 = form.RecInput(2);
    EXPECT_EQ(
        std::vector<int32_t>({b2.MixerIndex, b2.DestinationIndex, b2.SourceIndex, b2.DeviceIndex}),
        std::vector<int32_t>({1, 0, 1, 2}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(InputsTest, CaptureDevicesPairWithTheirCardByTheFirst31Characters) {
    const std::string longName = "Microphone USB de la webcam du bureau";
    // The cut falls just after "du", so the 31st character is a space and it is kept: the item
    // reads "Micro (Microphone USB de la webcam du )".
    const std::string cut = longName.substr(0, 31);
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        int32_t device; // of entry 0
    };
    // Device numbers start at 1 behind the default input. The first row matches at 1. In the
    // second the capitals differ, and the comparison respects case, so there is no device (-1). In
    // the third, devices 1 and 3 both begin with the cut name, and the later one, 3, wins.
    for (const Case& c :
         {Case{"a longer name", {longName}, 1},
          Case{"another letter case", {"MICROPHONE USB de la webcam du bureau"}, -1},
          Case{"two that match: the last", {longName, "Autre", cut + " (2)"}, 3}}) {
        Machine({ScriptedCard(longName, {Line("Micro")})}, c.devices);
        // Each row gets its own dialogs, so the message count of one row does not include that of
        // another.
        TScriptedDialogs answers;
        TForm1 form(&answers, settings);
        const bool started = form.StartUp();
        ASSERT_EQ(form.ComboRecLines->count(), 1) << c.what;
        EXPECT_EQ(form.ComboRecLines->itemText(0), QString::fromStdString("Micro (" + cut + ")"));
        EXPECT_EQ(form.RecInput(0).DeviceIndex, c.device) << c.what;
        EXPECT_EQ(started, true) << c.what; // an input was listed, with or without a device
        // Listing an input is enough for StartUp to succeed, while InputsReady also needs a
        // capture device. In the second row the first is true and the second false, and the user
        // gets the message and a disabled list.
        EXPECT_EQ(form.InputsReady(), c.device >= 0) << c.what;
        if (c.device < 0) {
            ASSERT_EQ(answers.messages.size(), 1u);
            EXPECT_EQ(answers.messages[0],
                      "Aucun périphérique d'enregistrement audio n'a été détecté.\n\rMerci de "
                      "connecter un micro (webcam ...etc..), puis de relancer le programme");
            EXPECT_FALSE(form.ComboRecLines->isEnabled());
        }
    }
}

TEST_F(InputsTest, ACardWithoutCaptureDeviceBeforeOneWithGivesEntryZeroNoDevice) {
    Machine(
        {ScriptedCard("Sans micro", {Line("Ligne")}), ScriptedCard("Avec micro", {Line("Micro")})},
        {"Avec micro"});
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    // One input with a device is enough for this, even though it is not the chosen one.
    EXPECT_TRUE(form.InputsReady());
    EXPECT_EQ(form.RecInput(0).DeviceIndex, -1);
    // Start-up still takes entry 0 and does not move on to "Micro (Avec micro)", so the capture
    // component is left with device number -1.
    EXPECT_EQ(form.DXAudioIn1->DeviceNumber(), -1);
}

TEST_F(InputsTest, WithoutAnyMixerTheProgramDoesNotStartAndSaysWhy) {
    // The default capture device is still there, as Machine adds it to any list: what stops the
    // start is the absence of mixers.
    Machine({}, {});
    TForm1 form(&dialogs, settings);
    EXPECT_FALSE(form.StartUp());
    // The order matters: first what was found wrong with the audio devices, then that the program
    // cannot start.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0], "Aucun périphérique audio n'est compatible avec le programme");
    EXPECT_EQ(dialogs.messages[1],
              "Aucun périphérique d'enregistrement compatible n'a été détecté sur votre "
              "ordinateur.\n\rLutem MP3 Recorder ne peut donc pas démarrer.");
}

TEST_F(InputsTest, OnlyFiftyOneInputsAreListed) {
    std::vector<TScriptedLine> lines;
    // Sixty wave inputs on one card, nine more than the list takes. Having a single card, the test
    // shows that the limit counts inputs and not cards.
    for (int i = 0; i < 60; ++i)
        lines.push_back(Line("Entrée " + std::to_string(i)));
    Machine({ScriptedCard("Grosse carte", lines)}, {"Grosse carte"});
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    EXPECT_EQ(form.ComboRecLines->count(), 51);
}

TEST_F(InputsTest, TheSliderDrivesTheDestinationsVolumeOrElseTheSourcesOwn) {
    // With a volume on the destination.
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")}, 45875)}, {"Carte"});
    {
        // The form lives in a block of its own so that it is destroyed before Machine swaps the
        // cards and the capture system under it.
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        EXPECT_TRUE(form.UseDestinationVolume());
        EXPECT_EQ(form.SpiCursor1->Position(), 70); // 45875 of 65535
        form.SpiCursor1->SetPosition(25);
        // 25 % of 65535 is 16383.75, which is rounded to 16384 and not cut to 16383.
        EXPECT_EQ(mixers.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_VOLUME)->Values[0], 16384u);
    }
    // Without volume or mute on the destination: the selected source's own volume.
    TScriptedDevice card = ScriptedCard("Carte", {Line("Micro"), Line("Ligne")});
    // Takes away the first two controls, the volume and the mute. The selector that follows them
    // has to stay, since it is how an input is chosen on the card.
    card.Destinations[0].Line.Controls.erase(card.Destinations[0].Line.Controls.begin(),
                                             card.Destinations[0].Line.Controls.begin() + 2);
    // The volume goes to the second source, "Ligne", with a range up to 65535. Its value 6554 is
    // 10 % of that range, which is the slider position expected below.
    card.Destinations[0].Sources[1].Controls.push_back(
        {MIXERCONTROL_CONTROLTYPE_VOLUME, 20, 65535, {}, {6554}});
    Machine({card}, {"Carte"});
    // Makes start-up choose "Ligne". Entry 0, "Micro", was not given a volume here, so the slider
    // would have nothing to show.
    IniWriteString(settings.toStdString(), "Input", "Name", "Ligne (Carte)");
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    EXPECT_EQ(form.ComboRecLines->currentText(), "Ligne (Carte)");
    EXPECT_FALSE(form.UseDestinationVolume());
    EXPECT_EQ(form.SpiCursor1->Position(), 10);
    form.SpiCursor1->SetPosition(60);
    // 60 % of 65535 is exactly 39321, written to the source itself.
    EXPECT_EQ(mixers.Devices[0].Destinations[0].Sources[1].Controls[0].Values[0], 39321u);
}

TEST_F(InputsTest, BeforeTheInputsAreListedTheSliderChangesNoVolume) {
    TForm1 form(&dialogs, settings); // not started: no input listed
    form.SpiCursor1->SetPosition(80);
    // The writes are counted, not the values compared, so that writing back the value already
    // there would be noticed too.
    EXPECT_EQ(mixers.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_VOLUME)->Writes, 0u);
}

TEST_F(InputsTest, TheSavedInputIsChosenAtStartUpAndAnUnknownOneGivesEntryZero) {
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")})}, {"Carte"});
    for (auto [saved, chosen] :
         {std::pair{"Ligne (Carte)", 1}, std::pair{"Disparu (Ailleurs)", 0}}) {
        // Stored as the list shows it, line name then card name in brackets. It has to be in the
        // file before StartUp, which looks it up among the listed texts.
        IniWriteString(settings.toStdString(), "Input", "Name", saved);
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        EXPECT_EQ(form.ComboRecLines->currentIndex(), chosen) << saved;
        // The card records it: its selector has that item on.
        EXPECT_EQ(mixers.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_MUX)->Values.at(chosen),
                  1u);
    }
}

TEST_F(InputsTest, ChangingTheInputRestartsMonitoringOnlyWhenItRuns) {
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")}),
             ScriptedCard("Webcam", {Line("Micro")})},
            {"Carte", "Webcam"});
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    ASSERT_EQ(form.ComboRecLines->itemText(2), "Micro (Webcam)");
    // The capture device is opened while the event loop runs, not before StartUp returns. Without
    // this wait `opened` could be read too early, and the first opening taken for a reopening.
    ASSERT_TRUE(PumpUntil([&] { return machine->OpenDevices == 1; }, 2s));
    const int opened = machine->LatestDevice;
    // Another line of the same card: monitoring runs again, on the capture device it has open.
    uint64_t run = form.NULLOut1->RunNumber();
    form.ComboRecLines->setCurrentIndex(1);
    form.ComboRecLinesChange();
    // Exactly one more run: setting the index in code must not start monitoring by itself, or the
    // explicit ComboRecLinesChange would make it two.
    EXPECT_EQ(form.NULLOut1->RunNumber(), run + 1);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy);
    // Another card: monitoring runs again, on that card's capture device.
    run = form.NULLOut1->RunNumber();
    form.ComboRecLines->setCurrentIndex(2);
    form.ComboRecLinesChange();
    EXPECT_EQ(form.NULLOut1->RunNumber(), run + 1);
    EXPECT_TRUE(PumpUntil([&] { return machine->LatestDevice > opened; }, 2s))
        << "monitoring reopened the capture source";
    EXPECT_EQ(machine->LastOpenedId(), TSimulatedCaptureSystem::IdOf("Webcam"));
    // The first card's device was closed when the second was opened: the two are not left open
    // together.
    EXPECT_EQ(machine->OpenDevices, 1);

    form.NULLOut1->Stop(false);
    form.ComboRecLines->setCurrentIndex(0);
    form.ComboRecLinesChange();
    EXPECT_EQ(form.NULLOut1->Status(), osIdle) << "an idle monitoring is not started";
}

TEST_F(InputsTest, ThePreferencesShowTheirCaptionsAndWriteQualityAndInputWhenClosed) {
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")})}, {"Carte"});
    IniWriteString(settings.toStdString(), "QualityRecord", "Quality", "5");
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    InPreferences(form, [&](Tprefs& prefs) {
        EXPECT_EQ(prefs.windowTitle(), "Préférences");
        EXPECT_EQ(prefs.size(), QSize(510, 298));
        EXPECT_EQ(Items(*prefs.ComboBox1), QStringList({"Micro (Carte)", "Ligne (Carte)"}));
        // A stored value above the last choice is shown as the last one, 2. Closing the dialog
        // then writes the 2 back in place of the 5.
        EXPECT_EQ(prefs.QualityIndex(), 2) << "a stored 5 shows high";
        auto* high = prefs.findChild<QRadioButton*>("Quality2");
        EXPECT_EQ(high->text(), "Haute (Occupe beaucoup de place sur le disque dur)");
        EXPECT_FALSE(prefs.ConfigaudioBut->isVisible());
        EXPECT_EQ(prefs.Edit1->text(), form.RecordingsFolder());
        EXPECT_FALSE(prefs.Edit1->isEnabled());
        EXPECT_EQ(prefs.StopAfterMinutes->text(), "jamais") << "no time limit unless asked for";
    });
    // Closed without changes: both written anyway, and monitoring goes on.
    EXPECT_EQ(Setting("Recording", "StopAfterMinutes"), "0");
    EXPECT_EQ(Setting("Recording", "VoiceActivated"), "0");
    EXPECT_EQ(Setting("Recording", "NoiseReduction"), "0");
    EXPECT_EQ(Setting("QualityRecord", "Quality"), "2");
    EXPECT_EQ(Setting("Input", "Name"), "Micro (Carte)");
    EXPECT_EQ(form.MP3Out1->BitRate(), mbr192);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy);

    InPreferences(form, [&](Tprefs& prefs) {
        QTest::mouseClick(prefs.findChild<QRadioButton*>("Quality0"), Qt::LeftButton);
        prefs.ComboBox1->setCurrentIndex(1);
        // "Arrêter l'enregistrement après": 45 minutes, typed.
        QSpinBox* stopAfter = prefs.StopAfterMinutes;
        stopAfter->setFocus();
        // Selects the word "jamais" so that the digits replace it. Typed after it, they would not
        // make a number the box accepts.
        QTest::keyClick(stopAfter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(stopAfter, "45");
        EXPECT_EQ(stopAfter->text(), "45 min");
        // "Réduire le bruit de fond", ticked.
        QCheckBox* reduce = prefs.NoiseReduction;
        EXPECT_EQ(reduce->text(), "Réduire le bruit de fond");
        // Clicked near the left edge, where the box is drawn. The widget can be wider than its
        // text, and a click beyond the text does not tick it.
        QTest::mouseClick(reduce, Qt::LeftButton, {}, QPoint(8, reduce->height() / 2));
    });
    EXPECT_EQ(Setting("Recording", "NoiseReduction"), "1");
    EXPECT_TRUE(form.DXAudioIn1->ReduceNoise()) << "from the next opening of the input on";
    EXPECT_EQ(Setting("Recording", "StopAfterMinutes"), "45");
    EXPECT_EQ(form.Recording().StopAfter(), std::optional(std::chrono::milliseconds(45min)));
    EXPECT_EQ(Setting("QualityRecord", "Quality"), "0");
    EXPECT_EQ(form.MP3Out1->BitRate(), mbr64);
    EXPECT_EQ(Setting("Input", "Name"), "Ligne (Carte)");
    EXPECT_EQ(form.ComboRecLines->currentIndex(), 1);
    // The selector has one value for each source: "Micro" is now off and "Ligne" on.
    EXPECT_EQ(mixers.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_MUX)->Values,
              (std::vector<uint32_t>{0, 1}));
    // Recordings started from the window have that limit.
    form.RecordCommand();
    // StopAfter is the preference, already checked above. Limit is read while a recording runs, to
    // see that the preference reached it.
    EXPECT_EQ(form.Recording().Limit(), std::optional(std::chrono::milliseconds(45min)));
    form.StopCommand();
}

TEST_F(InputsTest, TypedTextInsteadOfAChoiceKeepsThePreviousInputAndItsStoredName) {
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")})}, {"Carte"});
    IniWriteString(settings.toStdString(), "Input", "Name", "Ligne (Carte)");
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    InPreferences(form, [&](Tprefs& prefs) {
        prefs.ComboBox1->lineEdit()->selectAll();
        // Types into the editable list a text that matches no item, without picking one. When the
        // dialog closes, neither the window's list nor the file may take it over.
        QTest::keyClicks(prefs.ComboBox1->lineEdit(), "mon micro a moi");
    });
    EXPECT_EQ(form.ComboRecLines->currentText(), "Ligne (Carte)");
    EXPECT_EQ(Setting("Input", "Name"), "Ligne (Carte)");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(InputsTest, TheFolderChoiceIsTakenAtOnceAndCancellingChangesNothing) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    const QString before = form.RecordingsFolder();
    const QString elsewhere = QString::fromStdString((home / "Ailleurs").string());
    fs::create_directories(elsewhere.toStdString());
    InPreferences(form, [&](Tprefs& prefs) {
        // An empty answer from the folder dialog stands for Cancel.
        dialogs.chosenFolder = ""; // cancelled
        QTest::mouseClick(prefs.ButtonPath, Qt::LeftButton);
        EXPECT_EQ(form.RecordingsFolder(), before);
        dialogs.chosenFolder = elsewhere;
        QTest::mouseClick(prefs.ButtonPath, Qt::LeftButton);
        // Checked while the dialog is still open: the folder counts from the moment it is chosen,
        // not from the close. A "/" is added at its end, also in the stored value.
        EXPECT_EQ(prefs.Edit1->text(), elsewhere + "/");
    });
    // This is the first question, the cancelled one, so the folder it names is the one from before
    // the change.
    EXPECT_EQ(dialogs.questions.at(0),
              "Choisissez le dossier dans lequel vos enregistrements audios vont être placés.: " +
                  before);
    EXPECT_EQ(form.RecordingsFolder(), elsewhere + "/");
    // The key is the name of the current user, so users who share a settings file have a folder
    // each.
    EXPECT_EQ(Setting("PlaylistPath", CurrentUserName().toStdString().c_str()),
              (elsewhere + "/").toStdString());
}

TEST_F(InputsTest, OpeningThePreferencesListsInputsAgainAndKeepsTheChoiceByItsText) {
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")})}, {"Carte"});
    IniWriteString(settings.toStdString(), "Input", "Name", "Ligne (Carte)");
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    // A USB microphone is plugged in while the program runs. The simulated machine is swapped
    // while nothing captures from it (monitoring's device is not even kept open).
    form.NULLOut1->Stop(false);
    form.DXAudioIn1->SetKeepDeviceOpen(false);
    auto cards = mixers.Devices;
    // Put in front on purpose: "Ligne (Carte)" moves from entry 1 to entry 2. Had the choice been
    // kept by index, it would now be "Micro (Carte)".
    cards.insert(cards.begin(), ScriptedCard("Micro USB", {Line("Micro")}));
    Machine(cards, {"Micro USB", "Carte"});
    form.DXAudioIn1->SetKeepDeviceOpen(true);
    QStringList shown;
    QString chosen;
    InPreferences(form, [&](Tprefs& prefs) {
        shown = Items(*prefs.ComboBox1);
        chosen = prefs.ComboBox1->currentText();
    });
    EXPECT_EQ(shown, QStringList({"Micro (Micro USB)", "Micro (Carte)", "Ligne (Carte)"}));
    EXPECT_EQ(chosen, "Ligne (Carte)");
    // Compared by name because the number changed too: "Carte" was device 1 and is now 2.
    EXPECT_EQ(form.DXAudioIn1->DeviceName(form.DXAudioIn1->DeviceNumber()), "Carte");
}

TEST_F(InputsTest, OpeningThePreferencesWhileRecordingEndsTheRecordingFirst) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.RecordCommand();
    PumpFor(400ms);
    // The recording is already over when the dialog is shown, not merely once it is closed.
    InPreferences(form, [&](Tprefs&) { EXPECT_EQ(form.RecordingSink(), nullptr); });
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(form.State(), rsPlaying) << "the new recording plays";
}

TEST_F(InputsTest, ARecordingTakesOverTheCaptureStreamOfMonitoringAndGivesItBack) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(PumpUntil([&] { return capture.StartCalls > 0; })) << "monitoring captures";
    PumpFor(300ms);
    // Taken once monitoring has been running for a while, so that its own opening and start are
    // included. Any later increase would come from the recording or from the return to monitoring.
    const int devices = capture.LatestDevice, starts = capture.StartCalls;
    QTest::mouseClick(form.SpiRecord, Qt::LeftButton, {}, form.SpiRecord->rect().center());
    ASSERT_EQ(form.State(), rsRecording);
    PumpFor(600ms);
    QTest::mouseClick(form.SpiStop, Qt::LeftButton, {}, form.SpiStop->rect().center());
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy) << "monitoring again";
    PumpFor(300ms);
    // Recording and monitoring again read the stream monitoring had open: nothing was opened,
    // nothing had to start.
    EXPECT_EQ(capture.LatestDevice, devices);
    EXPECT_EQ(capture.StartCalls, starts);
    EXPECT_EQ(capture.OpenDevices, 1);
    form.StopCommand();
}

TEST_F(InputsTest, TwoCardsWhoseNamesShareTheirFirst31CharactersAreShownWholeAndRecordTheirOwn) {
    const std::string analog = "Family 17h HD Audio Controller Analog Stereo",
                      hdmi = "Family 17h HD Audio Controller Digital Stereo (HDMI)";
    // "Family 17h HD Audio Controller " is 31 characters long with its last space, so both cut
    // names end just before "Analog" and "Digital". The ASSERT below guards this premise: with
    // different cuts the test would prove nothing.
    const std::string cut = CutToCharacters(analog, 31);
    ASSERT_EQ(cut, CutToCharacters(hdmi, 31));
    TScriptedDevice first = ScriptedCard(analog, {Line("Micro")}),
                    second = ScriptedCard(hdmi, {Line("Micro")});
    first.Identity = analog; // as its capture device knows it
    second.Identity = hdmi;
    Machine({first, second}, {analog, hdmi});
    const QString firstItem = QString::fromStdString("Micro (" + analog + ")"),
                  secondItem = QString::fromStdString("Micro (" + hdmi + ")");
    {
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The cut name would show the two alike: they are shown whole.
        EXPECT_EQ(Items(*form.ComboRecLines), QStringList({firstItem, secondItem}));
        // Each card has its own device. By the cut names alone both devices would match both
        // cards, and the last match, 2, would be given to both entries.
        EXPECT_EQ(form.RecInput(0).DeviceIndex, 1);
        EXPECT_EQ(form.RecInput(1).DeviceIndex, 2);
        EXPECT_EQ(form.DXAudioIn1->DeviceName(form.DXAudioIn1->DeviceNumber()), analog);
        InPreferencesByButton(form, [&](Tprefs& prefs) {
            prefs.ComboBox1->setCurrentIndex(prefs.ComboBox1->findText(secondItem));
        });
        EXPECT_EQ(form.DXAudioIn1->DeviceName(form.DXAudioIn1->DeviceNumber()), hdmi);
        EXPECT_TRUE(PumpUntil([&] { return machine->LastOpenedId() == machine->IdOf(hdmi); }))
            << "monitoring records the second card";
        EXPECT_EQ(Setting("Input", "Name"), secondItem.toStdString());
    }
    // Saved so, each finds its own input again; saved as the list showed it before (cut), the
    // text still finds an input, the last one that showed it, as it did.
    for (const auto& [saved, chosen] :
         {std::pair{firstItem.toStdString(), 0}, std::pair{secondItem.toStdString(), 1},
          std::pair{"Micro (" + cut + ")", 1}}) {
        IniWriteString(settings.toStdString(), "Input", "Name", saved);
        TForm1 form(&dialogs, settings);
        ASSERT_TRUE(form.StartUp());
        EXPECT_EQ(form.ComboRecLines->currentIndex(), chosen) << saved;
        // Entry 0 goes with device 1 and entry 1 with device 2, as number 0 is the default input.
        EXPECT_EQ(form.DXAudioIn1->DeviceNumber(), chosen + 1) << saved;
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(InputsTest, TheInputsPortAndVolumeAreWrittenOnlyWhenTheUserChangesThem) {
    Machine({ScriptedCard("Carte", {Line("Micro"), Line("Ligne")}, 45875)}, {"Carte"});
    IniWriteString(settings.toStdString(), "Input", "Name", "Ligne (Carte)");
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Both pointers lead into the scripted cards and stay valid because Machine is not called
    // again in this test.
    TScriptedControl* port = mixers.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_MUX);
    TScriptedControl* volume = mixers.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(port->Values, (std::vector<uint32_t>{0, 1})) << "the saved input is recorded";
    EXPECT_EQ(volume->Writes, 0u) << "start-up only shows the volume";
    EXPECT_EQ(form.SpiCursor1->Position(), 70);
    // Start-up may write the port, to select the saved input, so the later checks count from here
    // and not from zero.
    const uint32_t portWrites = port->Writes;
    ASSERT_TRUE(PumpUntil([&] { return machine->OpenDevices == 1; }));
    const int devices = machine->LatestDevice;

    // The preferences open and close: monitoring goes on, and nothing is written or opened.
    InPreferencesByButton(form, [&](Tprefs& prefs) {
        EXPECT_EQ(prefs.ComboBox1->currentText(), "Ligne (Carte)");
        // Sound must keep arriving while the dialog is open. The status alone would not show a
        // monitoring that is busy but delivers nothing.
        const int64_t delivered = form.AudioProcessor1->DeliveredBytes();
        EXPECT_EQ(form.NULLOut1->Status(), osBusy) << "monitoring goes on";
        EXPECT_TRUE(PumpUntil([&] { return form.AudioProcessor1->DeliveredBytes() > delivered; }))
            << "and the meter with it";
        EXPECT_EQ(port->Writes, portWrites);
        EXPECT_EQ(volume->Writes, 0u);
    });
    EXPECT_EQ(port->Writes, portWrites);
    EXPECT_EQ(volume->Writes, 0u);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy);
    EXPECT_EQ(machine->LatestDevice, devices);
    EXPECT_EQ(Setting("Input", "Name"), "Ligne (Carte)");

    // Another input chosen: its port, and still no volume.
    InPreferencesByButton(form, [&](Tprefs& prefs) { prefs.ComboBox1->setCurrentIndex(0); });
    EXPECT_EQ(port->Values, (std::vector<uint32_t>{1, 0}));
    // One write for one change, though the dialog was opened, changed and closed.
    EXPECT_EQ(port->Writes, portWrites + 1);
    EXPECT_EQ(volume->Writes, 0u);
    EXPECT_EQ(form.NULLOut1->Status(), osBusy);

    // The slider moved by the user writes the volume.
    TSpiCursor* slider = form.SpiCursor1;
    const QPoint knob(16, slider->KnobPos());
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(slider, knob + QPoint(0, 11));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(0, 11));
    // A drag may write several times on its way, so the exact number is left open.
    EXPECT_GE(volume->Writes, 1u);
    // The position is rounded to a whole percentage before it is scaled, and MulDiv rounds as
    // well: position 70 gives 45874.5 and so 45875, the value this test began with.
    EXPECT_EQ(volume->Values[0],
              uint32_t(MulDiv(65535, int32_t(std::lround(double(slider->Position()))), 100)));
}

// What the computer plays, recorded with the input: the preferences' check box.

namespace {

// Ticks or unticks a check box as a user does, with a click on its box.
void ClickCheckBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

} // namespace

TEST_F(InputsTest, TheBoxTickedRecordsWhatTheComputerPlaysWithTheInputButNeverWithAnOutputsSound) {
    Machine({ScriptedCard("Carte", {Line("Micro")}),
             ScriptedCard("Monitor of Haut-parleurs", {Line("Monitor of Haut-parleurs", false)})},
            {"Carte", "Monitor of Haut-parleurs"});
    machine->HasPlayback = true; // 440 Hz at -12 dB; the input plays 1000 Hz at -6 dB
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(PumpUntil([&] { return machine->OpenDevices == 1; }, 2s));
    EXPECT_EQ(machine->PlaybackOpens, 0) << "off unless asked for";

    InPreferencesByButton(form, [&](Tprefs& prefs) {
        QCheckBox* box = prefs.AddPlayback;
        EXPECT_EQ(box->text(), "Enregistrer aussi le son de l'ordinateur");
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        // Under the input list.
        const QRect list(prefs.ComboBox1->mapTo(&prefs, QPoint(0, 0)), prefs.ComboBox1->size());
        EXPECT_GE(box->geometry().top(), list.bottom());
        EXPECT_EQ(box->geometry().left(), list.left());
        ClickCheckBox(box);
        EXPECT_TRUE(box->isChecked());
    });
    EXPECT_EQ(Setting("Input", "AddPlayback"), "1");
    EXPECT_TRUE(form.AddPlayback());
    EXPECT_TRUE(PumpUntil([&] { return machine->OpenPlaybacks == 1; }, 2s))
        << "monitoring reopened the capture with what the computer plays";
    EXPECT_EQ(machine->OpenDevices, 1);

    form.RecordCommand();
    PumpFor(1500ms);
    form.StopCommand();
    ASSERT_EQ(Files().size(), 1u);
    const auto decoded = DecodeMp3(Files()[0].string());
    ASSERT_EQ(decoded.Error, "");
    const size_t skip = size_t(decoded.Rate / 5);
    // Each tone is expected at the level it was played. Had mixing halved the two, they would be
    // about 6 dB lower, near -12 and -18, well outside the tolerance of 1.5 dB.
    EXPECT_NEAR(ToneLevel(decoded.Samples, decoded.Channels, decoded.Rate, 1000, skip), -6, 1.5);
    EXPECT_NEAR(ToneLevel(decoded.Samples, decoded.Channels, decoded.Rate, 440, skip), -12, 1.5)
        << "what the computer plays is in the recording";

    // An output's sound chosen as the input: the box is off and cannot be ticked, the wish kept.
    InPreferencesByButton(form, [&](Tprefs& prefs) {
        QCheckBox* box = prefs.AddPlayback;
        EXPECT_TRUE(box->isChecked());
        // The box follows the list at once, before the dialog is closed. Going back to entry 0
        // further down brings the tick back, so the wish is kept apart from what the box shows.
        prefs.ComboBox1->setCurrentIndex(1);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        ClickCheckBox(box);
        EXPECT_FALSE(box->isChecked());
        prefs.ComboBox1->setCurrentIndex(0);
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->isChecked());
        prefs.ComboBox1->setCurrentIndex(1);
    });
    EXPECT_EQ(form.ComboRecLines->currentIndex(), 1);
    EXPECT_TRUE(PumpUntil([&] { return machine->OpenPlaybacks == 0; }, 2s))
        << "an output's sound is not mixed with what the computer plays";
    // The dialog was closed with the box unticked and disabled, yet the file still says 1: the
    // user's wish is stored, not the state of a disabled box.
    EXPECT_EQ(Setting("Input", "AddPlayback"), "1");

    // The input again, the box unticked: off, and stored so.
    InPreferencesByButton(form, [&](Tprefs& prefs) {
        // The input comes first: while the output is chosen the box is disabled and the click
        // would be lost.
        prefs.ComboBox1->setCurrentIndex(0);
        ClickCheckBox(prefs.AddPlayback);
        EXPECT_FALSE(prefs.AddPlayback->isChecked());
    });
    EXPECT_EQ(Setting("Input", "AddPlayback"), "0");
    EXPECT_FALSE(form.AddPlayback());
    // Gives an unwanted reopening the time to happen before it is ruled out.
    PumpFor(300ms);
    EXPECT_EQ(machine->OpenPlaybacks, 0);
    EXPECT_EQ(machine->LastOpenedId(), TSimulatedCaptureSystem::IdOf("Carte"));
    form.StopCommand();
}

TEST_F(InputsTest, AddPlaybackSavedIsTakenAtStartUpAndOnlyAChangeOfItReopensTheCapture) {
    Machine({ScriptedCard("Carte", {Line("Micro")})}, {"Carte"});
    machine->HasPlayback = true;
    // The row without a key comes last and has to remove it, since closing the preferences in the
    // rows before wrote one.
    for (const auto& [stored, mixed] :
         {std::pair{"1", true}, std::pair{"0", false}, std::pair{"", false}}) {
        SCOPED_TRACE(std::string("AddPlayback=") + stored);
        if (*stored) {
            IniWriteString(settings.toStdString(), "Input", "AddPlayback", stored);
        } else {
            // No key at all, as in the settings of a version before the box: the last row's
            // value, and the one the preferences wrote when they closed, go.
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray kept;
            // Splitting and joining again adds one newline too many, which chopped(1) takes off
            // below: "a\nb\n" splits into "a", "b" and "", is joined to "a\nb\n\n", and ends as
            // "a\nb\n" again.
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.startsWith("AddPlayback=")) kept += line + '\n';
            file.close();
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(kept.chopped(1));
            file.close();
            ASSERT_EQ(Setting("Input", "AddPlayback"), "(absent)");
        }
        {
            TForm1 form(&dialogs, settings);
            ASSERT_TRUE(form.StartUp());
            ASSERT_TRUE(PumpUntil([&] { return machine->OpenDevices == 1; }, 2s));
            EXPECT_EQ(form.AddPlayback(), mixed);
            EXPECT_EQ(machine->OpenPlaybacks, mixed ? 1 : 0);
            // Opened and closed untouched: the same capture stream goes on.
            const int devices = machine->LatestDevice, playbacks = machine->PlaybackOpens;
            InPreferences(form,
                          [&](Tprefs& prefs) { EXPECT_EQ(prefs.AddPlayback->isChecked(), mixed); });
            PumpFor(200ms);
            EXPECT_EQ(machine->LatestDevice, devices);
            EXPECT_EQ(machine->PlaybackOpens, playbacks);
            // The row that started without the key ends with "0", because closing the dialog
            // writes the setting even when nothing was touched.
            EXPECT_EQ(Setting("Input", "AddPlayback"), mixed ? "1" : "0");
            form.StopCommand();
        }
        // The form has been destroyed at the end of the block above, so events still waiting are
        // handled before the next row creates its own.
        PumpFor(100ms);
    }
}
