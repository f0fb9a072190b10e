// Playback as the window shows it: the selected recording loaded and played, the playback side of
// the transport commands, seeking with a click on the progress bar, the playback volume, and the
// top band while playing.
#include "Unit1.h"

#include "ErrorTexts.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

// The bar is told of the playback's position only when its fill would look different: asking it
// 40 times a second to repaint what does not change costs more than playing.
void TForm1::ShowProgress() {
    const int64_t maximum = FPlayback->Maximum(), position = FPlayback->Position();
    // A Qt progress bar whose range is empty turns into a busy indicator: keep one step.
    const int range = int(std::clamp<int64_t>(maximum, 1, INT32_MAX));
    if (Progress->maximum() != range) Progress->setRange(0, range);
    const int64_t width = std::max(Progress->width(), 1);
    const int64_t steps = std::max<int64_t>(maximum, 1);
    const bool edge = position == 0 || position == maximum;
    if (edge || position * width / steps != int64_t(Progress->value()) * width / steps)
        if (Progress->value() != int(position)) Progress->setValue(int(position));
    // The ticks are the loaded file's; the bar rests during a recording.
    static const std::vector<int64_t> none;
    const bool recording = FState == rsRecording || FState == rsRecordPaused;
    Progress->SetMarks(recording ? none : FPlayback->Markers()); // no copy, 40 times a second
}

void TForm1::SetPlayerVolume(int32_t value) {
    FPlayback->SetVolume(value);
}

void TForm1::LoadAndPlaySelected() {
    StopCommand();
    const int row = Mp3List->SelectedRow();
    if (row < 0) {
        Mp3List->ClearSelection();
        StopCommand();
        return;
    }
    const QString path = FRecordings->Path(row);
    if (!QFileInfo(path).isFile()) {
        SetState(rsIdle);
        FDialogs->Inform(this,
                         QStringLiteral("Le fichier ") + path + QStringLiteral("n'existe pas!"));
        return;
    }
    try {
        SetState(rsPlaying);
        FPlayback->LoadAndPlay(path.toStdString(),
                               int32_t(std::lround(double(SpiCursor2->Position()))));
        SetState(rsPlaying);
        ShowProgress();
    } catch (...) {
        SetState(rsIdle);
        FDialogs->Inform(this, QStringLiteral("Ce fichier MP3 n'est pas valide!"));
    }
}

void TForm1::PlayerStop() {
    FPlayback->Stop();
    ShowProgress();
    SetState(rsIdle);
}

void TForm1::ProgressClicked(int x) {
    SeekPlayback([&] { FPlayback->SeekTo(x, Progress->width()); });
}

void TForm1::JumpToMarker(bool next) {
    const std::optional<int64_t> to = next ? FPlayback->NextMarker() : FPlayback->PreviousMarker();
    if (to) SeekPlayback([&] { FPlayback->SeekToMs(*to); });
}

void TForm1::SeekPlayback(const std::function<void()>& seek) {
    if (Mp3List->SelectedRow() < 0 || FState == rsRecording || FState == rsRecordPaused ||
        !FPlayback->Loaded())
        return;
    try {
        seek();
    } catch (const std::exception& e) {
        FDialogs->Warn(this, SeekFailedMessage(QString::fromUtf8(e.what())));
        return;
    }
    ShowProgress();
    // Playing goes on from there; anything else waits there.
    if (FState == rsPlaying) {
        FPlayback->Play();
    } else {
        SetState(rsPlayPaused);
        FPlayback->Pause(); // a seek leaves the player stopped: nothing happens
    }
}

void TForm1::PlaybackVolumeChange() {
    const auto value = int32_t(std::lround(double(SpiCursor2->Position())));
    if (FPlayback) SetPlayerVolume(value);
    VolumeLabel->setText(QStringLiteral("Volume :") + QString::number(value / 10));
    VolumeLabel->adjustSize();
}

void TForm1::PlaybackTick() {
    if (FPlayback->StreamLost()) {
        // Nothing more comes from that stream: the window waits where the listener stopped
        // hearing, and says why.
        ShowProgress();
        SetState(rsIdle);
        FDialogs->Warn(this, PlaybackLostMessage());
        return;
    }
    VuCircle->SetIndexNormal(19);
    SpiVuMeter1->SetDBValue(float(SpiVuMeter1->Mini())); // the meter rests during playback
    FPlayback->FollowPlayer();
    if (FPlayback->Maximum() != 0) SpiPngImage1->SetCaption(FPlayback->TimeText());
    ShowProgress();
    if (FPlayback->AtEnd()) {
        // The end of the file: back to its start, waiting.
        FPlayback->Rewind();
        ShowProgress();
        SetState(rsIdle);
    }
}
