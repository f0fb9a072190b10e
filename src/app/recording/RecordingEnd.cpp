// A recording's end: by the user, by itself, before the disk is full, pending on a disk that does
// not answer, and on every way out of the program.
#include "RecordingSession.h"

#include "Dialogs.h"
#include "ErrorTexts.h"
#include "EventHandler.h"
#include "InputTap.h"
#include "MP3Out.h"
#include "RecorderApplication.h"
#include "RecorderLogic.h"

#include <QFile>
#include <QFileInfo>

#include <thread>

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

std::chrono::milliseconds TRecordingSession::EndWait() const {
    if (!FDeadline) return EndWaitLimit;
    return std::min(EndWaitLimit, Until(*FDeadline));
}

void TRecordingSession::End(bool play) {
    if (!UnderWay()) return;
    SetState(ssEnding);
    FSink.Stop(true);
    // The worker finishes the file without the main thread. A disk that does not answer must not
    // freeze the window for good: past the limit the timer finishes the end.
    if (!WaitUntilIdle(FSink, EndWait())) {
        SetState(ssEndPending);
        // Leaving, the caller waits for what is left and tells how it ended.
        if (!FLeaving) FView.Warn(EndStillPendingMessage(FFile));
        return;
    }
    Finish(false);
    FView.ShowNewRecording(FFile, play && !FLeaving);
}

// A recording that ended without the user: the file keeps what was written, the window goes back
// to waiting, and the user hears why.
void TRecordingSession::EndedByItself() {
    // A recording whose end is pending was ended by the user: its end reports what went wrong.
    if (!UnderWay()) return;
    SetState(ssEnding);
    FSink.Stop(true);
    if (!WaitUntilIdle(FSink, EndWaitLimit)) {
        FPendingEndedByItself = true;
        SetState(ssEndPending);
        return; // the timer finishes it, and reports it then
    }
    Finish(true);
    // Listed and selected, but not played: the user has just been told something went wrong.
    FView.ShowNewRecording(FFile, false);
    FView.InputFree();
}

// A timed recording holds its time: finished as Stop finishes it, listed and selected, but not
// played: whoever set it may not be there.
void TRecordingSession::EndedOnTime() {
    if (!UnderWay()) return;
    SetState(ssEnding);
    FSink.Stop(true);
    if (!WaitUntilIdle(FSink, EndWaitLimit)) {
        SetState(ssEndPending);
        FView.Warn(EndStillPendingMessage(FFile));
        return;
    }
    const QString file = FFile;
    Finish(false);
    FView.ShowNewRecording(file, false);
    FView.InputFree();
    FView.Status(TimedEndStatus(file));
}

void TRecordingSession::EndForLowSpace() {
    const QString file = FFile;
    // Finished as Stop finishes it, listed and selected, not played: the user has a message to
    // read first.
    End(false);
    // A disk that no longer answers: the user was told the end is pending, and hears how it
    // ended once it has.
    if (FState == ssEndPending) return;
    FView.InputFree();
    FView.Warn(DiskAlmostFullMessage(file, QFileInfo(file).isFile()));
}

void TRecordingSession::Finish(bool byItself) {
    // Put back at the very end, or its event is still on its way: the user hears of it now.
    AnnounceMove();
    SaveFingerprint();
    const QString error = QString::fromStdString(FSink.ThreadErrorText());
    const bool nothing = FTap.RunBytes() == 0;
    // The file is as finished as it will be: nothing is left to do after a crash. Unless its end
    // failed (a full disk, an I/O error): the next start finishes it.
    if (error.isEmpty() || nothing || !QFileInfo(FFile).isFile()) Journal.Close(FEntry);
    FEntry.clear();
    FPendingEndedByItself = false;
    FLimit.reset();
    SetState(ssIdle);
    UpdateSilenceWarning(); // a recording that is over hears nothing, and warns of nothing
    FView.FreeSpaceWanted();
    if (nothing) {
        // Nothing was recorded: no empty file is left behind to be listed.
        QFile::remove(FFile);
        // A voice-activated one waited for sound all along (and heard its input, when it ended
        // by itself: one that never did could not start).
        if (byItself || !error.isEmpty())
            FView.Warn(FTap.VoiceActivated() && FTap.InputBytes() > 0
                           ? StoppedWhileWaitingMessage(error)
                           : StartFailedMessage(error));
        else if (FTap.VoiceActivated())
            FView.Status(NothingHeardStatus());
        return;
    }
    // Its file deleted with nowhere to put it back: nothing is kept to speak of.
    if ((byItself || !error.isEmpty()) && !QFileInfo(FFile).isFile())
        FView.Warn(RecordingLostMessage(error));
    else if (byItself)
        FView.Warn(RecordingStoppedMessage(error, FFile));
    else if (!error.isEmpty())
        FView.Warn(FinishFailedMessage(error, FFile));
}

// The sink of a recording whose end was pending is idle: its end is finished.
void TRecordingSession::FinishPendingEnd() {
    Finish(FPendingEndedByItself);
    if (FLeaving) return;
    // Listed and selected, not played: the user moved on meanwhile.
    FView.ShowNewRecording(FFile, false);
    FView.InputFree();
}

void TRecordingSession::FinishBeforeQuitting() {
    if (FState == ssAbandoned) return;
    LeaveAfter([this] { End(false); }, false);
}

void TRecordingSession::LeaveAfter(const std::function<void()>& end, bool inBox) {
    if (!FLeaving && OnLeaving) OnLeaving();
    FLeaving = true;
    const auto deadline = std::chrono::steady_clock::now() + EndWaitLimit;
    FDeadline = deadline;
    end();
    FDeadline.reset();
    if (FState != ssEndPending) return;
    FView.Status(EndWaitNotice());
    if (WaitUntilIdle(FSink, Until(deadline))) {
        FinishPendingEnd();
        return;
    }
    SetState(ssAbandoned);
    const QString message = EndAbandonedMessage(FFile, WholeSeconds(EndWaitLimit));
    if (inBox)
        FView.Warn(message);
    else
        SayOnStandardError(message);
}

TLastChance TRecordingSession::FinishWithoutWidgets() {
    if (FState == ssIdle) return TLastChance::Nothing;
    // Its last events would wait for a main thread that no longer runs the window.
    if (TEventHandler* events = EventHandler()) {
        events->MuteSink(&FSink);
        events->DiscardEventsOf(&FSink);
    }
    const bool abandoned = FState == ssAbandoned;
    if (FState != ssEndPending && !abandoned) FSink.Stop(true);
    if (!WaitUntilIdle(FSink, abandoned ? std::chrono::milliseconds(0) : EndWaitLimit)) {
        SayOnStandardError(EndAbandonedMessage(FFile, WholeSeconds(EndWaitLimit)));
        return TLastChance::GaveUp;
    }
    // Nothing was recorded: no empty file is left behind.
    if (FTap.RunBytes() == 0)
        QFile::remove(FFile);
    else
        SayOnStandardError(AbruptEndMessage(FFile));
    return TLastChance::Finished;
}
