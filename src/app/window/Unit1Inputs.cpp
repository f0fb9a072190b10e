// Input selection and recording volume: the sound cards' mixer lines turned into a list of
// recording inputs, each paired with the capture device of its card; the chosen input made the
// one its card records; the recording slider bound to the volume that governs it.
#include "Unit1.h"

#include "Utf8Text.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>

namespace {

// The mixer API's product names hold at most 31 characters: a capture device matches the mixer
// whose name is its own name so cut.
bool SameCard(const std::string& deviceName, const std::string& mixerName) {
    return CutToCharacters(deviceName, 31) == mixerName;
}

} // namespace

bool TForm1::ListRecordingInputs(TDXAudioIn& AudioIn) {
    FInputsReady = false;
    if (AudioMixer1->MixerCount() == 0) {
        FDialogs->Warn(
            this, QStringLiteral("Aucun périphérique audio n'est compatible avec le programme"));
        return false;
    }
    ComboRecLines->clear();
    ComboRecLines->setEnabled(true);
    int count = 0;
    bool found = false;
    auto list = [&](uint32_t m, uint32_t d, int32_t j) {
        // The table holds 51 entries: inputs beyond them are not listed.
        if (count >= int(FRecInputs.size())) return;
        const std::string mixerName = AudioMixer1->MixerName();
        ComboRecLines->addItem(
            QString::fromStdString(AudioMixer1->Lines(j)->Name() + " (" + mixerName + ")"));
        TRecordingInput& entry = FRecInputs[size_t(count)];
        entry = {int32_t(m), int32_t(d), j, -1};
        // Every device is tried: when several match, the last one wins.
        for (int32_t k = 0; k < AudioIn.DeviceCount(); ++k)
            if (SameCard(AudioIn.DeviceName(k), mixerName)) {
                entry.DeviceIndex = k;
                found = true;
            }
        ++count;
    };
    // Inputs whose own target is the wave input, on all cards, then the other inputs of the
    // recording destinations.
    for (const bool waveIn : {true, false}) {
        for (uint32_t m = 0; m < AudioMixer1->MixerCount(); ++m) {
            AudioMixer1->SetMixerID(m);
            if (AudioMixer1->DestinationCount() == 0) continue;
            for (uint32_t d = 0; d < AudioMixer1->DestinationCount(); ++d) {
                AudioMixer1->SetDestinationID(d);
                if (AudioMixer1->Destination()->TargetType() != mtWaveIn ||
                    AudioMixer1->LineCount() == 0)
                    continue;
                for (int32_t j = 0; j < AudioMixer1->LineCount(); ++j)
                    if ((AudioMixer1->Lines(j)->TargetType() == mtWaveIn) == waveIn) list(m, d, j);
            }
        }
    }
    if (count == 0 || !found) {
        FDialogs->Warn(this, QStringLiteral("Aucun périphérique d'enregistrement audio n'a été "
                                            "détecté.") +
                                 LfCr +
                                 QStringLiteral("Merci de connecter un micro (webcam ...etc..), "
                                                "puis de relancer le programme"));
        ComboRecLines->setCurrentIndex(-1);
        ComboRecLines->setPlaceholderText(QStringLiteral(" Aucun périphérique..."));
        ComboRecLines->setEnabled(false);
        return false;
    }
    ComboRecLines->setCurrentIndex(0);
    ApplyInput(false);
    FInputsReady = true;
    ApplyInput(true);
    return true;
}

// The item application: steps 1 to 4 select the input, steps 5 and 6 bind the slider to the
// volume that governs it (the slider's change writes the value straight back).
void TForm1::ApplyInput(bool volume) {
    const TRecordingInput& e = FRecInputs[size_t(ComboRecLines->currentIndex())];
    if (!volume) {
        DXAudioIn1->SetDeviceNumber(e.DeviceIndex);
        AudioMixer1->SetMixerID(uint32_t(e.MixerIndex));
        AudioMixer1->SetDestinationID(uint32_t(e.DestinationIndex));
        AudioMixer1->Destination()->SelectSource(e.SourceIndex);
        return;
    }
    TSystemMixerLine* destination = AudioMixer1->Destination();
    FUseDestinationVolume = destination->Has(mcVolume) || destination->Has(mcMute);
    TSystemMixerLine* line =
        FUseDestinationVolume ? destination : AudioMixer1->Lines(e.SourceIndex);
    const int32_t level = line->Volume();
    FVolumeSliderSet = std::max(level, 0);
    SpiCursor1->SetPosition(level);
}

void TForm1::ComboRecLinesChange() {
    // No input chosen (typed text in the preferences): the one chosen before stays.
    if (!FInputsReady || ComboRecLines->currentIndex() < 0) return;
    ApplyInput(false);
    ApplyInput(true);
    // Monitoring reopens the capture source on the new device; idle (while recording), it is
    // left alone.
    if (NULLOut1->Status() != osIdle) {
        NULLOut1->Stop(false);
        DXAudioIn1->DiscardCaptured(); // the same input chosen again: its live sound
        RunSink(*NULLOut1);
    }
}

void TForm1::TrackBar1Change() {
    if (!AudioMixer1 || !FInputsReady || ComboRecLines->currentIndex() < 0) return;
    if (FRestoringVolumeSlider) return;
    // Rounded to the nearest, ties to even.
    const auto v = int32_t(std::nearbyint(double(SpiCursor1->Position())));
    TSystemMixerLine* line =
        FUseDestinationVolume
            ? AudioMixer1->Destination()
            : AudioMixer1->Lines(FRecInputs[size_t(ComboRecLines->currentIndex())].SourceIndex);
    line->SetVolume(v);
    if (line->LastError() != MMSYSERR_NODRIVER) {
        FVolumeSliderSet = SpiCursor1->Position();
        return;
    }
    // Not written, the sound server being gone or restarting: the slider stays at the volume
    // the input still has.
    FRestoringVolumeSlider = true;
    SpiCursor1->SetPosition(FVolumeSliderSet);
    FRestoringVolumeSlider = false;
}
