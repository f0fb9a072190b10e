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
    FQuietTicks = 0;
    UpdateTimerPace(); // anything but waiting moves at the band's full pace
    UpdateSleepGuard();
    Labelboutons->setText(StateLabel(state));
    Labelboutons->adjustSize();
    const TTransportPictures pictures = PicturesOf(state);
    ApplyButtonPictures(SpiRecord, pictures.Record);
    ApplyButtonPictures(SpiPlay, pictures.Play);
    ApplyButtonPictures(SpiPause, pictures.Pause);
    ApplyButtonPictures(SpiStop, pictures.Stop);
}

// Held from the start of a recording until its file is finished (the sink is let go then).
void TForm1::UpdateSleepGuard() {
    SleepGuard.SetHeld(FState == rsRecording || FState == rsRecordPaused || FRecordingSink);
}

void TForm1::RecordCommand() {
    if (FState == rsPlaying || FState == rsPlayPaused) StopCommand();
    if (FRecordingSink && FRecordingSink->Status() == osPaused) {
        ResumeRecording();
        return;
    }
    if (FState == rsIdle && !FRecordingSink) StartRecording();
}

void TForm1::PlayCommand() {
    if (RecordingUnderWay()) {
        EndRecording(); // ends by playing the new recording
        RestartMonitoring();
    }
    try {
        if (!Mp3List->selectedItems().isEmpty() && !mp3player->FileName().empty() &&
            FState != rsPlaying) {
            PlayerPlay();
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
            PlayerPause();
            SetState(rsPlayPaused);
            break;
        case rsRecording:
            PauseRecording();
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

void TForm1::StopCommand() {
    if (RecordingUnderWay()) {
        EndRecording();
    } else {
        SetProgressPosition(0);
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
                                       TCommandDeadline deadline) {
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
    if (deadline) FEndDeadline = *deadline - AnswerMargin;
    if (command == TRemoteCommand::Toggle)
        command = RecordingUnderWay() ? TRemoteCommand::Stop : TRemoteCommand::Record;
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
            Form.FEndDeadline.reset();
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
        const bool pending = FEndPending;
        RecordCommand();
        if (!RecordingUnderWay())
            return failed(pending ? RecordWhileEndPendingMessage() : NothingStartedMessage());
        if (!RecordingGetsSound())
            return failed(StartFailedMessage(QString::fromStdString(MP3Out1->ThreadErrorText())));
        break;
    }
    case TRemoteCommand::Pause:
        PauseCommand();
        break;
    case TRemoteCommand::Stop:
    case TRemoteCommand::Toggle:
        StopCommand();
        // Stopped, but its file is not finished yet: the disk has not answered.
        if (FEndPending) return failed(EndStillPendingMessage(FRecordingFile));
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
        StopCommand();
        return false;
    case cmdPause:
        PauseCommand();
        return false;
    case cmdRecord:
        RecordCommand();
        return false;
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
    if (!isActiveWindow() || FEditing) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return HandleKey(
        {key->key(), bool(key->modifiers() & Qt::KeypadModifier), key->nativeScanCode()},
        key->isAutoRepeat());
}

void TForm1::WaitNotice() {
    if (!RecordingUnderWay()) return;
    StatusText->setText(QStringLiteral("Merci de patienter un instant..."));
    if (!FWaitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    FWaitCursor = true;
}

void TForm1::DoneNotice() {
    StatusText->clear();
    if (FWaitCursor) QApplication::restoreOverrideCursor();
    FWaitCursor = false;
    if (!IsRecordingRunEvent()) return;
    // The late end of a recording the user ended: finished as such.
    if (FEndPending) {
        if (FRecordingSink->Status() == osIdle) FinishPendingEnd();
        return;
    }
    // A run that ended while the recording was still ours ended by itself.
    RecordingEndedByItself();
}
