// The time left on the disk: the status bar's second panel, its warning, and the clean end of a
// recording before the disk is full.
#include "Unit1.h"

#include <QLabel>

void TForm1::UpdateFreeSpace() {
    FFreeSpace.Read(
        FreeSpaceProbe, FRecordingsFolder,
        [this](std::optional<uint64_t> bytes, bool latest) { FreeSpaceAnswered(bytes, latest); });
}

void TForm1::FreeSpaceAnswered(std::optional<uint64_t> bytes, bool latest) {
    const bool recording = FSession->UnderWay();
    std::optional<int64_t> secondsLeft;
    if (bytes) secondsLeft = RecordingSecondsLeft(*bytes, BitRateKbps(MP3Out1->BitRate()));
    FFreeSpace.SetSecondsLeft(secondsLeft);
    const QString text = FreeSpaceText(secondsLeft, recording);
    if (StatusPanel1->text() != text) StatusPanel1->setText(text);
    const QString style =
        FreeSpaceIsLow(secondsLeft, recording) ? QStringLiteral("color: #C00000;") : QString();
    if (StatusPanel1->styleSheet() != style) StatusPanel1->setStyleSheet(style);
    // A newer reading follows, and decides.
    if (!latest) return;
    if (FState == rsRecording && recording && secondsLeft && *secondsLeft < LowSpaceStopSeconds)
        FSession->EndForLowSpace();
}
