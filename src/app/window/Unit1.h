#pragma once

#include "AudioProcessor.h"
#include "DXAudioIn.h"
#include "Dialogs.h"
#include "FreeSpace.h"
#include "InputTap.h"
#include "Inputs.h"
#include "LeftOverRepair.h"
#include "MP3Out.h"
#include "MarkedProgressBar.h"
#include "MediaPlayer.h"
#include "Monitoring.h"
#include "NULLOut.h"
#include "Playback.h"
#include "RecorderLogic.h"
#include "RecordingList.h"
#include "RecordingSession.h"
#include "RecordingsModel.h"
#include "SettingsFile.h"
#include "SingleInstance.h"
#include "SpiCursor.h"
#include "SpiLevelMeter.h"
#include "SpiMovablePng.h"
#include "SpiPngButton.h"
#include "SpiPngImage.h"
#include "WMIn.h"
#include "WaveMixer.h"

#include <QItemSelection>
#include <QMainWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class Tprefs;
class TRecorderApplication;
enum class TLastChance;

// The main window: the skinned top band, the recordings list and the status bar, and the engine
// chain DXAudioIn1 -> AudioProcessor1 -> NULLOut1 (monitoring) or MP3Out1 (recording). It shows;
// its parts decide: the recording session (a recording's life), the recordings model (the
// folder's list), playback, the inputs, monitoring. Its code is spread by concern: the window and
// its band here and in Unit1Band, start-up in Unit1Start, states, commands and keys in
// Unit1Transport, what the parts tell in Unit1Recording, the list's actions in Unit1Catalogue,
// playback in Unit1Playback, the timer and its pace in Unit1Ticks, the preferences in
// Unit1Preferences, the free space in Unit1FreeSpace.
class TForm1 : public QMainWindow, private IRecordingView {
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
    // Record as the window's button: with the preferences' time limit ("Arrêter l'enregistrement
    // après"), if any.
    void RecordCommand();
    // Record with that limit (none: until stopped); resumes a paused recording as it is.
    void RecordFor(std::optional<std::chrono::milliseconds> limit);
    // Record as a command from the command line asks: now, or at its time of day (today, or
    // tomorrow once that time has passed today), for its duration or until stopped.
    void RecordAsAsked(const TRemoteOptions& options);
    void PlayCommand();
    void PauseCommand();
    void StopCommand();
    // Stop as the user asks for it (the button, the key, --stop): a scheduled start is called
    // off too.
    void StopByUser();
    // A command handed over by another launch (a desktop shortcut): run as the window runs its
    // own. Busy, and nothing run, while the program waits for an answer to one of its dialogs;
    // Failed, with the reason, when it did not do what it says: a stop whose file is not finished
    // yet, a record that started nothing. `activationToken` lets the desktop bring the window to
    // the front for a raise. Before `deadline` the launch stops waiting: the command answers
    // before it (AnswerMargin), and an end that needs longer is finished later, as pending.
    // A recording it starts lasts `options.RecordFor` when given, otherwise until stopped.
    TRemoteAnswer RunRemoteCommand(TRemoteCommand command, const QString& activationToken = {},
                                   TCommandDeadline deadline = {},
                                   const TRemoteOptions& options = {});
    // The keyboard table: whether the key event is swallowed.
    bool HandleKey(const TKeyStroke& stroke, bool autoRepeat);

    // Recording.
    TRecordingSession& Recording() { return *FSession; }
    QString MakeRecordingFileName() const;
    QString RecordingTimeText();
    void TimerTick();
    TMP3Out* RecordingSink() const { return FSession->Sink(); }
    bool EndPending() const { return FSession->EndPending(); }
    bool EndAbandoned() const { return FSession->Abandoned(); }
    TRecoveryJournal& Journal() { return FSession->Journal; }
    // Every way out of the program finishes a recording: a signal (SIGTERM, SIGINT, SIGHUP), then
    // the program quits; the end of the desktop session as Stop does, without playing; the end of
    // the event loop, whatever ended it; the display's loss and a fatal error without the window
    // (SetLastChanceFinisher). Undone when the window goes. `endWithoutDisplay` ends the program
    // once its display is gone (empty: _exit).
    void FinishOnEveryWayOut(TRecorderApplication& application,
                             std::function<void()> endWithoutDisplay = {});
    void FinishBeforeQuitting() { FSession->FinishBeforeQuitting(); }
    // Shows an error that nothing else caught; the program goes on.
    void ReportUnexpectedError(const QString& text);

