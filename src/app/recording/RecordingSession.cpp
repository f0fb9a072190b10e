// A recording's start, pause and resume, the events of its run, and its silence watch.
#include "RecordingSession.h"

#include "BuildConfig.h"
#include "ErrorTexts.h"
#include "EventHandler.h"
#include "FreeSpace.h"
#include "InputTap.h"
#include "LameEncoder.h"
#include "MP3Out.h"
#include "RecorderLogic.h"
#include "Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <thread>

TRecordingSession::TRecordingSession(TMP3Out& sink, TInputTap& tap, IRecordingView& view)
    : FSink(sink), FTap(tap), FView(view) {
    FSink.OnFileMoved = [this](TAuComponent*) {
        if (IsLatestRunEvent()) AnnounceMove();
    };
    FSink.OnAudioLost = [this](TAuComponent*) { AudioLost(); };
    FSink.OnFingerprinted = [this](TAuComponent*) { Fingerprinted(); };
}

TRecordingSession::~TRecordingSession() {
    FSink.OnFileMoved = FSink.OnAudioLost = FSink.OnFingerprinted = nullptr;
}

TMP3Out* TRecordingSession::Sink() const {
    return FState == ssIdle ? nullptr : &FSink;
}

void TRecordingSession::SetState(TState state) {
    FState = state;
    UpdateSleepGuard();
    FView.RecordingStateChanged();
    UpdateWaitingForSound(); // a pause or an end waits for nothing
}

void TRecordingSession::UpdateSleepGuard() {
    SleepGuard.SetHeld(FState != ssIdle || FScheduled.has_value());
}

void TRecordingSession::ScheduleStart(const QDateTime& when,
                                      std::optional<std::chrono::milliseconds> limit) {
    FScheduled = TScheduled{when, limit};
    UpdateSleepGuard();
}

void TRecordingSession::CancelScheduledStart() {
    FScheduled.reset();
    UpdateSleepGuard();
}

std::optional<QDateTime> TRecordingSession::ScheduledStart() const {
    if (!FScheduled) return std::nullopt;
    return FScheduled->When;
}

bool TRecordingSession::ScheduledStartDue() const {
    return FScheduled && QDateTime::currentDateTime() >= FScheduled->When;
}

std::optional<std::chrono::milliseconds> TRecordingSession::TakeScheduledStart() {
    const std::optional<std::chrono::milliseconds> limit =
        FScheduled ? FScheduled->Limit : std::nullopt;
    FScheduled.reset(); // the guard stays held: see the declaration

    return limit;
}

