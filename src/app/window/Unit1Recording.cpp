// What the recording session tells the window, and the window's part in the program's ways out.
#include "Unit1.h"

#include "ErrorTexts.h"
#include "RecorderApplication.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSessionManager>
#include <QTimer>

QString TForm1::MakeRecordingFileName() const {
    return ::MakeRecordingFileName(FRecordingsFolder, QDateTime::currentDateTime());
}

QString TForm1::RecordingTimeText() {
    // Asked 40 times a second; the text changes twice a second.
    const int32_t elapsed = MP3Out1->ElapsedSeconds();
    if (elapsed != FPace.ShownElapsed || FPace.ShownTimeText.isEmpty()) {
        FPace.ShownElapsed = elapsed;
        FPace.ShownTimeText = ::RecordingTimeText(elapsed);
    }
    return FPace.ShownTimeText;
}

void TForm1::RecordingStateChanged() {
    switch (FSession->State()) {
    case TRecordingSession::ssRecording:
        // What the last timed recording or start said is over with a new recording.
        if (StatusText->text().startsWith(TimedEndStatus({}).section(':', 0, 0)) ||
            StatusText->text() == ScheduleCancelledStatus())
            StatusText->clear();
        SetState(rsRecording);
        break;
    case TRecordingSession::ssPaused:
        SetState(rsRecordPaused);
        break;
    default:
        // Ending, or over: the window waits (the new recording may play once it is listed).
        if (FState == rsRecording || FState == rsRecordPaused) SetState(rsIdle);
        UpdateTimerPace();
        break;
    }
}

void TForm1::Warn(const QString& text) {
    FDialogs->Warn(this, text);
}

void TForm1::Notice(const QString& text) {
    FDialogs->Notice(this, text);
}

void TForm1::Status(const QString& text) {
    StatusText->setText(text);
    // Drawn now: the window may wait for a disk next.
    StatusText->repaint();
}

void TForm1::PassingStatus(const QString& text) {
    Status(text);
    QTimer::singleShot(PassingStatusMs, this, [this, text] {
        if (StatusText->text() == text) StatusText->clear();
    });
}

void TForm1::SilenceWarning(bool shown) {
    const QString warning = SilenceWarningText();
    if (shown) {
        // Said again after the pointer's texts took the panel.
        if (StatusText->text() != warning) StatusText->setText(warning);
        if (StatusText->styleSheet().isEmpty())
            StatusText->setStyleSheet(QStringLiteral("color: #C00000;"));
        return;
    }
    if (StatusText->text() == warning) StatusText->clear();
    StatusText->setStyleSheet({});
}

void TForm1::WaitingForSound(bool waiting) {
    const QString text = WaitingForSoundText();
    if (waiting) {
        if (StatusText->text() != text) StatusText->setText(text);
    } else if (StatusText->text() == text) {
        StatusText->clear();
    }
}

bool TForm1::WindowActive() const {
    return isActiveWindow();
}

void TForm1::InputTaken() {
    FMonitoring->Stop();
}

void TForm1::InputFree() {
    RestartMonitoring();
}

void TForm1::RestartMonitoring() {
    // One sink at a time: a recording, or one whose end is pending, has the input.
    if (FSession->Sink()) return;
    FMonitoring->Restart(FPace.Seen);
}

// Steps 5 to 7 of a recording's end: the list shows it first, selected, and it plays.
void TForm1::ShowNewRecording(const QString& file, bool play) {
    RefreshNewestFirst();
    // A run that recorded nothing left no file, and a file put back outside the folder is not in
    // the list: nothing new to select or play.
    const QFileInfo info(file);
    if (!info.isFile() || QDir(info.absolutePath()) != QDir(FRecordingsFolder)) return;
    // Its own row: the first by date unless another file claims a later time (a copy from a
    // device whose clock is ahead, two recordings in one two-second step of the dates).
    const int row = FRecordings->RowOf(info.fileName());
    if (row < 0) return;
    Mp3List->SelectRow(row);
    if (play) LoadAndPlaySelected();
}

void TForm1::FinishOnEveryWayOut(TRecorderApplication& application,
                                 std::function<void()> endWithoutDisplay) {
    FApplication = &application;
    application.OnQuitSignal = [this](int) {
        // Whoever would answer a box is gone: none may hold the end up (at start-up with no
        // sound server, a box waits for an answer).
        TMessageBoxDialogs::EndOfProgram();
        FSession->FinishBeforeQuitting();
        QApplication::quit();
    };
    // The session may end at any moment, or its end be cancelled: the file is finished now and
    // the program goes on until it is told to quit.
    connect(&application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (!FSession->UnderWay()) return;
        FSession->End(false);
        RestartMonitoring();
    });
    connect(&application, &QCoreApplication::aboutToQuit, this,
            [this] { FSession->FinishBeforeQuitting(); });
    SetLastChanceFinisher([this] { return FSession->FinishWithoutWidgets(); },
                          std::move(endWithoutDisplay));
}

void TForm1::ReportUnexpectedError(const QString& text) {
    FDialogs->Warn(this, UnexpectedErrorMessage(text));
}
