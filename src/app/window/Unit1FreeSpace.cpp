// The time left on the disk: the status bar's second panel, its warning, and the clean end of a
// recording before the disk is full.
#include "Unit1.h"

#include "ErrorTexts.h"

#include <QFileInfo>
#include <QLabel>

void TForm1::UpdateFreeSpace() {
    FFreeSpaceCheckedAt = std::chrono::steady_clock::now();
    if (!FreeSpaceProbe) {
        FFreeSpaceWanted = false;
        FreeSpaceAnswered(std::nullopt);
        return;
    }
    // One probe at a time: the one under way is asked again once it has answered, so that a
    // change of folder or a new recording is never answered with an older reading.
    FFreeSpaceWanted =
        !FFreeSpaceWatch.Start(FreeSpaceProbe, FRecordingsFolder,
                               [this](std::optional<uint64_t> bytes) { FreeSpaceAnswered(bytes); });
}

void TForm1::FreeSpaceAnswered(std::optional<uint64_t> bytes) {
    const bool recording = RecordingUnderWay();
    FSecondsLeft.reset();
    if (bytes) FSecondsLeft = RecordingSecondsLeft(*bytes, BitRateKbps(MP3Out1->BitRate()));
    const QString text = FreeSpaceText(FSecondsLeft, recording);
    if (StatusPanel1->text() != text) StatusPanel1->setText(text);
    const QString style =
        FreeSpaceIsLow(FSecondsLeft, recording) ? QStringLiteral("color: #C00000;") : QString();
    if (StatusPanel1->styleSheet() != style) StatusPanel1->setStyleSheet(style);
    if (FFreeSpaceWanted) {
        UpdateFreeSpace();
        return; // the newer answer decides
    }
    if (recording && FState == rsRecording && FSecondsLeft && *FSecondsLeft < LowSpaceStopSeconds)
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