void TRecordingSession::Start(const QString& folder, std::optional<int64_t> secondsLeft,
                              std::optional<std::chrono::milliseconds> limit) {
    if (FState != ssIdle || folder.isEmpty()) return;
    // Where the file goes back when it loses its name during the recording, and where a recording
    // goes when the recordings folder is gone and cannot be made again.
    std::vector<std::string> rescue{folder.toStdString()};
    QStringList fallbacks;
    if (const QString documents = DocumentsFolder(); !documents.isEmpty()) fallbacks << documents;
    fallbacks << QDir::homePath();
    for (const QString& fallback : fallbacks)
        rescue.push_back(fallback.toStdString());
    // The folder deleted while the recorder waited (a file manager, a clean-up script): made
    // again, or another place, and the status bar says where.
    const TRecordingPlace place = PlaceForRecording(folder, fallbacks);
    if (place.Folder.isEmpty()) {
        FView.Warn(StartFailedInFolderMessage(
            folder, QString::fromStdString(SystemErrorMessage(place.Error))));
        return;
    }
    const QDateTime started = QDateTime::currentDateTime();
    const QString wanted = MakeRecordingFileName(place.Folder, started);
    // The disk was almost full at the last look (the free space is read off the GUI thread, which
    // never waits for a folder): a recording would end at once, with a little of its sound.
    if (secondsLeft && *secondsLeft < LowSpaceStopSeconds) {
        FView.FreeSpaceWanted(); // space may have been freed since: the next try knows
        FView.Warn(DiskAlmostFullMessage(wanted, false));
        return;
    }
    int error = 0;
    TFileHandle reserved;
    const QString name = ReserveRecordingFile(wanted, error, reserved);
    if (name.isEmpty()) {
        FView.Warn(StartFailedInFolderMessage(place.Folder,
                                              QString::fromStdString(SystemErrorMessage(error))));
        return;
    }
    FView.InputTaken();
    // The sink writes into the very file reserved, whatever its name points to by then.
    FSink.AdoptFile(name.toStdString(), std::move(reserved));
    FSink.SetRescueFolders(std::move(rescue));
    FSink.SetTimeLimit(limit);
    // Players and file managers show when it was recorded, and with what.
    FSink.SetHeadTagBytes(HeadRoomBytes);
    FSink.Id3v2Tags().Clear();
    FSink.Id3v2Tags().SetRecordingTime(
        started.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString());
    FSink.Id3v2Tags().SetEncoderSettings("Lutem MP3 Recorder " LUTEM_VERSION ", " +
                                         EncoderLibraryVersion());
    try {
        FTap.StartRun(VoiceActivated);
        FSink.Run();
    } catch (const std::exception& e) {
        // Idle and able to record; nothing was recorded, nothing is left.
        FSink.SetFileName(name.toStdString()); // the reserved file is let go
        QFile::remove(name);
        FView.InputFree();
        FView.Warn(StartFailedMessage(QString::fromUtf8(e.what())));
        return;
    }
    // The recording is the session's only once its run is under way.
    FRun = FSink.RunNumber();
    FLimit = limit;
    FToldLosses = 0;
    FToldMoves = 0;
    FFile = name;
    FEntry = Journal.Open(name);
    FFingerprintSaved = false;
    FListeningSinceMs = SteadyMs();
    SetState(ssRecording);   // and the computer stays awake
    FView.FreeSpaceWanted(); // the panel counts down from now, and a full disk ends it at once
    if (place.Remade || place.Fallback)
        FView.Status(RecordingsFolderStatus(place.Folder, place.Fallback));
}

void TRecordingSession::Pause() {
    if (FState != ssRecording) return;
    FSink.Pause();
    SetState(ssPaused);
}

QString TRecordingSession::AddMarker() {
    if (!UnderWay()) return NoRecordingToMarkMessage();
    const std::optional<TChapterMark> mark =
        FSink.AddMarker(MarkerName(int(FSink.Markers().size()) + 1).toStdString());
    if (!mark) return MarkersFullMessage(int(MaxChapterMarks));
    // A crash keeps it: the start-up repair writes what the journal holds.
    Journal.SetMarkers(FEntry, FSink.Markers());
    FView.PassingStatus(
        MarkerStatus(QString::fromStdString(mark->Title), ClockText(mark->StartMs)));
    return {};
}

void TRecordingSession::Resume() {
    if (FState != ssPaused) return;
    FSink.Resume();
    FTap.Resumed(); // the sound kept before the pause does not open the next stretch
    FListeningSinceMs = SteadyMs();
    SetState(ssRecording);
}

bool TRecordingSession::IsLatestRunEvent() const {
    return FRun != 0 && EventHandler() && EventHandler()->DeliveredRun() == FRun;
}

bool TRecordingSession::IsRunEvent() const {
    return FState != ssIdle && IsLatestRunEvent();
}

void TRecordingSession::RunDone() {
    if (!IsRunEvent()) return;
    // The late end of a recording the user ended: finished as such.
    if (FState == ssEndPending) {
        if (FSink.Status() == osIdle) FinishPendingEnd();
        return;
    }
    // A run that ended while the recording was still under way ended by itself: on time, or not.
    if (FSink.LimitReached() && FSink.ThreadErrorText().empty())
        EndedOnTime();
    else
        EndedByItself();
}

void TRecordingSession::RunFailed() {
    if (IsRunEvent()) EndedByItself();
}

