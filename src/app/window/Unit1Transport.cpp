// The main window's states, its four transport commands and the keyboard.
#include "Unit1.h"

#include "ErrorTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTreeWidget>

#include <utility>

void TForm1::ApplyButtonPictures(TSpiPngButton* button, const TButtonPictures& pictures) {
    button->SetIndexLeave(pictures.Leave);
    button->SetIndexOver(pictures.Over);
    button->SetIndexDown(pictures.Down);
}

void TForm1::SetState(TRecorderState state) {
    FState = state;
    FPace.QuietTicks = 0;
    UpdateTimerPace(); // anything but waiting moves at the band's full pace
    Labelboutons->setText(StateLabel(state));
    Labelboutons->adjustSize();
    const TTransportPictures pictures = PicturesOf(state);
    ApplyButtonPictures(SpiRecord, pictures.Record);
    ApplyButtonPictures(SpiPlay, pictures.Play);
    ApplyButtonPictures(SpiPause, pictures.Pause);
    ApplyButtonPictures(SpiStop, pictures.Stop);
}

void TForm1::RecordCommand() {
    RecordFor(FSession->StopAfter());
}

void TForm1::RecordFor(std::optional<std::chrono::milliseconds> limit) {
    if (FState == rsPlaying || FState == rsPlayPaused) StopCommand();
    if (FSession->State() == TRecordingSession::ssPaused) {
        FSession->Resume();
        return;
    }
    if (FState == rsIdle && FSession->State() == TRecordingSession::ssIdle)
        FSession->Start(FRecordingsFolder, FFreeSpace.SecondsLeft(), limit);
}

void TForm1::RecordAsAsked(const TRemoteOptions& options) {
    if (!options.At) {
        RecordFor(options.RecordFor);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime when(now.date(), *options.At);
    if (when <= now) when = when.addDays(1);
    FSession->ScheduleStart(when, options.RecordFor);
    const QString at = options.At->toString(options.At->second() ? QStringLiteral("HH:mm:ss")
                                                                 : QStringLiteral("HH:mm"));
    Status(ScheduledStatus(at, when.date() != now.date()));
}

void TForm1::StartScheduledRecording() {
    const std::optional<QDateTime> when = FSession->ScheduledStart();
    const std::optional<std::chrono::milliseconds> limit = FSession->TakeScheduledStart();
    if (StatusText->text().startsWith(ScheduledStatus({}).section(QLatin1Char(' '), 0, 2)))
        Status({});
    if (FSession->State() == TRecordingSession::ssIdle) {
        RecordFor(limit);
    } else {
        // A recording under way at that moment goes on as it is, and the user hears why the
        // other did not start.
        FDialogs->Notice(this, ScheduledStartSkippedMessage(when->time().toString(
                                   when->time().second() ? "HH:mm:ss" : "HH:mm")));
    }
    FSession->CancelScheduledStart(); // the computer may sleep again unless a recording runs
}

void TForm1::PlayCommand() {
    if (FSession->UnderWay()) {
        FSession->End(); // ends by playing the new recording
        RestartMonitoring();
    }
    try {
        if (Mp3List->SelectedRow() >= 0 && FPlayback->Loaded() && FState != rsPlaying) {
            FPlayback->Play();
            SetState(rsPlaying);
        }
    } catch (...) {
        SetState(rsIdle);
    }
}

void TForm1::PauseCommand() {
    try {
        switch (FState) {
        case rsPlaying:
            FPlayback->Pause();
            SetState(rsPlayPaused);
            break;
        case rsRecording:
            FSession->Pause();
            break;
        case rsPlayPaused:
            PlayCommand();
            break;
        case rsRecordPaused:
            RecordCommand();
            break;
        case rsIdle:
            break;
        }
    } catch (...) {
        SetState(rsIdle);
    }
}

void TForm1::StopByUser() {
    // The user's Stop also calls off a recording that was to start later; the window's own stops
    // (before playing, before the preferences) do not.
    if (FSession->ScheduledStart()) {
        FSession->CancelScheduledStart();
        Status(ScheduleCancelledStatus());
    }
    StopCommand();
}

void TForm1::StopCommand() {
    if (FSession->UnderWay()) {
        FSession->End();
    } else {
        FPlayback->SetPosition(0);
        ShowProgress();
        if (FState != rsPlaying && FState != rsPlayPaused) return;
        PlayerStop();
    }
    RestartMonitoring();
}

namespace {

void BringToFront(QWidget& window, const QString& activationToken) {
    // Qt's Wayland and X11 back ends take the launch's token from the environment at the
    // activation request.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
        qputenv("DESKTOP_STARTUP_ID", activationToken.toLatin1());
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

} // namespace

TRemoteAnswer TForm1::RunRemoteCommand(TRemoteCommand command, const QString& activationToken,
                                       TCommandDeadline deadline, const TRemoteOptions& options) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (command != TRemoteCommand::Raise) return {TRemoteAnswer::Busy, {}};
        // The windows come back, the one waiting for an answer in front: a window manager may
        // have minimised them together, and nothing else would show them again.
        BringToFront(*this, activationToken);
        BringToFront(*modal, activationToken);
        return {TRemoteAnswer::Done, {}};
    }
    // Waits for the file's end or a recording's first sound stop where the launch would no
    // longer hear the answer.
    if (deadline) FSession->SetDeadline(*deadline - AnswerMargin);
    if (command == TRemoteCommand::Toggle)
        command = FSession->UnderWay() ? TRemoteCommand::Stop : TRemoteCommand::Record;
    // The command's messages show once it has answered: the launch that asked for Stop hears that
    // it ran (its file is finished) rather than wait for somebody to close a box.
    TDeferredDialogs deferred(*FDialogs);
    TDialogs* const own = std::exchange(FDialogs, &deferred);
    struct TRestore {
        TForm1& Form;
        TDialogs* Own;
        TDeferredDialogs& Deferred;
        ~TRestore() {
            Form.FDialogs = Own;
            Form.FSession->SetDeadline(std::nullopt);
            Deferred.Post(&Form);
        }
    } restore{*this, own, deferred};
    auto failed = [&](const QString& otherwise) {
        return TRemoteAnswer{TRemoteAnswer::Failed, deferred.FirstWarning().isEmpty()
                                                        ? otherwise
                                                        : deferred.FirstWarning()};
    };
    switch (command) {
    case TRemoteCommand::Raise:
        // Before the splash ends the window is not shown yet; it comes up by itself.
        if (isVisible()) BringToFront(*this, activationToken);
        break;
    case TRemoteCommand::Record: {
        const bool pending = FSession->EndPending();
        // A limit is a new recording's: one under way is not cut short by surprise.
        if (options.RecordFor && !options.At && FSession->State() != TRecordingSession::ssIdle)
            return failed(LimitForRecordingUnderWayMessage());
        RecordAsAsked(options);
        if (options.At) break; // it starts later: what it does then is seen then
        if (!FSession->UnderWay())
            return failed(pending ? RecordWhileEndPendingMessage() : NothingStartedMessage());
        if (!FSession->GetsSound())
            return failed(StartFailedMessage(QString::fromStdString(MP3Out1->ThreadErrorText())));
        break;
    }
    case TRemoteCommand::Pause:
        PauseCommand();
        break;
    case TRemoteCommand::Mark:
        if (const QString why = FSession->AddMarker(); !why.isEmpty()) return failed(why);
        break;
    case TRemoteCommand::Stop:
    case TRemoteCommand::Toggle:
        StopByUser();
        // Stopped, but its file is not finished yet: the disk has not answered.
        if (FSession->EndPending()) return failed(EndStillPendingMessage(FSession->File()));
        // Finished, but not as it should be, or not where the window said it was: told.
        if (!deferred.FirstWarning().isEmpty()) return failed({});
        break;
    }
    return {TRemoteAnswer::Done, {}};
}

