#pragma once

#include "DesktopNotifier.h"
#include "RecoveryJournal.h"
#include "SleepGuard.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TInputTap;
class TMP3Out;
enum class TLastChance;

// What a recording session tells the window, and asks of it. The window shows; the session
// decides.
class IRecordingView {
public:
    virtual ~IRecordingView() = default;
    // The session's state changed: the window shows it (its label, its buttons, its pace).
    virtual void RecordingStateChanged() = 0;
    // A box that waits for its answer; one that holds nothing up; the status bar's first panel.
    virtual void Warn(const QString& text) = 0;
    virtual void Notice(const QString& text) = 0;
    virtual void Status(const QString& text) = 0;
    // News for the status bar that goes again after a few seconds (a marker dropped).
    virtual void PassingStatus(const QString& text) { Status(text); }
    // The warning of a recording that hears nothing: shown, or gone.
    virtual void SilenceWarning(bool shown) = 0;
    // A voice-activated recording waits for sound (nothing is recorded meanwhile), or records.
    virtual void WaitingForSound(bool waiting) = 0;
    // Whether the user has the window in front.
    virtual bool WindowActive() const = 0;
    // The input is the recording's from now on (monitoring stops); it is free again.
    virtual void InputTaken() = 0;
    virtual void InputFree() = 0;
    // A recording's file is finished: listed first, selected, and played unless `play` is false.
    virtual void ShowNewRecording(const QString& file, bool play) = 0;
    // The free space is to be read again (a recording starts or ends).
    virtual void FreeSpaceWanted() = 0;
};

// The life of one recording, from its reserved file to its finished, listed file: the sink's run,
// the journal entry that names it until its file is finished, the losses and moves told, the
// silence watch, the sleep inhibitor, the deadlines of commands from other launches, and the ways
// out of the program. No widget: it tells the window through IRecordingView.
//
//     Idle --Start--> Recording <--Pause/Resume--> Paused
//     Recording/Paused --End, or its time limit reached--> Ending --(finished in time)--> Idle
//                                      --(the disk does not answer)--> EndPending --> Idle
//     EndPending, on the way out, past the wait --> Abandoned (the worker may still write)
//
// A run that ends by itself (an error, an input that stops) goes through Ending as well.
class TRecordingSession {
public:
    enum TState { ssIdle, ssRecording, ssPaused, ssEnding, ssEndPending, ssAbandoned };

    TRecordingSession(TMP3Out& sink, TInputTap& tap, IRecordingView& view);
    ~TRecordingSession();
    TRecordingSession(const TRecordingSession&) = delete;
    TRecordingSession& operator=(const TRecordingSession&) = delete;

    TState State() const { return FState; }
    // Recording or paused: the file is open and the user may end it.
    bool UnderWay() const { return FState == ssRecording || FState == ssPaused; }
    // The sink of the recording under way or of one whose end is pending, none otherwise.
    TMP3Out* Sink() const;
    // The file is not finished yet: its end waits for the disk, or was given up on.
    bool EndPending() const { return FState == ssEndPending || FState == ssAbandoned; }
    bool Abandoned() const { return FState == ssAbandoned; }
    // Where the recording is (where it was put back, when it moved).
    const QString& File() const { return FFile; }

