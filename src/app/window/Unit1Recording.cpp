// Recording: starting, pausing, resuming and ending it, the level measured on every block, and the
// top band's time, indicator and meter.
#include "Unit1.h"

#include "ErrorTexts.h"
#include "EventHandler.h"
#include "ReadBlock.h"
#include "RecorderApplication.h"
#include "Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSessionManager>

#include <cstdio>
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
namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void TForm1::RunSink(TAuOutput& sink) {
    FInputEnded.store(false);
    FRunBytes.store(0);
    sink.Run();
}

void TForm1::StartRecording() {
    if (FEndPending) return; // the last recording is still being finished
    if (FRecordingsFolder.isEmpty()) return;
    // Where the file goes back when it loses its name during the recording, and where a recording
    // goes when the recordings folder is gone and cannot be made again.
    std::vector<std::string> rescue{FRecordingsFolder.toStdString()};
    QStringList fallbacks;
    if (const QString documents = DocumentsFolder(); !documents.isEmpty()) fallbacks << documents;
    fallbacks << QDir::homePath();
    for (const QString& fallback : fallbacks)
        rescue.push_back(fallback.toStdString());
    // The folder deleted while the recorder waited (a file manager, a clean-up script): made
    // again, or another place, and the status bar says where.
    const TRecordingPlace place = PlaceForRecording(FRecordingsFolder, fallbacks);
    if (place.Folder.isEmpty()) {
        FDialogs->Warn(
            this, StartFailedInFolderMessage(
                      FRecordingsFolder, QString::fromStdString(SystemErrorMessage(place.Error))));
        return;
    }
    const QString wanted = ::MakeRecordingFileName(place.Folder, QDateTime::currentDateTime());
    // The disk was almost full at the last look (the free space is read off the GUI thread, which
    // never waits for a folder): a recording would end at once, with a little of its sound.
    if (FSecondsLeft && *FSecondsLeft < LowSpaceStopSeconds) {
        UpdateFreeSpace(); // space may have been freed since: the next try knows
        FDialogs->Warn(this, DiskAlmostFullMessage(wanted, false));
        return;
    }
    int error = 0;
    TFileHandle reserved;
    const QString name = ReserveRecordingFile(wanted, error, reserved);
    if (name.isEmpty()) {
        FDialogs->Warn(this, StartFailedInFolderMessage(
                                 place.Folder, QString::fromStdString(SystemErrorMessage(error))));
        return;
    }
    NULLOut1->Stop(false);
    // The sink writes into the very file reserved, whatever its name points to by then.
    MP3Out1->AdoptFile(name.toStdString(), std::move(reserved));
    MP3Out1->SetRescueFolders(std::move(rescue));
    MP3Out1->OnFileMoved = [this](TAuComponent*) { RecordingFileMoved(); };
    MP3Out1->OnAudioLost = [this](TAuComponent*) { RecordingAudioLost(); };
    MP3Out1->OnFingerprinted = [this](TAuComponent*) {
        if (IsRecordingRunEvent()) SaveFingerprint();
    };
    try {
        RunSink(*MP3Out1);
    } catch (const std::exception& e) {
        // The window stays idle and able to record; nothing was recorded, nothing is left.
        MP3Out1->SetFileName(name.toStdString()); // the reserved file is let go
        QFile::remove(name);
        RestartMonitoring();
        FDialogs->Warn(this, StartFailedMessage(QString::fromUtf8(e.what())));
        return;
    }
    // The recording is ours only once its run is under way.
    FRecordingSink = MP3Out1.get();
    FLatestRecordingRun = MP3Out1->RunNumber();
    FToldLosses = 0;
    FToldMoves = 0;
    FRecordingFile = name;
    FJournalEntry = Journal.Open(name);
    FFingerprintSaved = false;
    FListeningSinceMs = SteadyMs();
    SetState(rsRecording); // and the computer stays awake
    UpdateFreeSpace();     // the panel counts down from now, and a full disk ends it at once
    if (place.Remade || place.Fallback)
        StatusText->setText(RecordingsFolderStatus(place.Folder, place.Fallback));
}

void TForm1::PauseRecording() {
    FRecordingSink->Pause();
    SetState(rsRecordPaused);
}