    // The second panel of the status bar: how long the free space of the recordings folder lasts
    // at the chosen quality. Asked for at most every FreeSpaceInterval by the timer, and at once
    // after a recording and a change of folder or quality. FreeSpaceProbe runs on a thread of
    // its own, one probe at a time, and the panel changes when its answer arrives: a folder on a
    // network share that hangs never holds up the window. A test gives its own FreeSpaceProbe.
    TFreeSpaceProbe FreeSpaceProbe = FreeBytesOf;
    std::chrono::milliseconds FreeSpaceInterval{2000};
    void UpdateFreeSpace();

    // The recordings list.
    TRecordingsModel& Recordings() { return *FRecordings; }
    void RefreshRecordings();
    // RefreshRecordings, then the list by date and time, newest first.
    void RefreshNewestFirst();
    // A click on a column's header.
    void ColumnClick(int column);
    TMp3properties GetMp3Properties(const QString& fileName);
    // The menu items, and the menu about to open (false: it does not open).
    void RenameSelected();
    void DeleteSelected();
    // "Rogner...": the part to keep asked in the trim dialog, then cut without re-encoding, off
    // the GUI thread, with a progress bar when it takes a while; the original goes to the Trash.
    void TrimSelected();
    QString TrimWithProgress(const QString& path, const TDialogs::TTrimRange& range);
    void DeleteAll();
    bool PopupAboutToOpen();
    // Shows the menu at a point of the list, as a right click does.
    void ShowPopup(const QPoint& inList);
    const QString& SelectedName() const { return FSelectedName; }
    bool SortAscending() const { return FRecordings->SortAscending(); }
    TMeasurementCache& Measurements() { return FRecordings->Measurements(); }

    // The preferences dialog, opened by its button.
    void OpenPreferences();

    // Inputs.
    bool ListRecordingInputs(TDXAudioIn& AudioIn);
    void ComboRecLinesChange();
    void TrackBar1Change();
    bool InputsReady() const { return FInputs->Ready(); }
    // "Enregistrer aussi le son de l'ordinateur", as the user set it ([Input] AddPlayback).
    bool AddPlayback() const { return DXAudioIn1->AddPlayback(); }
    bool UseDestinationVolume() const { return FInputs->UseDestinationVolume(); }
    const TInputs::TRecordingInput& RecInput(int index) const { return FInputs->RecInput(index); }

    // Playback.
    void LoadAndPlaySelected();
    void SetPlayerVolume(int32_t value);
    void ProgressClicked(int x);
    // Page Down and Page Up: the next and the previous marker of the file played.
    void JumpToMarker(bool next);
    // The file loaded moved by `seek` (a click on the bar, a marker), unless a recording has the
    // bar; playing goes on from there.
    void SeekPlayback(const std::function<void()>& seek);
    // The progress bar's maximum (the loaded file's length, 0 when none) and position.
    int64_t ProgressMaximum() const { return FPlayback->Maximum(); }
    int64_t ProgressPosition() const { return FPlayback->Position(); }

    const QString& RecordingsFolder() const { return FRecordingsFolder; }
    int32_t Quality() const { return FQuality; }
    bool Editing() const { return FEditing; }
    // How long the status bar keeps passing news (a marker dropped).
    int PassingStatusMs = 4000;

