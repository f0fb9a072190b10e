#pragma once

#include <QComboBox>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TDXAudioIn;
class TSystemMixer;
class TSystemMixerLine;

// The recording inputs: the sound cards' mixer lines turned into a list (the window's hidden
// ComboRecLines, which this part fills and reads), each paired with the capture device of its
// card; the chosen input made the one its card records; the recording slider bound to the volume
// that governs it. A device is known by its sound-server identity, and the user's sound settings
// change only when the user moves the slider.
class TInputs {
public:
    // `warn` shows a message that waits for its answer.
    TInputs(TSystemMixer& mixer, TDXAudioIn& capture, QComboBox& list,
            std::function<void(const QString&)> warn)
        : FMixer(mixer), FCapture(capture), FList(list), FWarn(std::move(warn)) {}

    // Lists the inputs of the mixers that `AudioIn`'s devices pair with; false, the user told,
    // when there are none.
    bool ListRecordingInputs(TDXAudioIn& AudioIn);
    bool Ready() const { return FInputsReady; }
    // Lists them again (the preferences open): the input in use stays chosen, by its identity.
    void RelistInputs();

    // The entry a text saved in the settings names (the last that shows it, or else the last that
    // showed it when the list cut every card's name), -1 when none.
    int InputNamed(const QString& text) const;
    // The text the settings keep for listed input `index`: the one they have always kept, unless
    // another input has the same (then the text the list shows, which tells them apart).
    QString StoredInputName(int index) const;
    // Whether entry `index` is the input applied last.
    bool InputInUse(int index) const;

    // The list's chosen entry becomes the input recorded; the volume its slider shows then (none
    // when no input is chosen).
    std::optional<int32_t> ChangeInput();
    // The slider was moved to `position`: the input's volume is set. When it could not be (the
    // sound server is gone), the position the slider goes back to.
    std::optional<long double> SliderMoved(long double position);
    bool UseDestinationVolume() const { return FUseDestinationVolume; }

    // Whether the capture mixes what the computer plays in: asked for, and the input in use does
    // not itself record what an output plays.
    bool MixesPlayback() const;
    // Which listed inputs record what an output plays.
    std::vector<bool> PlaybackInputs() const;

    // Mixer, destination, source line and capture device of an input of the list.
    struct TRecordingInput {
        int32_t MixerIndex, DestinationIndex, SourceIndex, DeviceIndex;
    };
    const TRecordingInput& RecInput(int index) const { return FRecInputs.at(size_t(index)); }

private:
    // Steps 1 to 4 select the input; with `volume`, 5 and 6 bind the slider to the volume that
    // governs it and tell what it shows.
    std::optional<int32_t> ApplyInput(bool volume);
    void PointAtInput();
    TSystemMixerLine* VolumeLine() const;

    TSystemMixer& FMixer;
    TDXAudioIn& FCapture;
    QComboBox& FList;
    std::function<void(const QString&)> FWarn;
    std::array<TRecordingInput, 51> FRecInputs{};
    bool FInputsReady = false;
    bool FUseDestinationVolume = false;
    // Of each listed input, beyond the table above: what it is known by from one listing to the
    // next (its device's identity and its line), and its text as the list showed it before two
    // like-named devices were told apart, by which a setting saved then still finds it.
    struct TListedInput {
        std::string Key;
        QString CutText;
    };
    std::array<TListedInput, 51> FListedInputs{};
    std::string FInputInUse;          // the key of the input applied last
    long double FVolumeSliderSet = 0; // the volume the recording slider shows, as last read or set
};