void TForm1::ResumeRecording() {
    FRecordingSink->Resume();
    FListeningSinceMs = SteadyMs();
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

std::chrono::milliseconds Until(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

int64_t WholeSeconds(std::chrono::milliseconds wait) {
    return std::chrono::duration_cast<std::chrono::seconds>(wait + std::chrono::milliseconds(999))
        .count();
}

} // namespace

std::chrono::milliseconds TForm1::EndWait() const {
    if (!FEndDeadline) return EndWaitLimit;
    return std::min(EndWaitLimit, Until(*FEndDeadline));
}

void TForm1::EndRecording(bool play) {
    SetState(rsIdle);
    FRecordingSink->Stop(true);
    // The worker finishes the file without the main thread. A disk that does not answer must not
    // freeze the window for good: past the limit the timer finishes the end.
    if (!WaitUntilIdle(*FRecordingSink, EndWait())) {
        FEndPending = true;
        // Leaving, the caller waits for what is left and tells how it ended.
        if (!FQuitting) FDialogs->Warn(this, EndStillPendingMessage(FRecordingFile));
        return;
    }
    FinishEndedRecording(false);
    ShowNewRecording(play && !FQuitting);
}

void TForm1::ShowNewRecording(bool play) {
    RefreshNewestFirst();
    // A run that recorded nothing left no file, and a file put back outside the folder is not in
    // the list: nothing new to select or play.
    const QFileInfo file(FRecordingFile);
    if (!file.isFile() || QDir(file.absolutePath()) != QDir(FRecordingsFolder) ||
        Mp3List->topLevelItemCount() == 0)
        return;
    Mp3List->clearSelection();
    Mp3List->topLevelItem(0)->setSelected(true);
    Mp3List->setCurrentItem(Mp3List->topLevelItem(0));
    if (play) LoadAndPlaySelected();
}

bool TForm1::RecordingUnderWay() const {
    return FRecordingSink && (FState == rsRecording || FState == rsRecordPaused);
}

bool TForm1::IsRecordingRunEvent() const {
    return FRecordingSink && IsLatestRecordingEvent();
}

void TForm1::SaveFingerprint() {
    if (!RecordingUnderWay() || FJournalEntry.isEmpty() || FFingerprintSaved) return;
    if (const std::optional<uint64_t> fingerprint = MP3Out1->HeadFingerprint()) {
        Journal.SetFingerprint(FJournalEntry, *fingerprint);
        FFingerprintSaved = true;
    }
}

void TForm1::FinishEndedRecording(bool byItself) {
    // Put back at the very end, or its event is still on its way: the user hears of it now.
    AnnounceMovedRecording();
    SaveFingerprint();
    const QString error = QString::fromStdString(MP3Out1->ThreadErrorText());
    // The file is as finished as it will be: nothing is left to do after a crash. Unless its end
    // failed (a full disk, an I/O error): the next start finishes it.
    if (error.isEmpty() || FRunBytes.load() == 0 || !QFileInfo(FRecordingFile).isFile())
        Journal.Close(FJournalEntry);
    FJournalEntry.clear();
    FRecordingSink = nullptr;
    FEndPending = FPendingEndedByItself = false;
    UpdateSilenceWarning(); // a recording that is over hears nothing, and warns of nothing
    UpdateSleepGuard();
    UpdateFreeSpace();
    if (FRunBytes.load() == 0) {
        // Nothing was recorded: no empty file is left behind to be listed.
        QFile::remove(FRecordingFile);
        if (byItself || !error.isEmpty()) FDialogs->Warn(this, StartFailedMessage(error));
        return;
    }
    // Its file deleted with nowhere to put it back: nothing is kept to speak of.
    if ((byItself || !error.isEmpty()) && !QFileInfo(FRecordingFile).isFile())
        FDialogs->Warn(this, RecordingLostMessage(error));
    else if (byItself)
        FDialogs->Warn(this, RecordingStoppedMessage(error, FRecordingFile));
    else if (!error.isEmpty())
        FDialogs->Warn(this, FinishFailedMessage(error, FRecordingFile));
}

void TForm1::FinishPendingEnd() {
    FinishEndedRecording(FPendingEndedByItself);
    if (FQuitting) return;
    // Listed and selected, not played: the user moved on meanwhile.
    ShowNewRecording(false);
    RestartMonitoring();
}

void TForm1::RestartMonitoring() {
    // One sink at a time: a recording, or one whose end is pending, has the input.
    if (FRecordingSink) return;
    if (!FSeen) {
        // Nobody sees the meter: the stream a recording kept open goes too.
        PauseMonitoring();
        return;
    }
    if (NULLOut1->Status() != osIdle) return;
    // The meter shows the input as it is now, not what the capture stream held meanwhile.
    DXAudioIn1->DiscardCaptured();
    RunSink(*NULLOut1);
}

// A recording that ended without the user: the file keeps what was written, the window goes
// back to waiting, and the user hears why.
void TForm1::RecordingEndedByItself() {
    // A recording whose end is pending was ended by the user: its end reports what went wrong.
    if (!FRecordingSink || FEndPending) return;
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

bool TForm1::IsLatestRecordingEvent() const {
    return FLatestRecordingRun != 0 && EventHandler() &&
           EventHandler()->DeliveredRun() == FLatestRecordingRun;
}

void TForm1::RecordingFileMoved() {
    if (IsLatestRecordingEvent()) AnnounceMovedRecording();
}

void TForm1::AnnounceMovedRecording() {
    const int moves = MP3Out1->FileMoves();
    if (moves <= FToldMoves) return;
    FToldMoves = moves;
    const QString file = QString::fromStdString(MP3Out1->RecordingFileName());
    // The end of the recording lists and selects it where it is now; a crash finishes it there.
    FRecordingFile = file;
    Journal.Move(FJournalEntry, file);
    StatusText->setText(RecordingMovedStatus(file));
    // Without holding anything up: the recording goes on under the box.
    FDialogs->Notice(this, RecordingMovedMessage(file));
}

void TForm1::RecordingAudioLost() {
    if (!IsLatestRecordingEvent()) return;
    const std::vector<TMP3Out::TAudioLoss> losses = MP3Out1->AudioLosses();
    if (losses.empty()) return;
    const TMP3Out::TAudioLoss& last = losses.back();
    StatusText->setText(
        AudioLossStatus(last.Length, ClockText(int64_t(last.At * 1000)), last.Ongoing));
    // A box for the losses that have ended since the last one: how much, and when.
    const size_t ended = last.Ongoing ? losses.size() - 1 : losses.size();
    if (ended <= FToldLosses) return;
    double seconds = 0;
    for (size_t i = FToldLosses; i < ended; ++i)
        seconds += losses[i].Length;
    const QString at = ClockText(int64_t(losses[FToldLosses].At * 1000));
    const int times = int(ended - FToldLosses);
    FToldLosses = ended;
    FDialogs->Notice(this, AudioLostMessage(seconds, at, times));
}

void TForm1::FinishBeforeQuitting() {
    if (FEndAbandoned) return;
    LeaveAfter(
        [this] {
            if (RecordingUnderWay()) EndRecording(false);
        },
        false);
}

void TForm1::LeaveAfter(const std::function<void()>& end, bool inBox) {
    if (!FQuitting && OnLeaving) OnLeaving();
    FQuitting = true;
    const auto deadline = std::chrono::steady_clock::now() + EndWaitLimit;
    FEndDeadline = deadline;
    end();
    FEndDeadline.reset();
    if (!FEndPending) return;
    StatusText->setText(EndWaitNotice());
    StatusText->repaint();
    if (WaitUntilIdle(*FRecordingSink, Until(deadline))) {
        FinishPendingEnd();
        return;
    }
    FEndAbandoned = true;
    const QString message = EndAbandonedMessage(FRecordingFile, WholeSeconds(EndWaitLimit));
    if (inBox)
        FDialogs->Warn(this, message);
    else
        SayOnStandardError(message);
}

void TForm1::FinishOnEveryWayOut(TRecorderApplication& application,
                                 std::function<void()> endWithoutDisplay) {
    FApplication = &application;
    application.OnQuitSignal = [this](int) {
        // Whoever would answer a box is gone: none may hold the end up (at start-up with no
        // sound server, a box waits for an answer).
        TMessageBoxDialogs::EndOfProgram();
        FinishBeforeQuitting();
        QApplication::quit();
    };
    // The session may end at any moment, or its end be cancelled: the file is finished now and
    // the program goes on until it is told to quit.
    connect(&application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (!RecordingUnderWay()) return;
        EndRecording(false);
        RestartMonitoring();
    });
    connect(&application, &QCoreApplication::aboutToQuit, this, [this] { FinishBeforeQuitting(); });
    SetLastChanceFinisher([this] { return FinishWithoutWidgets(); }, std::move(endWithoutDisplay));
}

TLastChance TForm1::FinishWithoutWidgets() {
    TMP3Out* const sink = FRecordingSink;
    if (!sink) return TLastChance::Nothing;
    // Its last events would wait for a main thread that no longer runs the window.
    if (TEventHandler* events = EventHandler()) {
        events->MuteSink(sink);
        events->DiscardEventsOf(sink);
    }
    if (!FEndPending && !FEndAbandoned) sink->Stop(true);
    if (!WaitUntilIdle(*sink, FEndAbandoned ? std::chrono::milliseconds(0) : EndWaitLimit)) {
        SayOnStandardError(EndAbandonedMessage(FRecordingFile, WholeSeconds(EndWaitLimit)));
        return TLastChance::GaveUp;
    }
    // Nothing was recorded: no empty file is left behind.
    if (FRunBytes.load() == 0)
        QFile::remove(FRecordingFile);
    else
        SayOnStandardError(AbruptEndMessage(FRecordingFile));
    return TLastChance::Finished;
}

bool TForm1::RecordingGetsSound() {
    // A device may be slow to wake (a USB or Bluetooth microphone): its first sound comes within
    // the capture's own start-up wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    if (FEndDeadline) deadline = std::min(deadline, *FEndDeadline);
    while (FRunBytes.load() == 0) {
        if (FRecordingSink->Status() == osIdle) return false;
        if (std::chrono::steady_clock::now() >= deadline) break; // still starting: it runs
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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
    if (BlockHasSound(FBuffer.data(), got))
        FLastSoundMs.store(SteadyMs(), std::memory_order_relaxed);
    Buffer = got ? FBuffer.data() : nullptr;
    Bytes = got;
}

void TForm1::MeterUpdate(int ticks) {
    const int shown = SpiVuMeter1->LevelPos();
    SpiVuMeter1->SetLevel(
        static_cast<float>(FMeter.Tick(FPeak.load(std::memory_order_relaxed), ticks)));
    FQuietTicks = SpiVuMeter1->LevelPos() == shown ? FQuietTicks + 1 : 0;
}

void TForm1::UpdateSilenceWarning() {
    const bool silent =
        FState == rsRecording && RecordingUnderWay() &&
        SteadyMs() - std::max(FLastSoundMs.load(std::memory_order_relaxed), FListeningSinceMs) >=
            SilenceWarningAfter.count();
    const QString warning = SilenceWarningText();
    if (silent) {
        // Said again after the pointer's texts took the panel.
        if (StatusText->text() != warning) StatusText->setText(warning);
        if (!FSilenceShown) StatusText->setStyleSheet(QStringLiteral("color: #C00000;"));
        FSilenceShown = true;
        // The desktop says it once, when the window is not in front.
        if (!FSilenceNotified && !isActiveWindow()) {
            Notifier->Show(warning, {});
            FSilenceNotified = true;
        }
        return;
    }
    if (!FSilenceShown) return;
    // Sound is back (or the recording paused or ended): the warning goes.
    if (StatusText->text() == warning) StatusText->clear();
    StatusText->setStyleSheet({});
    FSilenceShown = false;
    if (std::exchange(FSilenceNotified, false)) Notifier->Withdraw();
}

void TForm1::TimerTick() {
    FAnimStep = FAnimStep <= 10 ? FAnimStep + 1 : 0;
    UpdateSilenceWarning();
    // The free space matters to a recording (it ends one before the disk is full), and to whoever
    // looks at the panel.
    if ((FSeen || RecordingUnderWay()) &&
        std::chrono::steady_clock::now() - FFreeSpaceCheckedAt >= FreeSpaceInterval)
        UpdateFreeSpace();
    if (FEndPending && MP3Out1->Status() == osIdle) FinishPendingEnd();
    if (FState == rsPlaying || FState == rsPlayPaused) {
        PlaybackTick();
        return;
    }
    // Unseen: only what must happen whether anyone looks (above) is done.
    if (!FSeen) return;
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
    ListenAgainIfMonitoringEnded();
    MeterUpdate(TicksPerTick());
    UpdateTimerPace();
}

void TForm1::ListenAgainIfMonitoringEnded() {
    if (FRecordingSink || NULLOut1->Status() != osIdle) return;
    // Monitoring ended by itself (the sound server went away): the meter falls to nothing, and
    // listening starts again once a second until the input answers.
    FPeak.store(0, std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (now - FListenAgainAt < std::chrono::seconds(1)) return;
    FListenAgainAt = now;
    RestartMonitoring();
}
