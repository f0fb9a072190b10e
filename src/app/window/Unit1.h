#pragma once

#include "AudioProcessor.h"
#include "CatalogueLogic.h"
#include "DXAudioIn.h"
#include "Dialogs.h"
#include "FreeSpace.h"
#include "MP3Out.h"
#include "MeasurementCache.h"
#include "MediaPlayer.h"
#include "NULLOut.h"
#include "RecorderLogic.h"
#include "RecordingList.h"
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
    // own. False, and nothing run, while the program waits for an answer to one of its dialogs.
    // `activationToken` lets the desktop bring the window to the front for a raise.
    bool RunRemoteCommand(TRemoteCommand command, const QString& activationToken = {});
    // The keyboard table: whether the key event is swallowed.
    bool HandleKey(const TKeyStroke& stroke, bool autoRepeat);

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

    // The second panel of the status bar: how long the free space of the recordings folder lasts
    // at the chosen quality. Read at most every FreeSpaceInterval by the timer, and at once after
    // a recording and a change of folder or quality. A test gives its own FreeSpaceProbe.
    std::function<std::optional<uint64_t>(const QString& folder)> FreeSpaceProbe = FreeBytesOf;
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
    void RestartMonitoring();
    void RunSink(TAuOutput& sink);
    void DataHandler(void*& Buffer, uint32_t& Bytes);
    void MeterUpdate();
    void WaitNotice();
    void DoneNotice();
    // OnDone and OnThreadException of the recording's run (later events of earlier runs are
    // not the recording's).
    bool IsRecordingRunEvent() const;
    // A recording's sink is running or paused (its file is still open).
    bool RecordingUnderWay() const;
    void RecordingEndedByItself();
    // Steps 5 to 7 of a recording's end: the list shows it first, selected, and it plays.
    void ShowNewRecording(bool play);

    // The list.
    bool LessThan(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
    int CompareEvent(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    QString Edited(QTreeWidgetItem* item, const QString& text);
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
    // Whether entry `index` is the input applied last.
    bool InputInUse(int index) const;
    void BuildPreferences();
    void ChooseFolder();

    // Playback.
    void PlaybackVolumeChange();
    void PlaybackTick();
    void PlayerPlay();
    void PlayerPause();
    void PlayerStop();
    void SetProgressMaximum(int64_t maximum);
    void SetProgressPosition(int64_t position);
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
    std::chrono::steady_clock::time_point FFreeSpaceCheckedAt{};
    bool FEndPending = false;
    bool FPendingEndedByItself = false;
    bool FQuitting = false;
    bool FWaitCursor = false;
    bool FShownOnce = false;
    // Shared with the worker of the running sink.
    std::atomic<int16_t> FPeak{0};
    std::atomic<bool> FInputEnded{false};
    std::atomic<int64_t> FRunBytes{0}; // audio bytes the running sink has taken
    std::array<uint8_t, 65536> FBuffer{};
    int32_t FAnimStep = 0;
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
