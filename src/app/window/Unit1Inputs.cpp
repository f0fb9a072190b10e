// The inputs as the window handles them: the Parts' handlers, delegated to the inputs part, and
// the recording slider that shows the chosen input's volume.
#include "Unit1.h"

#include <QComboBox>

bool TForm1::ListRecordingInputs(TDXAudioIn& AudioIn) {
    return FInputs->ListRecordingInputs(AudioIn);
}

void TForm1::ComboRecLinesChange() {
    if (!FInputs->Ready() || ComboRecLines->currentIndex() < 0) return;
    ShowInputVolume(FInputs->ChangeInput());
    ReopenInput();
}

void TForm1::ReopenInput() {
    // Monitoring reopens the capture source on the new device; idle (while recording), it is
    // left alone.
    if (FMonitoring->Listening()) {
        FMonitoring->Stop();
        DXAudioIn1->DiscardCaptured(); // the same input chosen again: its live sound
        FMonitoring->Run();
    }
}

void TForm1::TrackBar1Change() {
    if (const std::optional<long double> back = FInputs->SliderMoved(SpiCursor1->Position()))
        SpiCursor1->SetPosition(*back);
}

void TForm1::ShowInputVolume(std::optional<int32_t> level) {
    if (level) SpiCursor1->SetPosition(*level);
}