void TRecordingSession::Fingerprinted() {
    if (IsRunEvent()) SaveFingerprint();
}

void TRecordingSession::SaveFingerprint() {
    if (FEntry.isEmpty() || FFingerprintSaved) return;
    if (const std::optional<uint64_t> fingerprint = FSink.HeadFingerprint()) {
        Journal.SetFingerprint(FEntry, *fingerprint);
        FFingerprintSaved = true;
    }
}

void TRecordingSession::AnnounceMove() {
    const int moves = FSink.FileMoves();
    if (moves <= FToldMoves) return;
    FToldMoves = moves;
    const QString file = QString::fromStdString(FSink.RecordingFileName());
    // The end of the recording lists and selects it where it is now; a crash finishes it there.
    FFile = file;
    Journal.Move(FEntry, file);
    FView.Status(RecordingMovedStatus(file));
    // Without holding anything up: the recording goes on under the box.
    FView.Notice(RecordingMovedMessage(file));
}

void TRecordingSession::AudioLost() {
    if (!IsLatestRunEvent()) return;
    const std::vector<TMP3Out::TAudioLoss> losses = FSink.AudioLosses();
    if (losses.empty()) return;
    const TMP3Out::TAudioLoss& last = losses.back();
    FView.Status(AudioLossStatus(last.Length, ClockText(int64_t(last.At * 1000)), last.Ongoing));
    // A box for the losses that have ended since the last one: how much, and when.
    const size_t ended = last.Ongoing ? losses.size() - 1 : losses.size();
    if (ended <= FToldLosses) return;
    double seconds = 0;
    for (size_t i = FToldLosses; i < ended; ++i)
        seconds += losses[i].Length;
    const QString at = ClockText(int64_t(losses[FToldLosses].At * 1000));
    const int times = int(ended - FToldLosses);
    FToldLosses = ended;
    FView.Notice(AudioLostMessage(seconds, at, times));
}

void TRecordingSession::Tick() {
    UpdateWaitingForSound();
    UpdateSilenceWarning();
    if (FState == ssEndPending && FSink.Status() == osIdle) FinishPendingEnd();
}

bool TRecordingSession::WaitingForSound() const {
    return FState == ssRecording && FTap.WaitingForSound();
}

void TRecordingSession::UpdateWaitingForSound() {
    if (WaitingForSound()) {
        FView.WaitingForSound(true); // said again after the pointer's texts took the panel
        FWaitingShown = true;
    } else if (std::exchange(FWaitingShown, false)) {
        FView.WaitingForSound(false);
    }
}

void TRecordingSession::UpdateSilenceWarning() {
    // A voice-activated recording waits for sound instead, and says so.
    const bool silent =
        FState == ssRecording && !FTap.VoiceActivated() &&
        SteadyMs() - std::max(FTap.LastSoundMs(), FListeningSinceMs) >= SilenceWarningAfter.count();
    if (silent) {
        // Said again after the pointer's texts took the panel.
        FView.SilenceWarning(true);
        FSilenceShown = true;
        // The desktop says it once, when the window is not in front.
        if (!FSilenceNotified && !FView.WindowActive() && Notifier) {
            Notifier->Show(SilenceWarningText(), {});
            FSilenceNotified = true;
        }
        return;
    }
    if (!FSilenceShown) return;
    // Sound is back (or the recording paused or ended): the warning goes.
    FView.SilenceWarning(false);
    FSilenceShown = false;
    if (std::exchange(FSilenceNotified, false) && Notifier) Notifier->Withdraw();
}

bool TRecordingSession::GetsSound() {
    // A device may be slow to wake (a USB or Bluetooth microphone): its first sound comes within
    // the capture's own start-up wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    if (FDeadline) deadline = std::min(deadline, *FDeadline);
    while (FTap.InputBytes() == 0) { // heard: a voice-activated one may wait for sound
        if (FSink.Status() == osIdle) return false;
        if (std::chrono::steady_clock::now() >= deadline) break; // still starting: it runs
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