    // Starts a recording in `folder`, or in the documents folder or the home folder when it is
    // gone and cannot be made again; `secondsLeft`: what the free space last read lasts. With a
    // `limit`, the recording ends by itself once it holds that much audio (paused time does not
    // count): finished, listed and selected as by Stop, but not played (nobody may be there).
    void Start(const QString& folder, std::optional<int64_t> secondsLeft,
               std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // The limit of the recording under way, if it has one.
    std::optional<std::chrono::milliseconds> Limit() const { return FLimit; }

    // A start asked for later (--at): due at `when` on the wall clock, with its limit. One at a
    // time, the latest asked replacing the one before. Until it is due, or cancelled, the
    // computer does not sleep through it. The window starts it when due (it knows the folder).
    void ScheduleStart(const QDateTime& when, std::optional<std::chrono::milliseconds> limit);
    void CancelScheduledStart();
    std::optional<QDateTime> ScheduledStart() const;
    bool ScheduledStartDue() const;
    // The scheduled start's limit; the start is no longer scheduled, but the computer is kept
    // awake until the recording starts (Start) or CancelScheduledStart says it did not.
    std::optional<std::chrono::milliseconds> TakeScheduledStart();
    void Pause();
    void Resume();
    // A marker at the recording's current place, named "Repère N" (N from 1 in each recording):
    // kept in the journal until the file is finished, then written into the file's head block as
    // a chapter. The status bar tells it for a few seconds. Returns why none was added (no
    // recording under way, no room left), empty when it was.
    QString AddMarker();
    // Every recording's head block: its date, its encoder, and room for the most markers a
    // recording holds (a table of contents lists 255).
    static constexpr size_t HeadRoomBytes = 16384;
    // Ends the recording as Stop does: its file is finished, listed, selected and, when `play`,
    // played. A disk that does not answer within the end's wait leaves the end pending.
    void End(bool play = true);
    // The disk is about to be full: ended as Stop ends it, not played, and the user told.
    void EndForLowSpace();
    // OnDone and OnThreadException of the sink, and its other events: the session's own run's.
    void RunDone();
    void RunFailed();
    void FileMoved();
    void AudioLost();
    void Fingerprinted();
    // The window's timer: a pending end finished once its sink is idle, the silence watch.
    void Tick();
    // After a command from another launch started it: waits, a bounded time, until the recording
    // receives sound or its run has ended; false for a run that ended.
    bool GetsSound();

    // Until `deadline` (a command from another launch must answer before it) an end waits less.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        FDeadline = deadline;
    }
    // The program is going: `end` ends what runs, then the file of a recording is waited for, at
    // most EndWaitLimit in all. A failure is told in a box when `inBox` (the user closed the
    // window), otherwise on the standard error only (nobody may be there to answer a box).
    void LeaveAfter(const std::function<void()>& end, bool inBox);
    // The program ends by a signal, the session's end or its event loop: the recording under way
    // is finished as Stop finishes it, without playing it.
    void FinishBeforeQuitting();
    // The same for a program that ends without its window (the display went away): touches no
    // widget, may run on any thread, says on the standard error what became of the file.
    TLastChance FinishWithoutWidgets();
    bool Leaving() const { return FLeaving; }
    // Called once when the program starts on its way out.
    std::function<void()> OnLeaving;

    // "Arrêter l'enregistrement après" of the preferences ([Recording] StopAfterMinutes): the
    // limit of recordings started from the window; 0, never.
    int StopAfterMinutes = 0;
    std::optional<std::chrono::milliseconds> StopAfter() const {
        if (StopAfterMinutes <= 0) return std::nullopt;
        return std::chrono::minutes(StopAfterMinutes);
    }

    // "Enregistrer seulement quand il y a du son" of the preferences ([Recording] VoiceActivated):
    // recordings started from now on record only while the input has sound (see TVoiceGate), and
    // the window says when one waits for it.
    bool VoiceActivated = false;
    // The recording under way waits for sound.
    bool WaitingForSound() const;

    // How long ending a recording may block the window before it goes on without it.
    std::chrono::milliseconds EndWaitLimit{10000};
    // How long a recording may hear nothing before the window warns.
    std::chrono::milliseconds SilenceWarningAfter{10000};

    // Names each recording until its file is finished, so that a crash's is finished next time.
    TRecoveryJournal Journal;
    // No sleep while a recording runs, paused or not, until its file is finished.
    TSleepGuard SleepGuard;
    // Tells the desktop what the user must hear while the window is not in front.
    std::unique_ptr<TDesktopNotifier> Notifier;

private:
    void SetState(TState state);
    // Held from the start of a recording until its file is finished, and while a start waits.
    void UpdateSleepGuard();
    // How long ending may wait now: EndWaitLimit, or less before the deadline.
    std::chrono::milliseconds EndWait() const;
    // After the sink is idle: reports what went wrong, removes a file that recorded nothing.
    void Finish(bool byItself);
    void FinishPendingEnd();
    void EndedByItself();
    void EndedOnTime();
    // Events of the latest recording's run, also after it ended; of the run under way.
    bool IsLatestRunEvent() const;
    bool IsRunEvent() const;
    void AnnounceMove();
    void SaveFingerprint();
    void UpdateSilenceWarning();
    void UpdateWaitingForSound();

    TMP3Out& FSink;
    TInputTap& FTap;
    IRecordingView& FView;
    TState FState = ssIdle;
    bool FPendingEndedByItself = false;
    bool FLeaving = false;
    QString FFile;
    QString FEntry; // in Journal
    bool FFingerprintSaved = false;
    uint64_t FRun = 0; // the sink's run number of the latest recording, ended or not
    size_t FToldLosses = 0;
    int FToldMoves = 0;
    int64_t FListeningSinceMs = 0; // the recording started or resumed
    bool FSilenceShown = false, FSilenceNotified = false;
    bool FWaitingShown = false;
    std::optional<std::chrono::steady_clock::time_point> FDeadline;
    std::optional<std::chrono::milliseconds> FLimit;
    struct TScheduled {
        QDateTime When;
        std::optional<std::chrono::milliseconds> Limit;
    };
    std::optional<TScheduled> FScheduled;
};
