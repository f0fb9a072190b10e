// Input selection and recording volume: the sound cards' mixer lines turned into a list of
// recording inputs, each paired with the capture device of its card; the chosen input made the
// one its card records; the recording slider bound to the volume that governs it.
//
// On Linux a device is known by its sound-server identity: a line is paired with the capture
// device of that identity, and two like-named devices stay two devices. The user's sound
// settings change only when the user moves a control of ours: listing the inputs touches none,
// showing a volume writes nothing back.
#include "Inputs.h"

#include "DXAudioIn.h"
#include "Dialogs.h"
#include "WaveMixer.h"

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

bool TInputs::ListRecordingInputs(TDXAudioIn& AudioIn) {
    FInputsReady = false;
    if (FMixer.MixerCount() == 0) {
        FWarn(QStringLiteral("Aucun périphérique audio n'est compatible avec le programme"));
        return false;
    }
    FList.clear();
    FList.setEnabled(true);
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
        const std::string line = FMixer.Lines(j)->Name();
        const std::string mixerName = FMixer.MixerName();
        const std::string identity = FMixer.MixerIdentity();
        const std::string whole =
            FMixer.MixerDescription().empty() ? mixerName : FMixer.MixerDescription();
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
        for (uint32_t m = 0; m < FMixer.MixerCount(); ++m) {
            FMixer.SetMixerID(m);
            if (FMixer.DestinationCount() == 0) continue;
            for (uint32_t d = 0; d < FMixer.DestinationCount(); ++d) {
                FMixer.SetDestinationID(d);
                if (FMixer.Destination()->TargetType() != mtWaveIn || FMixer.LineCount() == 0)
                    continue;
                for (int32_t j = 0; j < FMixer.LineCount(); ++j)
                    if ((FMixer.Lines(j)->TargetType() == mtWaveIn) == waveIn) list(m, d, j);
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
        FList.addItem(QString::fromStdString(shown));
    }
    if (count == 0 || !found) {
        FWarn(QStringLiteral("Aucun périphérique d'enregistrement audio n'a été détecté.") + LfCr +
              QStringLiteral("Merci de connecter un micro (webcam ...etc..), puis de relancer le "
                             "programme"));
        FList.setCurrentIndex(-1);
        FList.setPlaceholderText(QStringLiteral(" Aucun périphérique..."));
        FList.setEnabled(false);
        return false;
    }
    // Entry 0 is chosen, and applied by whoever chooses: the start-up applies the saved input,
    // the preferences the one in use, without switching to entry 0's port on the way.
    FList.setCurrentIndex(0);
    FInputsReady = true;
    return true;
}

int TInputs::InputNamed(const QString& text) const {
    int index = -1;
    for (int i = 0; i < FList.count(); ++i)
        if (FList.itemText(i) == text) index = i;
    if (index >= 0) return index;
    // Saved before two like-named inputs were told apart: the last that showed that text.
    for (int i = 0; i < FList.count() && i < int(FListedInputs.size()); ++i)
        if (FListedInputs[size_t(i)].CutText == text) index = i;
    return index;
}

QString TInputs::StoredInputName(int index) const {
    if (index < 0 || index >= FList.count()) return {};
    const QString& cut = FListedInputs[size_t(index)].CutText;
    for (int i = 0; i < FList.count(); ++i)
        if (i != index && FListedInputs[size_t(i)].CutText == cut) return FList.itemText(index);
    return cut;
}

// The item application: steps 1 to 4 select the input, steps 5 and 6 bind the slider to the
// volume that governs it and show that volume.
std::optional<int32_t> TInputs::ApplyInput(bool volume) {
    const TRecordingInput& e = FRecInputs[size_t(FList.currentIndex())];
    if (!volume) {
        PointAtInput();
        FMixer.Destination()->SelectSource(e.SourceIndex);
        FInputInUse = FListedInputs[size_t(FList.currentIndex())].Key;
        return std::nullopt;
    }
    const int32_t level = VolumeLine()->Volume();
    // Shown, not written back: a volume above 100 % shows at the top and stays as it is.
    FVolumeSliderSet = std::clamp(level, 0, 100);
    return level;
}

// The capture device, mixer and destination of the chosen input, and which line's volume governs
// it, without touching any of them.
void TInputs::PointAtInput() {
    const TRecordingInput& e = FRecInputs[size_t(FList.currentIndex())];
    FCapture.SetDeviceNumber(e.DeviceIndex);
    FMixer.SetMixerID(uint32_t(e.MixerIndex));
    FMixer.SetDestinationID(uint32_t(e.DestinationIndex));
    TSystemMixerLine* destination = FMixer.Destination();
    FUseDestinationVolume = destination->Has(mcVolume) || destination->Has(mcMute);
}

TSystemMixerLine* TInputs::VolumeLine() const {
    return FUseDestinationVolume
               ? FMixer.Destination()
               : FMixer.Lines(FRecInputs[size_t(FList.currentIndex())].SourceIndex);
}

std::optional<int32_t> TInputs::ChangeInput() {
    // No input chosen (typed text in the preferences): the one chosen before stays.
    if (!FInputsReady || FList.currentIndex() < 0) return std::nullopt;
    ApplyInput(false);
    return ApplyInput(true);
}

bool TInputs::MixesPlayback() const {
    return FCapture.MixesPlayback();
}

std::vector<bool> TInputs::PlaybackInputs() const {
    std::vector<bool> playback;
    for (int i = 0; i < FList.count() && i < int(FRecInputs.size()); ++i)
        playback.push_back(FCapture.DeviceIsPlayback(FRecInputs[size_t(i)].DeviceIndex));
    return playback;
}

// The preferences list the inputs again at each opening (a microphone plugged in since shows up).
// Monitoring goes on meanwhile and no device is touched: the input in use stays chosen, by its
// identity, and the window points at it again in the new list; entry 0 when it is gone.
void TInputs::RelistInputs() {
    const std::string inUse = FInputInUse;
    FCapture.RefreshDevices();
    FMixer.Refresh(false); // the devices may be others now, even at the same number
    if (!ListRecordingInputs(FCapture)) return;
    for (int i = 0; i < FList.count() && i < int(FListedInputs.size()); ++i)
        if (FListedInputs[size_t(i)].Key == inUse) FList.setCurrentIndex(i);
    PointAtInput();
}

bool TInputs::InputInUse(int index) const {
    return index >= 0 && index < int(FListedInputs.size()) &&
           FListedInputs[size_t(index)].Key == FInputInUse;
}

std::optional<long double> TInputs::SliderMoved(long double position) {
    if (!FInputsReady || FList.currentIndex() < 0) return std::nullopt;
    // Rounded to the nearest, ties to even.
    const auto v = int32_t(std::nearbyint(double(position)));
    // The slider also tells of a position it shows again (a volume just read, a new size): only
    // a position the user moved it to is written.
    if (v == int32_t(std::nearbyint(double(FVolumeSliderSet)))) return std::nullopt;
    TSystemMixerLine* line = VolumeLine();
    line->SetVolume(v);
    if (line->LastError() != MMSYSERR_NODRIVER) {
        FVolumeSliderSet = position;
        return std::nullopt;
    }
    // Not written, the sound server being gone or restarting: the slider stays at the volume
    // the input still has.
    return FVolumeSliderSet;
}
