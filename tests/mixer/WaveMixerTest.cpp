// The mixer component over scripted mixers: devices, destinations and lines, volumes on 0..100,
// the selector, the result codes it keeps, and the change notices.
#include "WaveMixer.h"
#include "ScriptedMixer.h"

#include <gtest/gtest.h>

namespace {

// A card with two destinations: recording (a volume of 0..65535, a selector) and playback.
TScriptedDevice TwoDestinationCard() {
    TScriptedDevice card = ScriptedCard("SB Live", {ScriptedLine("Micro"), ScriptedLine("Ligne")});
    TScriptedDestination playback;
    playback.Line = ScriptedLine("Haut-parleurs", MIXERLINE_TARGETTYPE_WAVEOUT);
    playback.Line.LineId = 0xFFFE0000;
    playback.Sources.push_back(ScriptedLine("CD", MIXERLINE_TARGETTYPE_UNDEFINED));
    playback.Sources[0].LineId = 100;
    // The card keeps its own copy, so playback has to be complete by this point. It goes in behind
    // the recording destination that ScriptedCard made, which makes recording destination 0 and
    // playback destination 1.
    card.Destinations.push_back(playback);
    return card;
}

} // namespace

TEST(WaveMixerTest, WithoutAnyDeviceNothingOpensAndEveryReadFails) {
    // The scripted system is declared before the mixer in each test, so it is in place when the
    // mixer is built and, as locals are destroyed in reverse order, outlives it.
    TScriptedMixerSystem none;
    TSystemMixer mixer;
    EXPECT_EQ(mixer.MixerCount(), 0);
    EXPECT_EQ(mixer.Handle(), 0u);
    EXPECT_EQ(mixer.DestinationCount(), 0);
    EXPECT_EQ(mixer.LineCount(), 0);
    // Destination() gives an object to ask even without a device. Its volume is then -1, which
    // lies outside 0..100 and so cannot be mistaken for a real level.
    EXPECT_EQ(mixer.Destination()->Volume(), -1);
    EXPECT_NE(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    EXPECT_THROW(mixer.Lines(0), std::out_of_range);
}

TEST(WaveMixerTest, DevicesDestinationsAndLinesFollowTheirIdentifiers) {
    TScriptedMixerSystem system(
        {TwoDestinationCard(), ScriptedCard("USB Micro", {ScriptedLine("Micro")})});
    TSystemMixer mixer;
    EXPECT_EQ(mixer.MixerCount(), 2);
    EXPECT_EQ(mixer.MixerName(), "SB Live");
    EXPECT_EQ(mixer.DestinationCount(), 2);
    ASSERT_EQ(mixer.LineCount(), 2);
    EXPECT_EQ(mixer.Lines(1)->Name(), "Ligne");
    EXPECT_EQ(mixer.Lines(1)->SourceIndex(), 1);
    EXPECT_EQ(mixer.Destination()->TargetType(), mtWaveIn);
    // An identifier out of range: nothing changes.
    TSystemMixerLine* destination = mixer.Destination();
    // The two devices have identifiers 0 and 1, so 2 is the first one out of range.
    mixer.SetMixerID(2);
    EXPECT_EQ(mixer.MixerID(), 0u);
    EXPECT_EQ(mixer.MixerName(), "SB Live");
    // Destination 7 of two: destination 0, and its lines.
    mixer.SetDestinationID(7);
    EXPECT_EQ(mixer.DestinationID(), 0u);
    EXPECT_EQ(mixer.LineCount(), 2);
    mixer.SetDestinationID(1);
    EXPECT_EQ(mixer.DestinationName(), "Haut-parleurs");
    EXPECT_EQ(mixer.Destination(), destination) << "the destination stays the same object";
    // Playback has the single source CD, so the count falls from 2 to 1. The assertion stops the
    // test before Lines(0) could throw on an empty list.
    ASSERT_EQ(mixer.LineCount(), 1);
    EXPECT_EQ(mixer.Lines(0)->TargetType(), mtUndefined);
    // By name, without case; an unknown name changes nothing.
    mixer.SetMixerName("usb MICRO");
    EXPECT_EQ(mixer.MixerID(), 1u);
    // Destination 1 was selected on the first card just before, so a 0 here shows that changing
    // the device reset it.
    EXPECT_EQ(mixer.DestinationID(), 0u) << "a device's destinations start again from 0";
    mixer.SetMixerName("nulle part");
    EXPECT_EQ(mixer.MixerID(), 1u);
    std::vector<std::string> names;
    // The failure is set on device 0 while device 1 is the open one. The failing device still
    // counts and keeps an empty entry, so a position in the list remains the device's identifier.
    system.Devices[0].CapsError = MMSYSERR_ERROR;
    EXPECT_EQ(mixer.GetMixerNames(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"", "USB Micro"})) << "no stale name for a failure";
}

