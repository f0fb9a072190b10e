// Input selection and recording volume: the sound cards' mixer lines turned into a list of
// recording inputs, each paired with the capture device of its card; the chosen input made the
// one its card records; the recording slider bound to the volume that governs it.
//
// On Linux a device is known by its sound-server identity: a line is paired with the capture
// device of that identity, and two like-named devices stay two devices. The user's sound
// settings change only when the user moves a control of ours: listing the inputs touches none,
// showing a volume writes nothing back.
#include "Unit1.h"

#include "Utf8Text.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Without an identity from the mixer, a capture device matches the mixer whose name is its own
// name cut as the mixer API's product names are, to 31 characters.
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
    // Each input's text as the list has always shown it (the line, then its card's name cut to
    // 31 characters), and with its card's whole name.
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::string> lines;
    std::vector<bool> lineIsCard;
    auto list = [&](uint32_t m, uint32_t d, int32_t j) {
        // The table holds 51 entries: inputs beyond them are not listed.
        if (count >= int(FRecInputs.size())) return;
        const std::string line = AudioMixer1->Lines(j)->Name();
        const std::string mixerName = AudioMixer1->MixerName();
        const std::string identity = AudioMixer1->MixerIdentity();
        const std::string whole =
            AudioMixer1->MixerDescription().empty() ? mixerName : AudioMixer1->MixerDescription();
        texts.emplace_back(line + " (" + mixerName + ")", line + " (" + whole + ")");
        lines.push_back(line);
        lineIsCard.push_back(line == whole);
        TRecordingInput& entry = FRecInputs[size_t(count)];
        entry = {int32_t(m), int32_t(d), j, -1};
        FListedInputs[size_t(count)] = {(identity.empty() ? whole : identity) + '\n' + line,
                                        QString::fromStdString(texts.back().first)};
        // By the device's identity; by its cut name only when the mixer does not know it, and
        // then every device is tried: when several match, the last one wins.
        for (int32_t k = 0; k < AudioIn.DeviceCount(); ++k)
            if (identity.empty() ? SameCard(AudioIn.DeviceName(k), mixerName)
                                 : AudioIn.DeviceIdentity(k) == identity) {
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
    // A line that stands for its whole card (a source without ports, what an output plays) is
    // shown by its name alone, not as "name (name)". Two inputs the cut name would show alike are
    // shown with their cards' whole names.
    std::map<std::string, int> uses;
    for (const auto& text : texts)
        ++uses[text.first];
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto& [cut, whole] = texts[i];
        const std::string shown = lineIsCard[i] ? lines[i] : uses[cut] > 1 ? whole : cut;
        ComboRecLines->addItem(QString::fromStdString(shown));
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
    // Entry 0 is chosen, and applied by whoever chooses: the start-up applies the saved input,
    // the preferences the one in use, without switching to entry 0's port on the way.
    ComboRecLines->setCurrentIndex(0);
    FInputsReady = true;
    return true;
}

int TForm1::InputNamed(const QString& text) const {
    int index = -1;
    for (int i = 0; i < ComboRecLines->count(); ++i)
        if (ComboRecLines->itemText(i) == text) index = i;
    if (index >= 0) return index;
    // Saved before two like-named inputs were told apart: the last that showed that text.
    for (int i = 0; i < ComboRecLines->count() && i < int(FListedInputs.size()); ++i)
        if (FListedInputs[size_t(i)].CutText == text) index = i;
    return index;
}

QString TForm1::StoredInputName(int index) const {
    if (index < 0 || index >= ComboRecLines->count()) return {};
    const QString& cut = FListedInputs[size_t(index)].CutText;
    for (int i = 0; i < ComboRecLines->count(); ++i)
        if (i != index && FListedInputs[size_t(i)].CutText == cut)
            return ComboRecLines->itemText(index);
    return cut;
}

// The item application: steps 1 to 4 select the input, steps 5 and 6 bind the slider to the
// volume that governs it and show that volume.
void TForm1::ApplyInput(bool volume) {
    const TRecordingInput& e = FRecInputs[size_t(ComboRecLines->currentIndex())];
    if (!volume) {
        PointAtInput();
        AudioMixer1->Destination()->SelectSource(e.SourceIndex);
        FInputInUse = FListedInputs[size_t(ComboRecLines->currentIndex())].Key;
        return;
    }
    const int32_t level = VolumeLine()->Volume();
    // Shown, not written back: a volume above 100 % shows at the top and stays as it is.
    FVolumeSliderSet = std::clamp(level, 0, 100);
    SpiCursor1->SetPosition(level);
}

// The capture device, mixer and destination of the chosen input, and which line's volume governs
// it, without touching any of them.
void TForm1::PointAtInput() {
    const TRecordingInput& e = FRecInputs[size_t(ComboRecLines->currentIndex())];
    DXAudioIn1->SetDeviceNumber(e.DeviceIndex);
    AudioMixer1->SetMixerID(uint32_t(e.MixerIndex));
    AudioMixer1->SetDestinationID(uint32_t(e.DestinationIndex));
    TSystemMixerLine* destination = AudioMixer1->Destination();
    FUseDestinationVolume = destination->Has(mcVolume) || destination->Has(mcMute);
}

TSystemMixerLine* TForm1::VolumeLine() const {
    return FUseDestinationVolume
               ? AudioMixer1->Destination()
               : AudioMixer1->Lines(FRecInputs[size_t(ComboRecLines->currentIndex())].SourceIndex);
}

void TForm1::ComboRecLinesChange() {
    // No input chosen (typed text in the preferences): the one chosen before stays.
    if (!FInputsReady || ComboRecLines->currentIndex() < 0) return;
    ApplyInput(false);
    ApplyInput(true);
    ReopenInput();
}

void TForm1::ReopenInput() {
    // Monitoring reopens the capture source on the new device; idle (while recording), it is
    // left alone.
    if (NULLOut1->Status() != osIdle) {
        NULLOut1->Stop(false);
        DXAudioIn1->DiscardCaptured(); // the same input chosen again: its live sound
        RunSink(*NULLOut1);
    }
}

bool TForm1::MixesPlayback() const {
    return DXAudioIn1->MixesPlayback();
}

std::vector<bool> TForm1::PlaybackInputs() const {
    std::vector<bool> playback;
    for (int i = 0; i < ComboRecLines->count() && i < int(FRecInputs.size()); ++i)
        playback.push_back(DXAudioIn1->DeviceIsPlayback(FRecInputs[size_t(i)].DeviceIndex));
    return playback;
}

// The preferences list the inputs again at each opening (a microphone plugged in since shows up).
// Monitoring goes on meanwhile and no device is touched: the input in use stays chosen, by its
// identity, and the window points at it again in the new list; entry 0 when it is gone.
void TForm1::RelistInputs() {
    const std::string inUse = FInputInUse;
    DXAudioIn1->RefreshDevices();
    AudioMixer1->Refresh(false); // the devices may be others now, even at the same number
    if (!ListRecordingInputs(*DXAudioIn1)) return;
    for (int i = 0; i < ComboRecLines->count() && i < int(FListedInputs.size()); ++i)
        if (FListedInputs[size_t(i)].Key == inUse) ComboRecLines->setCurrentIndex(i);
    PointAtInput();
}

bool TForm1::InputInUse(int index) const {
    return index >= 0 && index < int(FListedInputs.size()) &&
           FListedInputs[size_t(index)].Key == FInputInUse;
}

void TForm1::TrackBar1Change() {
    if (!AudioMixer1 || !FInputsReady || ComboRecLines->currentIndex() < 0) return;
    // Rounded to the nearest, ties to even.
    const auto v = int32_t(std::nearbyint(double(SpiCursor1->Position())));
    // The slider also tells of a position it shows again (a volume just read, a new size): only
    // a position the user moved it to is written.
    if (v == int32_t(std::nearbyint(double(FVolumeSliderSet)))) return;
    TSystemMixerLine* line = VolumeLine();
    line->SetVolume(v);
    if (line->LastError() != MMSYSERR_NODRIVER) {
        FVolumeSliderSet = SpiCursor1->Position();
        return;
    }
    // Not written, the sound server being gone or restarting: the slider stays at the volume
    // the input still has.
    SpiCursor1->SetPosition(FVolumeSliderSet);
}