    // Components, by their names.
    TSpiPngListe* SpiPngListe1;
    TSpiPngImage* SpiPngImage1;
    TSpiPngButton *SpiRecord, *SpiPlay, *SpiPause, *SpiStop, *SpiPngButton1, *SpiPngButton2;
    QLabel* Labelboutons;
    TSpiVuMeter* SpiVuMeter1;
    TSpiMovablePng* VuCircle;
    TSpiCursor *SpiCursor1, *SpiCursor2;
    QLabel* VolumeLabel;
    TMarkedProgressBar* Progress;
    TRecordingList* Mp3List;
    QMenu* PopupMenu1;
    QAction *Lire, *Renommer, *Rogner, *Supprimer, *Toutsupprimer1;
    QComboBox* ComboRecLines; // hidden: the recording inputs
    Tprefs* PrefsDialog;
    QLabel* StatusText; // panel 0 of the status bar
    QLabel* StatusPanel1;
    QTimer* Timer1;
    std::unique_ptr<TDXAudioIn> DXAudioIn1;
    std::unique_ptr<TAudioProcessor> AudioProcessor1;
    // Declared after their input: destroyed first, each stopping its worker.
    std::unique_ptr<TNULLOut> NULLOut1;
    std::unique_ptr<TMP3Out> MP3Out1;
    std::unique_ptr<TMP3In> MP3In1;
    std::unique_ptr<TMediaPlayer> mp3player;
    std::unique_ptr<TSystemMixer> AudioMixer1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window.
    void BuildTopBand(QWidget* band);
    void BuildList(QWidget* parent);
    void BuildPreferences();
    void CentreOnDesktop();
    QString ResolveRecordingsFolder();
    // What start-up's repair of recordings a crash cut did: listed, and told once shown.
    void LeftOversRepaired(const std::vector<TRecovered>& recovered);

    // States and the band.
    void ApplyButtonPictures(TSpiPngButton* button, const TButtonPictures& pictures);
    void WaitNotice();
    void DoneNotice();
    // The meter after `ticks` ticks of 25 ms with the last block's peak.
    void MeterUpdate(int ticks = 1);
    void RecordingTick();
    // The status bar counts down a recording with a time limit.
    void ShowTimeLeft(std::chrono::milliseconds limit);
    // A scheduled start that is due starts.
    void StartScheduledRecording();
    void PlaybackTick();
    // The window can be seen (shown, not minimised, exposed): the band is drawn and the input
    // listened to only then, once the window has been shown.
    bool Seen() const;
    void WatchVisibility(QObject* watched, QEvent* event);
    void SetSeen(bool seen);
    // The timer's interval: 25 ms, 100 ms while the meter stays the same, 1 s while unseen.
    void UpdateTimerPace();
    // How many 25 ms ticks one tick of the timer stands for.
    int TicksPerTick() const;
    // Monitoring listens again, unless a recording has the input.
    void RestartMonitoring();

    // What the recording session tells the window (IRecordingView).
    void RecordingStateChanged() override;
    void Warn(const QString& text) override;
    void Notice(const QString& text) override;
    void Status(const QString& text) override;
    void PassingStatus(const QString& text) override;
    void SilenceWarning(bool shown) override;
    void WaitingForSound(bool waiting) override;
    bool WindowActive() const override;
    void InputTaken() override;
    void InputFree() override;
    void ShowNewRecording(const QString& file, bool play) override;
    void FreeSpaceWanted() override { UpdateFreeSpace(); }
    void FreeSpaceAnswered(std::optional<uint64_t> bytes, bool latest);

    // The list.
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void Edited(const QString& fileName, const QString& text);
    void ListMouseDown();
    QStringList SelectedFiles() const;
    // Moves a recording to the Trash after asking; false when it was not moved.
    bool TrashOne(const QString& path);

    // Playback and the inputs' widgets.
    void PlaybackVolumeChange();
    void PlayerStop();
    // The progress bar shows the playback's range and position.
    void ShowProgress();
    void ShowInputVolume(std::optional<int32_t> level);
    // Monitoring reopens the capture source (when it runs), as a change of input does.
    void ReopenInput();
    void ChooseFolder();

    TDialogs* FDialogs;
    std::unique_ptr<TDialogs> FOwnDialogs;
    QDialog* FAboutBox = nullptr;
    TSettingsFile FSettings;
    // The parts.
    std::unique_ptr<TInputTap> FTap;
    std::unique_ptr<TMonitoring> FMonitoring;
    std::unique_ptr<TRecordingSession> FSession;
    TRecordingsModel* FRecordings; // the list's model, a child of the window
    std::unique_ptr<TPlayback> FPlayback;
    std::unique_ptr<TInputs> FInputs;
    std::unique_ptr<TLeftOverRepair> FLeftOverRepair;
    TRecorderApplication* FApplication = nullptr; // while FinishOnEveryWayOut holds
    // What the window shows of them.
    TRecorderState FState = rsIdle;
    QString FRecordingsFolder;
    int32_t FQuality = 1;
    QString FSelectedName;
    bool FEditing = false;
    QString FRecoveredMessage; // told once the window shows
    TFreeSpaceMonitor FFreeSpace{this};
    TBandPace FPace;
};