TEST(WaveMixerTest, VolumesMapZeroToOneHundredOntoTheControlsRangeWithMulDivRounding) {
    TScriptedMixerSystem system({ScriptedCard("Carte", {ScriptedLine("Micro")}, 32768)});
    TSystemMixer mixer;
    TSystemMixerLine* destination = mixer.Destination();
    TScriptedControl* volume = system.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(destination->Volume(), 50); // raw 32768 of 65535
    struct Case {
        int32_t set;
        uint32_t raw;
    };
    // Settings are first limited to 0..100, then scaled: 50 gives 50 * 65535 / 100 = 32767.5,
    // written as 32768, while 150 is written as 100 would be and -3 as 0.
    for (const Case& c : {Case{50, 32768}, Case{150, 65535}, Case{-3, 0}, Case{100, 65535}}) {
        destination->SetVolume(c.set);
        EXPECT_EQ(volume->Values.at(0), c.raw) << c.set;
        EXPECT_EQ(destination->LastError(), MMSYSERR_NOERROR);
    }
    // The range changes in the scripted control without the mixer being told, hence the Refresh
    // before the next reading.
    volume->Maximum = 0;
    mixer.Refresh(false);
    EXPECT_EQ(mixer.Destination()->Volume(), -1) << "a maximum of 0";
    EXPECT_EQ(MulDiv(65535, 50, 100), 32768); // 32767.5, halves away from zero
    // -3 * 1 / 2 is -1.5, which goes away from zero to -2; plain integer division would give -1. A
    // divisor of 0 yields -1 instead of a fault.
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(WaveMixerTest, ALineWithoutVolumeReadsMinusOneAndIsNeverWritten) {
    TScriptedMixerSystem system({ScriptedCard("Carte", {ScriptedLine("Micro")})});
    TSystemMixer mixer;
    TSystemMixerLine* line = mixer.Lines(0);
    EXPECT_FALSE(line->Has(mcVolume));
    EXPECT_EQ(line->Volume(), -1);
    EXPECT_EQ(line->LastError(), MIXERR_INVALCONTROL);
    // SetVolume returns no result here, so LastError is where a caller learns that nothing was
    // set.
    line->SetVolume(30);
    EXPECT_EQ(line->LastError(), MIXERR_INVALCONTROL);
    // A line whose query fails has no controls at all, and says why.
    system.Devices[0].Destinations[0].Sources[0].InfoError = MIXERR_INVALLINE;
    // The error was planted after the mixer had opened, so the lines must be queried again to meet
    // it. The line is then fetched anew instead of through the earlier pointer.
    mixer.Refresh(true);
    EXPECT_EQ(mixer.Lines(0)->LastError(), MIXERR_INVALLINE);
    EXPECT_EQ(mixer.Lines(0)->AvailableControls(), 0);
}

TEST(WaveMixerTest, SelectingASourceTurnsOnExactlyItsItemAndTheMixerControlWins) {
    TScriptedDevice card =
        ScriptedCard("Carte", {ScriptedLine("Micro"), ScriptedLine("Ligne"), ScriptedLine("CD")});
    // Both kinds of selector: a mixer (several items may be on) and a multiplexer.
    TScriptedControl mix{MIXERCONTROL_CONTROLTYPE_MIXER, 4, 1, {"Micro", "Ligne", "CD"}, {1, 1, 0}};
    // Appended last, so back() finds this control below. It starts with Micro and Ligne both on:
    // selecting Ligne must also switch Micro off, giving 0, 1, 0.
    card.Destinations[0].Line.Controls.push_back(mix);
    // The system works on a copy of card, so later changes and checks go through system.Devices.
    TScriptedMixerSystem system({card});
    TSystemMixer mixer;
    mixer.Destination()->SelectSource(1);
    EXPECT_EQ(mixer.Destination()->LastError(), MMSYSERR_NOERROR);
    EXPECT_EQ(system.Devices[0].Destinations[0].Line.Controls.back().Values,
              (std::vector<uint32_t>{0, 1, 0}));
    // With both selectors present, only the mixer control is written; the multiplexer stays
    // untouched.
    EXPECT_EQ(system.DestinationControl(0, MIXERCONTROL_CONTROLTYPE_MUX)->Writes, 0u);
    // A source whose name no item carries: nothing written, code 11.
    system.Devices[0].Destinations[0].Line.Controls.back().Items[2] = "Autre";
    mixer.Destination()->SelectSource(2);
    EXPECT_EQ(mixer.Destination()->LastError(), MMSYSERR_INVALPARAM);
    // The one write counted is that of the first selection; the failed one added none.
    EXPECT_EQ(system.Devices[0].Destinations[0].Line.Controls.back().Writes, 1u);
}

TEST(WaveMixerTest, NoticesOfTheOpenMixerRaiseTheEventsAndOthersNothing) {
    TScriptedMixerSystem system(
        {ScriptedCard("Carte", {ScriptedLine("Micro"), ScriptedLine("Ligne")}),
         ScriptedCard("Autre", {ScriptedLine("Micro")})});
    TSystemMixer mixer;
    std::vector<std::string> seen;
    mixer.OnLineChange = [&](TSystemMixer* sender, TSystemMixerLine* line) {
        EXPECT_EQ(sender, &mixer);
        seen.push_back("line " + line->Name());
    };
    mixer.OnControlChange = [&](TSystemMixer*, TSystemMixerLine* line, TMixerControlType type) {
        seen.push_back("control " + line->Name() + " " + std::to_string(type));
    };
    system.Notify(0, MM_MIXM_CONTROL_CHANGE, 1);                  // the destination's volume
    system.Notify(0, MM_MIXM_CONTROL_CHANGE, 3);                  // its selector
    system.Notify(0, MM_MIXM_LINE_CHANGE, 1);                     // source line 1
    system.Notify(0, MM_MIXM_CONTROL_CHANGE, 99);                 // unknown control: nothing
    system.Notify(1, MM_MIXM_CONTROL_CHANGE, 1);                  // another mixer: nothing
    mixer.WndProc(MM_MIXM_CONTROL_CHANGE, mixer.Handle() + 1, 1); // another handle: nothing
    // Six notices leave three entries, in order of arrival. The number after a control's line name
    // is its type: 0 for the volume, 2 for the selector.
    EXPECT_EQ(seen, (std::vector<std::string>{"control Enregistrement 0",
                                              "control Enregistrement 2", "line Ligne"}));
    // Reopening (another device) closes the first: its notices no longer arrive.
    mixer.SetMixerID(1);
    // A count of 2 would mean that the first device's handle had stayed open beside the new one.
    EXPECT_EQ(system.OpenCount(), 1u);
}
