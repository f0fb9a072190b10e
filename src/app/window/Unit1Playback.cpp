// Playback: loading the selected recording into the player and playing it, the playback side of
// the transport commands, seeking with a click on the progress bar, the playback volume, and the
// top band while playing.
#include "Unit1.h"

#include "ErrorTexts.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

void TForm1::SetProgressMaximum(int64_t maximum) {
    FProgressMaximum = std::max<int64_t>(maximum, 0);
    // A Qt progress bar whose range is empty turns into a busy indicator: keep one step.
    Progress->setRange(0, int(std::clamp<int64_t>(FProgressMaximum, 1, INT32_MAX)));
    FProgressPosition = std::min(FProgressPosition, FProgressMaximum);
    Progress->setValue(int(FProgressPosition));
}

// The bar's position is kept here; the widget hears of it when its fill would look different:
// asking it 40 times a second to repaint what does not change costs more than playing.
void TForm1::SetProgressPosition(int64_t position) {
    FProgressPosition = std::clamp<int64_t>(position, 0, FProgressMaximum);
    const int64_t width = std::max(Progress->width(), 1);
    const int64_t range = std::max<int64_t>(FProgressMaximum, 1);
    const bool edge = FProgressPosition == 0 || FProgressPosition == FProgressMaximum;
    if (edge || FProgressPosition * width / range != int64_t(Progress->value()) * width / range)
        if (Progress->value() != int(FProgressPosition)) Progress->setValue(int(FProgressPosition));
}

void TForm1::SetPlayerVolume(int32_t value) {
    mp3player->SetVolume(uint32_t(std::clamp(value, 0, 1000)));
}

void TForm1::LoadAndPlaySelected() {
    StopCommand();
    try {
        const QList<QTreeWidgetItem*> selected = Mp3List->selectedItems();
        if (Mp3List->topLevelItemCount() == 0 || selected.isEmpty()) {
            Mp3List->clearSelection();
            Mp3List->setCurrentItem(nullptr);
            StopCommand();
            return;
        }
        const QString path = PathOf(selected.first());
        if (!QFileInfo(path).isFile()) {
            SetState(rsIdle);
            FDialogs->Inform(this, QStringLiteral("Le fichier ") + path +
                                       QStringLiteral("n'existe pas!"));
            return;
        }
        mp3player->SetFileName(path.toStdString());
        mp3player->Open();
        SetPlayerVolume(int32_t(std::lround(double(SpiCursor2->Position()))));
        SetState(rsPlaying);
        mp3player->Play();
        SetState(rsPlaying);
        SetProgressMaximum(mp3player->Length());
    } catch (...) {
        SetState(rsIdle);
        FDialogs->Inform(this, QStringLiteral("Ce fichier MP3 n'est pas valide!"));
    }
}

void TForm1::PlayerPlay() {
    mp3player->Play();
}

void TForm1::PlayerPause() {
    mp3player->Pause();
}

void TForm1::PlayerStop() {
    SetProgressPosition(0);
    mp3player->Stop();
    mp3player->SetPosition(FProgressPosition);
    SetState(rsIdle);
}

void TForm1::ProgressClicked(int x) {
    if (Mp3List->selectedItems().isEmpty() || FState == rsRecording || FState == rsRecordPaused ||
        mp3player->FileName().empty())
        return;
    FollowPlayerLength();
    const int64_t v = int64_t(x) * FProgressMaximum / std::max(Progress->width(), 1);
    try {
        mp3player->SetPosition(v); // raises when the last load failed: no file is open
    } catch (const std::exception& e) {
        FDialogs->Warn(this, SeekFailedMessage(QString::fromUtf8(e.what())));
        return;
    }
    SetProgressPosition(v);
    if (FState == rsPlaying) {
        mp3player->Play();
    } else {
        SetState(rsPlayPaused);
        mp3player->Pause(); // a seek leaves the player stopped: nothing happens
    }
}

void TForm1::PlaybackVolumeChange() {
    const auto value = int32_t(std::lround(double(SpiCursor2->Position())));
    if (mp3player) SetPlayerVolume(value);
    VolumeLabel->setText(QStringLiteral("Volume :") + QString::number(value / 10));
    VolumeLabel->adjustSize();
}

QString TForm1::PlaybackTimeText() {
    // Asked 40 times a second; the text changes once a second.
    const int64_t seconds = mp3player->Position() / 1000;
    if (seconds != FShownPlaybackSeconds || FShownPlaybackText.isEmpty()) {
        FShownPlaybackSeconds = seconds;
        FShownPlaybackText = DurationText(seconds);
    }
    return FShownPlaybackText;
}

// The player measures the whole file on a thread of its own: the bar's maximum starts from the
// file's estimate and takes the exact length once it has come.
void TForm1::FollowPlayerLength() {
    if (mp3player->DeviceOpen() && mp3player->Length() != FProgressMaximum)
        SetProgressMaximum(mp3player->Length());
}

void TForm1::PlaybackTick() {
    if (mp3player->StreamLost()) {
        // Nothing more comes from that stream: the window waits where the listener stopped
        // hearing, and says why.
        SetProgressPosition(mp3player->Position());
        SetState(rsIdle);
        FDialogs->Warn(this, PlaybackLostMessage());
        return;
    }
    VuCircle->SetIndexNormal(19);
    SpiVuMeter1->SetDBValue(float(SpiVuMeter1->Mini())); // the meter rests during playback
    FollowPlayerLength();
    if (FProgressMaximum != 0) {
        SetProgressPosition(mp3player->Position());
        SpiPngImage1->SetCaption(PlaybackTimeText());
    }
    if (FProgressPosition >= FProgressMaximum) {
        // The end of the file: back to its start, waiting.
        try {
            mp3player->SetPosition(0);
        } catch (...) {
        }
        SetProgressPosition(0);
        SetState(rsIdle);
    }
}
