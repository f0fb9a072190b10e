// The time left on the disk: the status bar's second panel, its warning, and the clean end of a
// recording before the disk is full.
#include "Unit1.h"

#include "ErrorTexts.h"

#include <QFileInfo>
#include <QLabel>

void TForm1::UpdateFreeSpace() {
    FFreeSpaceCheckedAt = std::chrono::steady_clock::now();
    const bool recording = RecordingUnderWay();
    std::optional<int64_t> secondsLeft;
    if (FreeSpaceProbe) {
        if (const std::optional<uint64_t> bytes = FreeSpaceProbe(FRecordingsFolder))
            secondsLeft = RecordingSecondsLeft(*bytes, BitRateKbps(MP3Out1->BitRate()));
    }
    const QString text = FreeSpaceText(secondsLeft, recording);
    if (StatusPanel1->text() != text) StatusPanel1->setText(text);
    const QString style =
        FreeSpaceIsLow(secondsLeft, recording) ? QStringLiteral("color: #C00000;") : QString();
    if (StatusPanel1->styleSheet() != style) StatusPanel1->setStyleSheet(style);
    if (recording && FState == rsRecording && secondsLeft && *secondsLeft < LowSpaceStopSeconds)
        EndRecordingForLowSpace();
}

void TForm1::EndRecordingForLowSpace() {
    const QString file = FRecordingFile;
    // Finished as Stop finishes it, listed and selected, not played: the user has a message to
    // read first.
    EndRecording(false);
    // A disk that no longer answers: the user was told the end is pending, and hears how it
    // ended once it has.
    if (FEndPending) return;
    RestartMonitoring();
    FDialogs->Warn(this, DiskAlmostFullMessage(file, QFileInfo(file).isFile()));
}
