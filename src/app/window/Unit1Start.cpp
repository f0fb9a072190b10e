// The window's start-up: the recordings folder, the list, the inputs, monitoring; and its first
// showing.
#include "Unit1.h"

#include "Shell.h"
#include "Unit1Geometry.h"
#include "WindowSize.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace {

// How long start-up waits for a sound server that is there but does not answer yet.
constexpr std::chrono::milliseconds SoundServerStartUpWait{8000};

} // namespace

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
    if (FPace.ShownOnce && !FRecoveredMessage.isEmpty())
        FDialogs->Inform(this, std::exchange(FRecoveredMessage, {}));
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FPace.ShownOnce && !event->spontaneous()) {
        FPace.ShownOnce = true;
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
        this, Journal().Folder(),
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
    FSession->StopAfterMinutes =
        std::clamp(FSettings.ReadInteger("Recording", "StopAfterMinutes", 0), 0, 1440);
    FSession->VoiceActivated = FSettings.ReadInteger("Recording", "VoiceActivated", 0) != 0;
    // Whether what the computer plays is recorded with the input.
    DXAudioIn1->SetAddPlayback(FSettings.ReadInteger("Input", "AddPlayback", 0) != 0);
    DXAudioIn1->SetReduceNoise(FSettings.ReadInteger("Recording", "NoiseReduction", 0) != 0);
    if (haveInputs) {
        // The input saved last, by its text: the last equal entry wins, entry 0 otherwise.
        const QString saved = QString::fromStdString(
            FSettings.ReadString("Input", "Name", ComboRecLines->itemText(0).toStdString()));
        ComboRecLines->setCurrentIndex(std::max(0, FInputs->InputNamed(saved)));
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
    FMonitoring->Run();
    Timer1->start();
    return haveInputs;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The program ends with its window: Stop, and a recording's file waited for a bounded time.
    if (!FSession->Abandoned()) FSession->LeaveAfter([this] { StopCommand(); }, true);
    QMainWindow::closeEvent(event);
}
