// Recording: starting, pausing, resuming and ending it, the level measured on every block, and the
// top band's time, indicator and meter.
#include "Unit1.h"

#include "ErrorTexts.h"
#include "EventHandler.h"
#include "ReadBlock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <thread>

QString TForm1::MakeRecordingFileName() const {
    return ::MakeRecordingFileName(FRecordingsFolder, QDateTime::currentDateTime());
}

QString TForm1::RecordingTimeText() {
    // Asked 40 times a second; the text changes twice a second.
    const int32_t elapsed = MP3Out1->ElapsedSeconds();
    if (elapsed != FShownElapsed || FShownTimeText.isEmpty()) {
        FShownElapsed = elapsed;
        FShownTimeText = ::RecordingTimeText(elapsed);
    }
    return FShownTimeText;
}

// Every run starts with the input taken as alive: an input that came back records again.
void TForm1::RunSink(TAuOutput& sink) {
    FInputEnded.store(false);
    FRunBytes.store(0);
    sink.Run();
}

void TForm1::StartRecording() {
    if (FEndPending) return; // the last recording is still being finished
    const QString wanted = MakeRecordingFileName();
    if (wanted.isEmpty()) return;
    int error = 0;
    const QString name = ReserveRecordingFile(wanted, error);
    if (name.isEmpty()) {
        FDialogs->Warn(this, StartFailedMessage(QString::fromStdString(SystemErrorMessage(error))));
        return;
    }
    // A disk already too full to record on: monitoring goes on and nothing is left (a recording
    // has sound from its first moment on, and would be stopped at once with a little of it).
    if (FreeSpaceProbe)
        if (const std::optional<uint64_t> bytes = FreeSpaceProbe(FRecordingsFolder))
            if (RecordingSecondsLeft(*bytes, BitRateKbps(MP3Out1->BitRate())) <
                LowSpaceStopSeconds) {
                QFile::remove(name);
                FDialogs->Warn(this, DiskAlmostFullMessage(name, false));
                return;
            }
    NULLOut1->Stop(false);
    MP3Out1->SetFileName(name.toStdString());
    try {
        RunSink(*MP3Out1);
    } catch (const std::exception& e) {
        // The window stays idle and able to record; nothing was recorded, nothing is left.
        QFile::remove(name);
        RestartMonitoring();
        FDialogs->Warn(this, StartFailedMessage(QString::fromUtf8(e.what())));
        return;
    }
    // The recording is ours only once its run is under way.
    FRecordingSink = MP3Out1.get();
    FRecordingRun = MP3Out1->RunNumber();
    FRecordingFile = name;
    SetState(rsRecording); // and the computer stays awake
    UpdateFreeSpace();     // the panel counts down from now, and a full disk ends it at once
}

void TForm1::PauseRecording() {
    FRecordingSink->Pause();
    SetState(rsRecordPaused);
}

void TForm1::ResumeRecording() {
    FRecordingSink->Resume();
    SetState(rsRecording);
}

