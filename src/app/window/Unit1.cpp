// The main window: its components, geometry and start-up.
#include "Unit1.h"

#include "BuildConfig.h"
#include "IniFile.h"
#include "InterfaceFont.h"
#include "MainThreadCall.h"
#include "RecorderApplication.h"
#include "Shell.h"
#include "SkinAssets.h"
#include "WindowSize.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int ClientWidth = 524;
constexpr int ClientHeight = 323; // the height the window opens with; the user may change it
constexpr int TopBand = 104;
// How long start-up waits for a sound server that is there but does not answer yet.
constexpr std::chrono::milliseconds SoundServerStartUpWait{8000};

QLabel* GreyLabel(QWidget* parent, const QString& text, QPoint at) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: grey; background: transparent;");
    label->move(at);
    label->adjustSize();
    return label;
}

TSpiPngButton* Button(QWidget* parent, TSpiPngListe* list, QRect geometry) {
    auto* button = new TSpiPngButton(parent);
    button->SetPngListe(list);
    button->setGeometry(geometry);
    return button;
}

void MakeVolumeSlider(TSpiCursor* slider, TSpiPngListe* list, QRect geometry, int maxi) {
    slider->SetPngListe(list);
    slider->SetOrientation(orVertical);
    slider->setGeometry(geometry);
    slider->Gutter().SetThickness(2);
    slider->Gutter().SetLength(55);
    slider->Gutter().Colors.SetLightOn(0x808080);
    slider->Gutter().Colors.SetLightOff(0x808080);
    slider->SetMini(0);
    slider->SetMaxi(maxi);
    slider->SetStepType(stInteger);
    slider->Loaded();
}

} // namespace