bool TForm1::HandleKey(const TKeyStroke& stroke, bool autoRepeat) {
    if (autoRepeat) return true; // a key held down runs its command once
    switch (CommandOfKey(stroke)) {
    case cmdPlay:
        PlayCommand();
        return false;
    case cmdStop:
        StopByUser();
        return false;
    case cmdPause:
        PauseCommand();
        return false;
    case cmdRecord:
        RecordCommand();
        return false;
    case cmdMark:
        // Told in the status bar either way: a key has no box to answer.
        if (const QString why = FSession->AddMarker(); !why.isEmpty())
            PassingStatus(QLatin1Char(' ') + why);
        return true;
    case cmdPreviousMarker:
    case cmdNextMarker:
        JumpToMarker(CommandOfKey(stroke) == cmdNextMarker);
        return true;
    case cmdNone:
        return true; // other keys have no effect in the main window
    }
    return true;
}

// Sees every event of the program: key presses before the focused control does, and the mouse
// button released over the progress bar, which seeks.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    WatchVisibility(watched, event);
    if (watched == Progress && event->type() == QEvent::MouseButtonRelease) {
        ProgressClicked(static_cast<QMouseEvent*>(event)->position().toPoint().x());
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    // A key event travels up from the focused widget to its parents: act on it once.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (watched != target) return false;
    // Keys are the window's when its own controls have the focus: an open menu (the list's),
    // whose arrows and Enter choose its items, has it then.
    if (target->window() != this) return false;
    if (!isActiveWindow() || FEditing) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return HandleKey(
        {key->key(), bool(key->modifiers() & Qt::KeypadModifier), key->nativeScanCode()},
        key->isAutoRepeat());
}

void TForm1::WaitNotice() {
    if (!FSession->UnderWay()) return;
    StatusText->setText(QStringLiteral("Merci de patienter un instant..."));
    if (!FPace.WaitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    FPace.WaitCursor = true;
}

void TForm1::DoneNotice() {
    StatusText->clear();
    if (FPace.WaitCursor) QApplication::restoreOverrideCursor();
    FPace.WaitCursor = false;
    FSession->RunDone();
}