namespace {

// Polls without processing messages, as ending a recording always has: nothing may run while the
// file is being finished. False when the sink did not go idle in time.
bool WaitUntilIdle(const TAuOutput& sink, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (sink.Status() != osIdle) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

void TForm1::EndRecording(bool play) {
    SetState(rsIdle);
    FRecordingSink->Stop(true);
    // The worker finishes the file without the main thread. A disk that does not answer must not
    // freeze the window for good: past the limit the timer finishes the end.
    if (!WaitUntilIdle(*FRecordingSink, EndWaitLimit)) {
        FEndPending = true;
        FDialogs->Warn(this, EndStillPendingMessage(FRecordingFile));
        return;
    }
    FinishEndedRecording(false);
    ShowNewRecording(play && !FQuitting);
}

void TForm1::ShowNewRecording(bool play) {
    RefreshNewestFirst();
    // A run that recorded nothing left no file: nothing new to select or play.
    if (!QFileInfo(FRecordingFile).isFile() || Mp3List->topLevelItemCount() == 0) return;
    Mp3List->clearSelection();
    Mp3List->topLevelItem(0)->setSelected(true);
    Mp3List->setCurrentItem(Mp3List->topLevelItem(0));
    if (play) LoadAndPlaySelected();
}

bool TForm1::RecordingUnderWay() const {
    return FRecordingSink && (FState == rsRecording || FState == rsRecordPaused);
}

bool TForm1::IsRecordingRunEvent() const {
    return FRecordingSink && EventHandler() && EventHandler()->DeliveredRun() == FRecordingRun;
}

void TForm1::FinishEndedRecording(bool byItself) {
    FRecordingSink = nullptr;
    FRecordingRun = 0;
    FEndPending = FPendingEndedByItself = false;
    UpdateSleepGuard();
    UpdateFreeSpace();
    const QString error = QString::fromStdString(MP3Out1->ThreadErrorText());
    if (FRunBytes.load() == 0) {
        // Nothing was recorded: no empty file is left behind to be listed.
        QFile::remove(FRecordingFile);
        if (byItself || !error.isEmpty()) FDialogs->Warn(this, StartFailedMessage(error));
        return;
    }
    if (byItself)
        FDialogs->Warn(this, RecordingStoppedMessage(error, FRecordingFile));
    else if (!error.isEmpty())
        FDialogs->Warn(this, FinishFailedMessage(error, FRecordingFile));
}

void TForm1::RestartMonitoring() {
    if (FEndPending) return; // one sink at a time: the recording's is still busy
    if (NULLOut1->Status() != osIdle) return;
    // The meter shows the input as it is now, not what the capture stream held meanwhile.
    DXAudioIn1->DiscardCaptured();
    RunSink(*NULLOut1);
}

// A recording that ended without the user: the file keeps what was written, the window goes
// back to waiting, and the user hears why.
void TForm1::RecordingEndedByItself() {
    if (!FRecordingSink) return;
    SetState(rsIdle);
    FRecordingSink->Stop(true);
    if (!WaitUntilIdle(*FRecordingSink, EndWaitLimit)) {
        FEndPending = FPendingEndedByItself = true;
        return; // the timer finishes it, and reports it then
    }
    FinishEndedRecording(true);
    // Listed and selected, but not played: the user has just been told something went wrong.
    ShowNewRecording(false);
    RestartMonitoring();
}

void TForm1::FinishBeforeQuitting() {
    FQuitting = true;
    if (RecordingUnderWay()) EndRecording();
}

void TForm1::ReportUnexpectedError(const QString& text) {
    FDialogs->Warn(this, UnexpectedErrorMessage(text));
}

// Runs on the worker of whichever sink runs.
void TForm1::DataHandler(void*& Buffer, uint32_t& Bytes) {
    if (FInputEnded.load()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    const uint32_t wanted = std::min<uint32_t>(Bytes, uint32_t(FBuffer.size()));
    bool end = false;
    const uint32_t got = ReadBlock(DXAudioIn1.get(), FBuffer.data(), wanted, end);
    FInputEnded.store(end);
    FRunBytes.fetch_add(got, std::memory_order_relaxed);
    FPeak.store(BlockPeak(FBuffer.data(), got, FrameValue(FBuffer.data())),
                std::memory_order_relaxed);
    Buffer = got ? FBuffer.data() : nullptr;
    Bytes = got;
}

void TForm1::MeterUpdate() {
    SpiVuMeter1->SetLevel(static_cast<float>(FMeter.Tick(FPeak.load(std::memory_order_relaxed))));
}

void TForm1::TimerTick() {
    FAnimStep = FAnimStep <= 10 ? FAnimStep + 1 : 0;
    if (std::chrono::steady_clock::now() - FFreeSpaceCheckedAt >= FreeSpaceInterval)
        UpdateFreeSpace();
    if (FEndPending && MP3Out1->Status() == osIdle) {
        const bool byItself = FPendingEndedByItself;
        FinishEndedRecording(byItself);
        ShowNewRecording(false);
        RestartMonitoring();
    }
    if (FState == rsPlaying || FState == rsPlayPaused) {
        PlaybackTick();
        return;
    }
    if ((FRecordingSink && FState == rsRecording) || FState == rsRecordPaused) {
        if (!FRecordingSink || FRecordingSink->Status() == osIdle) return;
        SetProgressPosition(0);
        SpiPngImage1->SetCaption(RecordingTimeText());
        static constexpr int frames[] = {19, -1, 20, -1, 21, -1, 22, -1, 23, -1, -1, -1};
        if (frames[FAnimStep] >= 0) VuCircle->SetIndexNormal(frames[FAnimStep]);
        try {
            MeterUpdate();
        } catch (...) {
        }
        return;
    }
    SpiPngImage1->SetCaption(QStringLiteral("00:00:00"));
    VuCircle->SetIndexNormal(19);
    MeterUpdate();
}