TForm1::TForm1(TDialogs* dialogs, QString settingsFile, QWidget* parent)
    : QMainWindow(parent), FDialogs(dialogs), FSettings(std::move(settingsFile)) {
    if (!FDialogs) {
        FOwnDialogs = std::make_unique<TMessageBoxDialogs>();
        FDialogs = FOwnDialogs.get();
    }
    setWindowTitle(QStringLiteral("LuTem MP3 Recorder"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());
    setFont(InterfaceFont(11));

    SpiPngListe1 = new TSpiPngListe(this);
    LoadSkinPictures(*SpiPngListe1);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* band = new QWidget(central);
    band->setFixedSize(ClientWidth, TopBand);
    BuildTopBand(band);
    layout->addWidget(band);
    BuildList(central);
    layout->addWidget(Mp3List, 1);
    setCentralWidget(central);
    // Panel 0 was 400 pixels wide in a 524-pixel window, which left 124 of panel 1's 200 on
    // screen: panel 0 takes what panel 1 leaves, enough for its longest text.
    // Both panels are as tall as a line of their text from the start: their texts come later
    // (the free space from a thread), when the bar no longer grows for them.
    const int lineHeight = QLabel(QStringLiteral("Éj"), this).sizeHint().height();
    StatusText = new QLabel(this);
    StatusText->setFixedWidth(ClientWidth - 200);
    StatusText->setMinimumHeight(lineHeight);
    statusBar()->addWidget(StatusText);
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setFixedWidth(200);
    StatusPanel1->setMinimumHeight(lineHeight);
    statusBar()->addWidget(StatusPanel1);
    statusBar()->setSizeGripEnabled(false);
    resize(ClientWidth, ClientHeight);

    // The engine chain, wired once.
    DXAudioIn1 = std::make_unique<TDXAudioIn>("DXAudioIn1");
    DXAudioIn1->SetFramesInBuffer(65535);
    DXAudioIn1->SetPollingInterval(200);
    DXAudioIn1->SetSamplesToRead(-1);
    DXAudioIn1->SetDeviceNumber(0);
    DXAudioIn1->SetInBitsPerSample(16);
    DXAudioIn1->SetInChannels(2);
    DXAudioIn1->SetInSampleRate(44100);
    DXAudioIn1->SetRecTime(-1);
    DXAudioIn1->OnOverrun = [](TAuComponent*) {};
    // One capture stream for monitoring and recording: a recording starts with what the meter
    // showed at the press.
    DXAudioIn1->SetKeepDeviceOpen(true);
    AudioProcessor1 = std::make_unique<TAudioProcessor>("AudioProcessor1");
    AudioProcessor1->SetInput(DXAudioIn1.get());
    AudioProcessor1->OnGetData = [this](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        DataHandler(Buffer, Bytes);
    };
    NULLOut1 = std::make_unique<TNULLOut>("NULLOut1");
    NULLOut1->SetInput(AudioProcessor1.get());
    MP3Out1 = std::make_unique<TMP3Out>("MP3Out1");
    MP3Out1->SetInput(AudioProcessor1.get());
    MP3Out1->SetBitRate(mbrAuto);
    MP3Out1->OnDone = [this](TAuComponent*) { DoneNotice(); };
    MP3Out1->OnThreadException = [this](TAuComponent*) {
        if (IsRecordingRunEvent()) RecordingEndedByItself();
    };
    MP3In1 = std::make_unique<TMP3In>("MP3In1");
    MP3In1->SetLoop(false);
    MP3In1->SetEndSample(-1);
    MP3In1->SetHighPrecision(true);
    MP3In1->SetOutputChannels(cnMaxAvailable);
    mp3player = std::make_unique<TMediaPlayer>();
    Notifier = std::make_unique<TDesktopNotifier>(QStringLiteral(LUTEM_APP_ID));
    AudioMixer1 = std::make_unique<TSystemMixer>();
    ComboRecLines = new QComboBox(this);
    ComboRecLines->hide();
    SpiCursor1->OnChange = [this](TSpiCursor*) { TrackBar1Change(); };
    BuildPreferences();

    // The playback volume's label follows its slider, from its stored position on.
    SpiCursor2->OnChange = [this](TSpiCursor*) { PlaybackVolumeChange(); };
    SpiCursor2->SetPosition(1000);

    Timer1 = new QTimer(this);
    Timer1->setInterval(25);
    connect(Timer1, &QTimer::timeout, this, &TForm1::TimerTick);
    qApp->installEventFilter(this);
}

TForm1::~TForm1() {
    if (FApplication) {
        FApplication->OnQuitSignal = nullptr;
        SetLastChanceFinisher({});
    }
    qApp->removeEventFilter(this);
    Timer1->stop();
    mp3player.reset(); // its stream ends before anything it may call
    // The sinks stop their workers before the chain they read goes.
    MP3Out1.reset();
    NULLOut1.reset();
    if (FWaitCursor) QApplication::restoreOverrideCursor();
}

void TForm1::BuildTopBand(QWidget* band) {
    SpiPngImage1 = new TSpiPngImage(band);
    TPNGObject banner;
    banner.AssignImage(SkinBanner());
    SpiPngImage1->SetPngBitmap(banner);
    SpiPngImage1->move(0, 0);
    SpiPngImage1->SetCaption(QStringLiteral("00:00:00"));
    SpiPngImage1->SetCaptionOffset(102, -9);
    // Arial's metrics, whose digits all have one width: the time does not shift as it counts.
    SpiPngImage1->setFont(InterfaceFont(21));
    QPalette grey = SpiPngImage1->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    SpiPngImage1->setPalette(grey);
    SpiPngImage1->SetMultiSelectKey(ssLeft);

    SpiRecord = Button(band, SpiPngListe1, {18, 21, 58, 56});
    SpiPlay = Button(band, SpiPngListe1, {91, 18, 43, 41});
    SpiPause = Button(band, SpiPngListe1, {145, 18, 36, 41});
    SpiStop = Button(band, SpiPngListe1, {187, 18, 37, 41});
    SpiRecord->OnClick = [this](TSpiPngButton*) { RecordCommand(); };
    SpiPlay->OnClick = [this](TSpiPngButton*) { PlayCommand(); };
    SpiPause->OnClick = [this](TSpiPngButton*) { PauseCommand(); };
    SpiStop->OnClick = [this](TSpiPngButton*) { StopCommand(); };
    SpiPlay->OnMouseDown =
        SpiStop->OnMouseDown = [this](TSpiPngButton*, Qt::MouseButton, int, int) { WaitNotice(); };

    Labelboutons = GreyLabel(band, StateLabel(rsIdle), {304, 18});
    SpiVuMeter1 = new TSpiVuMeter(band);
    SpiVuMeter1->setGeometry(297, 20, 4, 48);
    SpiVuMeter1->SetMini(-35);
    SpiVuMeter1->SetMaxi(3);
    SpiVuMeter1->SetDBWarning(-6);
    SpiVuMeter1->SetDBOver(-1);
    SpiVuMeter1->ColorNormal = SpiVuMeter1->ColorWarning = {9344921, 12044999};
    SpiVuMeter1->ColorOver = {0x0000FF, 12044999};
    SpiVuMeter1->SetLevelStyle(lsPlain);
    SpiVuMeter1->SetDBValue(-60);

    VuCircle = new TSpiMovablePng(band);
    VuCircle->setGeometry(303, 48, 19, 20);
    VuCircle->SetPngListe(SpiPngListe1);
    VuCircle->SetShowSelected(ssNone);
    VuCircle->SetIndexNormal(19);
    VuCircle->SetIndexSelected(19);

    SpiCursor1 = new TSpiCursor(band);
    MakeVolumeSlider(SpiCursor1, SpiPngListe1, {254, 5, 32, 80}, 100);
    VolumeLabel = GreyLabel(band, QStringLiteral("Volume: 0"), {367, 55});
    SpiCursor2 = new TSpiCursor(band);
    MakeVolumeSlider(SpiCursor2, SpiPngListe1, {436, 5, 32, 80}, 1000);

    SpiPngButton1 = Button(band, SpiPngListe1, {484, 8, 32, 32});
    SpiPngButton1->SetIndexLeave(17);
    SpiPngButton1->SetIndexOver(18);
    SpiPngButton1->SetIndexDown(17);
    SpiPngButton1->SetIndexDisabled(17);
    SpiPngButton2 = Button(band, SpiPngListe1, {484, 46, 32, 32});
    SpiPngButton2->SetIndexLeave(26);
    SpiPngButton2->SetIndexOver(27);
    SpiPngButton2->SetIndexDown(26);
    SpiPngButton2->SetIndexDisabled(26);
    SpiPngButton1->OnMouseEnter = [this](TSpiPngButton*) {
        StatusText->setText(QStringLiteral(" Préférences et configuration..."));
    };
    SpiPngButton2->OnMouseEnter = [this](TSpiPngButton*) {
        StatusText->setText(QStringLiteral(" Aide et informations..."));
    };
    SpiPngButton2->OnClick = [this](TSpiPngButton*) {
        if (!FAboutBox) return;
        // Over the main window, and never behind it (a Wayland compositor keeps a dialog above
        // the window it belongs to only when told which).
        FAboutBox->winId();
        if (QWindow* about = FAboutBox->windowHandle()) about->setTransientParent(windowHandle());
        FAboutBox->exec();
    };
    SpiPngButton1->OnClick = [this](TSpiPngButton*) { OpenPreferences(); };
    SpiPngButton1->OnMouseLeave =
        SpiPngButton2->OnMouseLeave = [this](TSpiPngButton*) { StatusText->clear(); };

    Progress = new QProgressBar(band);
    Progress->setGeometry(8, 85, 510, 11);
    Progress->setTextVisible(false);
    Progress->setRange(0, 1); // a maximum of 0 makes a Qt progress bar a busy indicator
    Progress->setValue(0);
}

namespace {

// "LuTem mp3 Recordings" in the documents folder, created with every missing level: a new account
// or a minimal install often has no documents folder yet. The documents folder itself when that
// fails, and the home folder when there is no documents folder at all.
QString DefaultRecordingsFolder() {
    QString documents = DocumentsFolder();
    if (documents.isEmpty()) documents = QDir::homePath();
    const QString recordings = documents + "/LuTem mp3 Recordings/";
    QDir().mkpath(recordings);
    if (QFileInfo(recordings).isDir()) return recordings;
    if (QFileInfo(documents).isDir()) return documents + "/";
    return QDir::homePath() + "/";
}

} // namespace

QString TForm1::ResolveRecordingsFolder() {
    const QString fallback = DefaultRecordingsFolder();
    QString folder = QString::fromStdString(FSettings.ReadString(
        "PlaylistPath", CurrentUserName().toStdString(), fallback.toStdString()));
    if (QFileInfo(folder).isDir()) return folder;
    if (FDialogs->AskYesNo(this, "Le dossier: [" + folder + "]" + LfCr +
                                     "n'existe pas. Voulez-vous le créer?")) {
        if (QDir().mkdir(folder)) {
            FDialogs->Inform(this,
                             "Le dossier: [" + folder + "]" + LfCr + "a été crée avec succes");
            return folder;
        }
        FDialogs->Inform(this, "Impossible de créer [" + folder + "]" + LfCr +
                                   "Les enregistrements seront stockés dans" + LfCr + fallback);
        return fallback;
    }
    FDialogs->Inform(this, "Les enregistrements seront stockés dans" + LfCr + fallback);
    return fallback;
}

// The whole window, frame included, in the middle of the desktop's free area: the primary
// screen's without its panels, so that on two monitors it does not straddle their seam. The frame
// is known once the window exists: the first show centres again with it. Where the window system
// places windows itself (Wayland), this is only a wish.
void TForm1::CentreOnDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A Wayland compositor places windows itself.
    if (!screen || OnWayland()) return;
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

void TForm1::LeftOversRepaired(const std::vector<TRecovered>& recovered) {
    const bool repaired = std::any_of(recovered.begin(), recovered.end(), [](const TRecovered& r) {
        return r.Repair.Outcome == TMp3Repair::rpRepaired;
    });
    if (repaired) RefreshNewestFirst();
    FRecoveredMessage = RecoveredMessage(recovered);
    // Once, over the window the user sees; at its first showing when it is not shown yet.
    if (FShownOnce && !FRecoveredMessage.isEmpty())
        FDialogs->Inform(this, std::exchange(FRecoveredMessage, {}));
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShownOnce && !event->spontaneous()) {
        FShownOnce = true;
        CentreOnDesktop();
        // Once, over the window the user now sees.
        if (!FSettings.Trusted())
            QTimer::singleShot(0, this, [this] { FDialogs->Warn(this, FSettings.Distrust()); });
        if (!FRecoveredMessage.isEmpty())
            QTimer::singleShot(
                0, this, [this] { FDialogs->Inform(this, std::exchange(FRecoveredMessage, {})); });
    }
}

