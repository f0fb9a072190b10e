#pragma once

#include "AudioProcessor.h"
#include "CatalogueLogic.h"
#include "DXAudioIn.h"
#include "DesktopNotifier.h"
#include "Dialogs.h"
#include "FreeSpace.h"
#include "LeftOverRepair.h"
#include "MP3Out.h"
#include "MeasurementCache.h"
#include "MediaPlayer.h"
#include "NULLOut.h"
#include "RecorderLogic.h"
#include "RecordingList.h"
#include "RecoveryJournal.h"
#include "SettingsFile.h"
#include "SingleInstance.h"
#include "SleepGuard.h"
#include "SpiCursor.h"
#include "SpiLevelMeter.h"
#include "SpiMovablePng.h"
#include "SpiPngButton.h"
#include "SpiPngImage.h"
#include "WMIn.h"
#include "WaveMixer.h"

#include <QItemSelection>
#include <QMainWindow>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class Tprefs;
class TRecorderApplication;
enum class TLastChance;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;

// The main window: the skinned top band, the recordings list and the status bar, and the engine
// chain DXAudioIn1 -> AudioProcessor1 -> NULLOut1 (monitoring) or MP3Out1 (recording). Its code is
// spread by concern: start-up here, states and commands in Unit1Transport, recording in
// Unit1Recording, the list in Unit1Catalogue, playback in Unit1Playback.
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
    // A command handed over by another launch (a desktop shortcut): run as the window runs its
    // own. Busy, and nothing run, while the program waits for an answer to one of its dialogs;
    // Failed, with the reason, when it did not do what it says: a stop whose file is not finished
    // yet, a record that started nothing. `activationToken` lets the desktop bring the window to
    // the front for a raise. Before `deadline` the launch stops waiting: the command answers
    // before it (AnswerMargin), and an end that needs longer is finished later, as pending.
    TRemoteAnswer RunRemoteCommand(TRemoteCommand command, const QString& activationToken = {},
                                   TCommandDeadline deadline = {});
    // Called once when the program starts on its way out (before its last recording is finished):
    // later launches must no longer hand it commands.
    std::function<void()> OnLeaving;
    // The keyboard table: whether the key event is swallowed.
    bool HandleKey(const TKeyStroke& stroke, bool autoRepeat);

    // Recording.
    QString MakeRecordingFileName() const;
    QString RecordingTimeText();
    void TimerTick();
    TMP3Out* RecordingSink() const { return FRecordingSink; }
    // The program is ending (a signal, the end of the desktop session, the end of its event
    // loop): a recording in progress is finished as Stop finishes it, without playing it. Its
    // file, or the end of an earlier recording still pending, is waited for at most EndWaitLimit;
    // past it the program gives up, says so on the standard error, and EndAbandoned() is set.
    void FinishBeforeQuitting();
    // The same for a program that ends without its window (the display went away): touches no
    // widget, may run on any thread, says on the standard error what became of the file.
    TLastChance FinishWithoutWidgets();
    // The program gave up waiting for a recording's end: its worker may still be writing.
    bool EndAbandoned() const { return FEndAbandoned; }
    // Every way out of the program finishes a recording: a signal (SIGTERM, SIGINT, SIGHUP) by
    // FinishBeforeQuitting, then the program quits; the end of the desktop session as Stop does,
    // without playing; the end of the event loop, whatever ended it, by FinishBeforeQuitting; the
    // display's loss and a fatal error by FinishWithoutWidgets (SetLastChanceFinisher). Undone
    // when the window goes.
    // `endWithoutDisplay` ends the program once its display is gone (empty: _exit).
    void FinishOnEveryWayOut(TRecorderApplication& application,
                             std::function<void()> endWithoutDisplay = {});
    // Shows an error that nothing else caught; the program goes on.
    void ReportUnexpectedError(const QString& text);
    // How long ending a recording may block the window before it goes on without it (10 s).
    std::chrono::milliseconds EndWaitLimit{10000};
    // How long a recording may hear nothing before the window warns (10 s).
    std::chrono::milliseconds SilenceWarningAfter{10000};
    // A recording whose end outlasted EndWaitLimit is finished by the timer once its sink is idle.
    bool EndPending() const { return FEndPending; }

    // The second panel of the status bar: how long the free space of the recordings folder lasts
    // at the chosen quality. Asked for at most every FreeSpaceInterval by the timer, and at once
    // after a recording and a change of folder or quality. FreeSpaceProbe runs on a thread of
    // its own, one probe at a time, and the panel changes when its answer arrives: a folder on a
    // network share that hangs never holds up the window. A test gives its own FreeSpaceProbe.
    TFreeSpaceProbe FreeSpaceProbe = FreeBytesOf;
    std::chrono::milliseconds FreeSpaceInterval{2000};
    void UpdateFreeSpace();

    // The recordings list.
    void LoadRecordings(const QString& folder);
    void RefreshRecordings();
    // RefreshRecordings, then the list by date and time, newest first.
    void RefreshNewestFirst();
    // A click on a column's header.
    void ColumnClick(int column);
    TMp3properties GetMp3Properties(const QString& fileName);
    // The menu items, and the menu about to open (false: it does not open).
    void RenameSelected();
    void DeleteSelected();
    void DeleteAll();
    bool PopupAboutToOpen();
    // Shows the menu at a point of the list, as a right click does.
    void ShowPopup(const QPoint& inList);
    const QString& SelectedName() const { return FSelectedName; }
    bool SortAscending() const { return FSortAscending; }
    // Where the list's measurements are kept between runs.
    TMeasurementCache& Measurements() { return FMeasurements; }

    // The preferences dialog, opened by its button.
    void OpenPreferences();

    // Inputs.
    bool ListRecordingInputs(TDXAudioIn& AudioIn);
    void ComboRecLinesChange();
    void TrackBar1Change();
    bool InputsReady() const { return FInputsReady; }
    // "Enregistrer aussi le son de l'ordinateur", as the user set it ([Input] AddPlayback).
    bool AddPlayback() const { return DXAudioIn1->AddPlayback(); }
    bool UseDestinationVolume() const { return FUseDestinationVolume; }
    // Mixer, destination, source line and capture device of an input of the list.
    struct TRecordingInput {
        int32_t MixerIndex, DestinationIndex, SourceIndex, DeviceIndex;
    };
    const TRecordingInput& RecInput(int index) const { return FRecInputs.at(size_t(index)); }

    // Playback.
    void LoadAndPlaySelected();
    void SetPlayerVolume(int32_t value);
    void ProgressClicked(int x);
    QString PlaybackTimeText();
    // The progress bar's maximum (the loaded file's length, 0 when none) and position.
    int64_t ProgressMaximum() const { return FProgressMaximum; }
    int64_t ProgressPosition() const { return FProgressPosition; }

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
    TRecordingList* Mp3List;
    QMenu* PopupMenu1;
    QAction *Lire, *Renommer, *Supprimer, *Toutsupprimer1;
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
    // No sleep while a recording runs, paused or not, until its file is finished.
    TSleepGuard SleepGuard;
    // Names each recording until its file is finished, so that a crash's is finished next time.
    TRecoveryJournal Journal;
    // Tells the desktop what the user must hear while the window is not in front (a recording
    // of nothing but silence). A test replaces it with one on a bus of its own.
    std::unique_ptr<TDesktopNotifier> Notifier;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTopBand(QWidget* band);
    void CentreOnDesktop();
    void BuildList(QWidget* parent);
    QString ResolveRecordingsFolder();
    void UpdateSleepGuard();
    // What start-up's repair of recordings a crash cut did: listed, and told once shown.
    void LeftOversRepaired(const std::vector<TRecovered>& recovered);
    void ApplyButtonPictures(TSpiPngButton* button, const TButtonPictures& pictures);

    void StartRecording();
    void PauseRecording();
    void ResumeRecording();
    // Ends the recording as Stop does; the new recording then plays unless `play` is false.
    void EndRecording(bool play = true);
    // The recording ends while its file can still be finished: the disk is almost full.
    void EndRecordingForLowSpace();
    // After the recording's sink is idle: reports what went wrong, removes a file that recorded
    // nothing. `byItself`: the user did not end it.
    void FinishEndedRecording(bool byItself);
    // The sink of a recording whose end was pending is idle: its end is finished.
    void FinishPendingEnd();
    // How long ending a recording may wait now: EndWaitLimit, or less before FEndDeadline.
    std::chrono::milliseconds EndWait() const;
    // The program is going: `end` ends what runs, then the file of a recording is waited for, at
    // most EndWaitLimit in all. A failure is told in a box when `inBox` (the user closed the
    // window), otherwise on the standard error only (a signal or the session's end: nobody may
    // be there to answer a box).
    void LeaveAfter(const std::function<void()>& end, bool inBox);
    // After a record command from another launch: waits, a bounded time, until the recording
    // receives sound or its run has ended; false for a run that ended.
    bool RecordingGetsSound();
    void FreeSpaceAnswered(std::optional<uint64_t> bytes);
    void RestartMonitoring();
    void RunSink(TAuOutput& sink);
    void DataHandler(void*& Buffer, uint32_t& Bytes);
    // The meter after `ticks` ticks of 25 ms with the last block's peak.
    void MeterUpdate(int ticks = 1);
    // The window can be seen (shown, not minimised, exposed): the band is drawn and the input
    // listened to only then, once the window has been shown.
    bool Seen() const;
    void WatchVisibility(QObject* watched, QEvent* event);
    void SetSeen(bool seen);
    // Monitoring stops and its stream on the sound server closes, until the window is seen.
    void PauseMonitoring();
    void ListenAgainIfMonitoringEnded();
    // The timer's interval: 25 ms, 100 ms while the meter stays the same, 1 s while unseen.
    void UpdateTimerPace();
    // How many 25 ms ticks one tick of the timer stands for.
    int TicksPerTick() const;
    // The status bar's warning (and the desktop's notification) while a recording hears nothing.
    void UpdateSilenceWarning();
    void WaitNotice();
    void DoneNotice();
    // OnDone and OnThreadException of the recording's run (later events of earlier runs are
    // not the recording's).
    bool IsRecordingRunEvent() const;
    // A recording's sink is running or paused (its file is still open).
    bool RecordingUnderWay() const;
    void RecordingEndedByItself();
    // Events of the latest recording's run, also after it ended: its file was put back
    // (AnnounceMovedRecording tells where, once for each time), audio was lost on the way to
    // the disk.
    bool IsLatestRecordingEvent() const;
    void RecordingFileMoved();
    void AnnounceMovedRecording();
    void RecordingAudioLost();
    // The fingerprint of the recording's first bytes into its journal entry, once it is taken.
    void SaveFingerprint();
    // Steps 5 to 7 of a recording's end: the list shows it first, selected, and it plays.
    void ShowNewRecording(bool play);

    // The list.
    bool LessThan(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
    int CompareEvent(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void Edited(const QString& fileName, const QString& text);
    void ListMouseDown();
    QStringList SelectedFiles() const;
    QString PathOf(const QTreeWidgetItem* item) const;
    // Moves a recording to the Trash after asking; false when it was not moved.
    bool TrashOne(const QString& path);

    void ApplyInput(bool volume);
    void PointAtInput();
    TSystemMixerLine* VolumeLine() const;
    void RelistInputs();
    // The entry a text saved in the settings names (the last that shows it, or else the last that
    // showed it when the list cut every card's name), -1 when none.
    int InputNamed(const QString& text) const;
    // The text the settings keep for listed input `index`: the one they have always kept, unless
    // another input has the same (then the text the list shows, which tells them apart).
    QString StoredInputName(int index) const;
    // Whether entry `index` is the input applied last.
    bool InputInUse(int index) const;
    // Whether the capture mixes what the computer plays in: asked for, and the input in use does
    // not itself record what an output plays.
    bool MixesPlayback() const;
    // Which listed inputs record what an output plays.
    std::vector<bool> PlaybackInputs() const;
    // Monitoring reopens the capture source (when it runs), as a change of input does.
    void ReopenInput();
    void BuildPreferences();
    void ChooseFolder();

    // Playback.
    void PlaybackVolumeChange();
    void PlaybackTick();
    void PlayerPlay();
    void PlayerPause();
    void PlayerStop();
    void SetProgressMaximum(int64_t maximum);
    void FollowPlayerLength();
    void SetProgressPosition(int64_t position);
    TDialogs* FDialogs;
    QDialog* FAboutBox = nullptr;
    std::unique_ptr<TDialogs> FOwnDialogs;
    TSettingsFile FSettings;
    TRecorderState FState = rsIdle;
    QString FRecordingsFolder;
    int32_t FQuality = 1;
    bool FEditing = false;
    TMP3Out* FRecordingSink = nullptr;
    uint64_t FLatestRecordingRun = 0; // MP3Out1's run number of the latest recording, ended or not
    size_t FToldLosses = 0;           // the latest recording's audio losses told so far
    int FToldMoves = 0;               // and the times its file was put back
    QString FRecordingFile;
    QString FJournalEntry;          // the recording's entry in Journal
    bool FFingerprintSaved = false; // its first bytes' fingerprint is in the entry
    QString FRecoveredMessage; // what start-up finished of recordings a crash cut, told once shown
    std::unique_ptr<TLeftOverRepair> FLeftOverRepair;
    std::chrono::steady_clock::time_point FFreeSpaceCheckedAt{};
    std::chrono::steady_clock::time_point FListenAgainAt{}; // the last try to monitor again
    bool FEndPending = false;
    bool FPendingEndedByItself = false;
    bool FQuitting = false;
    bool FEndAbandoned = false;
    TRecorderApplication* FApplication = nullptr; // while FinishOnEveryWayOut holds
    // Set while a command must answer before that time (a command from another launch).
    std::optional<std::chrono::steady_clock::time_point> FEndDeadline;
    // The free-space probe under way, and whether another is wanted once it has answered.
    TFreeSpaceWatch FFreeSpaceWatch{this};
    bool FFreeSpaceWanted = false;
    std::optional<int64_t> FSecondsLeft; // at the last answer
    bool FWaitCursor = false;
    bool FShownOnce = false;
    // Shared with the worker of the running sink.
    std::atomic<int16_t> FPeak{0};
    std::atomic<bool> FInputEnded{false};
    std::atomic<int64_t> FRunBytes{0};    // audio bytes the running sink has taken
    std::atomic<int64_t> FLastSoundMs{0}; // steady clock, the last block that held sound
    std::array<uint8_t, 65536> FBuffer{};
    int32_t FAnimStep = 0;
    int64_t FListeningSinceMs = 0; // steady clock: the recording started or resumed
    bool FSilenceShown = false, FSilenceNotified = false;
    bool FSeen = true;   // the window can be seen (or has not been shown yet)
    int FQuietTicks = 0; // ticks in a row at which the meter showed the same
    // The list.
    int32_t FSortColumn = 1;
    bool FSortAscending = true;
    TSortKind FSortKind = skDateTime;
    QHash<const QTreeWidgetItem*, TListTime> FSortDates; // during a sort by date
    QString FSelectedName;
    TMeasurementCache FMeasurements;
    // Inputs.
    std::array<TRecordingInput, 51> FRecInputs{};
    bool FInputsReady = false;
    bool FUseDestinationVolume = false;
    // Of each listed input, beyond the table above: what it is known by from one listing to the
    // next (its device's identity and its line), and its text as the list showed it before two
    // like-named devices were told apart, by which a setting saved then still finds it.
    struct TListedInput {
        std::string Key;
        QString CutText;
    };
    std::array<TListedInput, 51> FListedInputs{};
    std::string FInputInUse;          // the key of the input applied last
    long double FVolumeSliderSet = 0; // the volume the recording slider shows, as last read or set
    int64_t FProgressMaximum = 0;
    int64_t FProgressPosition = 0;
    int64_t FShownPlaybackSeconds = 0;
    QString FShownPlaybackText;
    int32_t FShownElapsed = 0;
    QString FShownTimeText;
    TMeterHold FMeter;
};
