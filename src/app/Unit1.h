#pragma once

#include "AudioProcessor.h"
#include "DXAudioIn.h"
#include "Dialogs.h"
#include "MP3Out.h"
#include "NULLOut.h"
#include "RecorderLogic.h"
#include "SpiCursor.h"
#include "SpiLevelMeter.h"
#include "SpiMovablePng.h"
#include "SpiPngButton.h"
#include "SpiPngImage.h"

#include <QMainWindow>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QTimer;
class QTreeWidget;

// The main window: the skinned top band, the recordings list and the status bar, and the engine
// chain DXAudioIn1 -> AudioProcessor1 -> NULLOut1 (monitoring) or MP3Out1 (recording). Its code is
// spread by concern: start-up here, states and commands in Unit1Transport, recording in
// Unit1Recording.
class TForm1 : public QMainWindow {
public:
    // `dialogs` answers the message boxes (the real ones when nullptr); `settingsFile` is
    // prefs.ini in the working directory unless a test names another.
    explicit TForm1(TDialogs* dialogs = nullptr, QString settingsFile = QStringLiteral("prefs.ini"),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up steps of the window; false when the recorder cannot start.
    bool StartUp();
    // The about box that the information button opens.
    void SetAboutBox(QDialog* about) { FAboutBox = about; }

    // States and commands.
    void SetState(TRecorderState state);
    TRecorderState State() const { return FState; }
    void RecordCommand();
    void PlayCommand();
    void PauseCommand();
    void StopCommand();
    // The keyboard table: whether the key event is swallowed.
    bool HandleKey(int key, bool keypad, bool autoRepeat);

    // Recording.
    QString MakeRecordingFileName() const;
    QString RecordingTimeText();
    void TimerTick();
    TMP3Out* RecordingSink() const { return FRecordingSink; }
    // The program is ending (a signal, the end of the desktop session): a recording in progress
    // is finished as Stop finishes it, without playing it.
    void FinishBeforeQuitting();
    // Shows an error that nothing else caught; the program goes on.
    void ReportUnexpectedError(const QString& text);
    // How long ending a recording may block the window before it goes on without it (10 s).
    std::chrono::milliseconds EndWaitLimit{10000};
    // A recording whose end outlasted EndWaitLimit is finished by the timer once its sink is idle.
    bool EndPending() const { return FEndPending; }

    const QString& RecordingsFolder() const { return FRecordingsFolder; }
    int32_t Quality() const { return FQuality; }
    bool Editing() const { return FEditing; }

    // Components, by their names.
    TSpiPngListe* SpiPngListe1;
    TSpiPngImage* SpiPngImage1;
    TSpiPngButton *SpiRecord, *SpiPlay, *SpiPause, *SpiStop, *SpiPngButton1, *SpiPngButton2;
    QLabel* Labelboutons;
    TSpiVuMeter* SpiVuMeter1;
    TSpiMovablePng* VuCircle;
    TSpiCursor *SpiCursor1, *SpiCursor2;
    QLabel* VolumeLabel;
    QProgressBar* Progress;
    QTreeWidget* Mp3List;
    QLabel* StatusText; // panel 0 of the status bar
    QTimer* Timer1;
    std::unique_ptr<TDXAudioIn> DXAudioIn1;
    std::unique_ptr<TAudioProcessor> AudioProcessor1;
    // Declared after their input: destroyed first, each stopping its worker.
    std::unique_ptr<TNULLOut> NULLOut1;
    std::unique_ptr<TMP3Out> MP3Out1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTopBand(QWidget* band);
    QString ResolveRecordingsFolder();
    void ApplyButtonPictures(TSpiPngButton* button, const TButtonPictures& pictures);

    void StartRecording();
    void PauseRecording();
    void ResumeRecording();
    void EndRecording();
    // After the recording's sink is idle: reports what went wrong, removes a file that recorded
    // nothing. `byItself`: the user did not end it.
    void FinishEndedRecording(bool byItself);
    void RestartMonitoring();
    void RunSink(TAuOutput& sink);
    void DataHandler(void*& Buffer, uint32_t& Bytes);
    void MeterUpdate();
    void WaitNotice();
    void DoneNotice();
    // OnDone and OnThreadException of the recording's run (later events of earlier runs are
    // not the recording's).
    bool IsRecordingRunEvent() const;
    void RecordingEndedByItself();

    TDialogs* FDialogs;
    QDialog* FAboutBox = nullptr;
    std::unique_ptr<TDialogs> FOwnDialogs;
    QString FSettingsFile;
    TRecorderState FState = rsIdle;
    QString FRecordingsFolder;
    int32_t FQuality = 1;
    bool FEditing = false;
    TMP3Out* FRecordingSink = nullptr;
    uint64_t FRecordingRun = 0; // MP3Out1's run number of the recording in progress
    QString FRecordingFile;
    bool FEndPending = false;
    bool FPendingEndedByItself = false;
    bool FQuitting = false;
    bool FWaitCursor = false;
    // Shared with the worker of the running sink.
    std::atomic<int16_t> FPeak{0};
    std::atomic<bool> FInputEnded{false};
    std::atomic<int64_t> FRunBytes{0}; // audio bytes the running sink has taken
    std::array<uint8_t, 65536> FBuffer{};
    int32_t FAnimStep = 0;
    int32_t FShownElapsed = 0;
    QString FShownTimeText;
    TMeterHold FMeter;
};