bool TForm1::StartUp() {
    KeepWidth(*this, ClientWidth);
    setMinimumHeight(156);
    CentreOnDesktop();
    MP3Out1->SetThreadPriority(tpTimeCritical);
    SetState(rsIdle);
    FRecordingsFolder = ResolveRecordingsFolder();
    if (!FRecordingsFolder.endsWith('/')) FRecordingsFolder += '/';
    RefreshNewestFirst();
    // Recordings a crash or a power cut left unfinished are finished off the GUI thread, and
    // listed again once they are.
    FLeftOverRepair = std::make_unique<TLeftOverRepair>(
        this, Journal.Folder(),
        [this](std::vector<TRecovered> recovered) { LeftOversRepaired(recovered); });
    SpiPngImage1->SetShowSelected(ssNone);
    SpiCursor1->SetIndexBkGrnd(16);
    SpiCursor1->SetIndexKnob(24);
    SpiCursor2->SetIndexBkGrnd(16);
    SpiCursor2->SetIndexKnob(25);
    // A sound server that answers late (one starting with a desktop session under load) is
    // waited for while the splash shows, then its inputs are listed as if it had been there.
    if (DXAudioIn1->DeviceCount() == 0 && DSWaitForCaptureSystem(SoundServerStartUpWait)) {
        DXAudioIn1->RefreshDevices();
        AudioMixer1->Refresh(false);
    }
    ListRecordingInputs(*DXAudioIn1);
    const bool haveInputs = ComboRecLines->count() > 0;
    // Whether what the computer plays is recorded with the input.
    DXAudioIn1->SetAddPlayback(FSettings.ReadInteger("Input", "AddPlayback", 0) != 0);
    if (haveInputs) {
        // The input saved last, by its text: the last equal entry wins, entry 0 otherwise.
        const QString saved = QString::fromStdString(
            FSettings.ReadString("Input", "Name", ComboRecLines->itemText(0).toStdString()));
        ComboRecLines->setCurrentIndex(std::max(0, InputNamed(saved)));
        ComboRecLinesChange();
    } else {
        if (FAboutBox) FAboutBox->hide(); // the splash
        FDialogs->Warn(this, QStringLiteral("Aucun périphérique d'enregistrement compatible n'a "
                                            "été détecté sur votre ordinateur.") +
                                 LfCr +
                                 QStringLiteral("Lutem MP3 Recorder ne peut donc pas démarrer."));
    }
    FQuality = FSettings.ReadInteger("QualityRecord", "Quality", 1);
    MP3Out1->SetBitRate(QualityToBitRate(FQuality));
    UpdateFreeSpace();
    RunSink(*NULLOut1);
    Timer1->start();
    return haveInputs;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The program ends with its window: Stop, and a recording's file waited for a bounded time.
    if (!FEndAbandoned) LeaveAfter([this] { StopCommand(); }, true);
    QMainWindow::closeEvent(event);
}
