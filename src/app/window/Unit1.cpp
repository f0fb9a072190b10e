// The main window: its components, the parts that decide for it, and its top band.
#include "Unit1.h"

#include "BuildConfig.h"
#include "InterfaceFont.h"
#include "RecorderApplication.h"
#include "SkinAssets.h"
#include "Unit1Geometry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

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
    FTap = std::make_unique<TInputTap>(*DXAudioIn1);
    AudioProcessor1 = std::make_unique<TAudioProcessor>("AudioProcessor1");
    AudioProcessor1->SetInput(DXAudioIn1.get());
    AudioProcessor1->OnGetData = [this](TAuComponent*, void*& Buffer, uint32_t& Bytes) {
        if (!FTap->Read(Buffer, Bytes)) AudioProcessor1->HoldBack();
    };
    NULLOut1 = std::make_unique<TNULLOut>("NULLOut1");
    NULLOut1->SetInput(AudioProcessor1.get());
    MP3Out1 = std::make_unique<TMP3Out>("MP3Out1");
    MP3Out1->SetInput(AudioProcessor1.get());
    MP3Out1->SetBitRate(mbrAuto);
    MP3In1 = std::make_unique<TMP3In>("MP3In1");
    MP3In1->SetLoop(false);
    MP3In1->SetEndSample(-1);
    MP3In1->SetHighPrecision(true);
    MP3In1->SetOutputChannels(cnMaxAvailable);
    mp3player = std::make_unique<TMediaPlayer>();
    AudioMixer1 = std::make_unique<TSystemMixer>();
    ComboRecLines = new QComboBox(this);
    ComboRecLines->hide();

    // The parts.
    FMonitoring = std::make_unique<TMonitoring>(*NULLOut1, *DXAudioIn1, *FTap);
    FSession =
        std::make_unique<TRecordingSession>(*MP3Out1, *FTap, static_cast<IRecordingView&>(*this));
    FSession->Notifier = std::make_unique<TDesktopNotifier>(QStringLiteral(LUTEM_APP_ID));
    MP3Out1->OnDone = [this](TAuComponent*) { DoneNotice(); };
    MP3Out1->OnThreadException = [this](TAuComponent*) { FSession->RunFailed(); };
    FPlayback = std::make_unique<TPlayback>(*mp3player);
    FInputs = std::make_unique<TInputs>(*AudioMixer1, *DXAudioIn1, *ComboRecLines,
                                        [this](const QString& text) { Warn(text); });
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
    // The sinks' workers stop before the parts their callbacks reach go, and the parts go before
    // the sinks they hold; the sinks go before the chain they read.
    MP3Out1->ShutdownWorker();
    NULLOut1->ShutdownWorker();
    FSession.reset();
    FMonitoring.reset();
    MP3Out1.reset();
    NULLOut1.reset();
    if (FPace.WaitCursor) QApplication::restoreOverrideCursor();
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
    SpiStop->OnClick = [this](TSpiPngButton*) { StopByUser(); };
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

    Progress = new TMarkedProgressBar(band);
    Progress->setGeometry(8, 85, 510, 11);
    Progress->setTextVisible(false);
    Progress->setRange(0, 1); // a maximum of 0 makes a Qt progress bar a busy indicator
    Progress->setValue(0);
}
