// Recording: starting, pausing, resuming and ending it, the level measured on every block, and the
// top band's time, indicator and meter.
#include "Unit1.h"

#include "ReadBlock.h"

#include <QDateTime>
#include <QProgressBar>
#include <thread>

QString TForm1::MakeRecordingFileName() const {
    return ::MakeRecordingFileName(FRecordingsFolder, QDateTime::currentDateTime());
}

QString TForm1::RecordingTimeText() {
    return ::RecordingTimeText(MP3Out1->ElapsedSeconds());
}

// Every run starts with the input taken as alive: an input that came back records again.
void TForm1::RunSink(TAuOutput& sink) {
    FInputEnded.store(false);
    sink.Run();
}

void TForm1::StartRecording() {
    const QString name = MakeRecordingFileName();
    if (name.isEmpty()) return;
    NULLOut1->Stop(false);
    FRecordingSink = MP3Out1.get();
    MP3Out1->SetFileName(name.toStdString());
    RunSink(*MP3Out1);
    SetState(rsRecording);
}

void TForm1::PauseRecording() {
    FRecordingSink->Pause();
    SetState(rsRecordPaused);
}

void TForm1::ResumeRecording() {
    FRecordingSink->Resume();
    SetState(rsRecording);
}

void TForm1::EndRecording() {
    SetState(rsIdle);
    TMP3Out* sink = FRecordingSink;
    FRecordingSink = nullptr;
    sink->Stop(true);
    // The worker finishes the file without the main thread.
    while (sink->Status() != osIdle)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Listing the folder and playing the new recording come with the catalogue and the player.
}

void TForm1::RestartMonitoring() {
    if (NULLOut1->Status() == osIdle) RunSink(*NULLOut1);
}

// A recording that ended without the user: the file keeps what was written, the window goes
// back to waiting, and the user hears why.
void TForm1::RecordingEndedByItself(const QString& reason) {
    if (!FRecordingSink) return;
    const QString file = QString::fromStdString(MP3Out1->FileName());
    EndRecording();
    RestartMonitoring();
    QString text = QStringLiteral("L'enregistrement s'est arrêté.");
    text += LfCr +
            (reason.isEmpty() ? QStringLiteral("L'entrée audio ne fournit plus de son.") : reason);
    text += LfCr + QStringLiteral("Ce qui a été enregistré est conservé dans") + LfCr + file;
    FDialogs->Warn(this, text);
}

// Runs on the worker of whichever sink runs.
void TForm1::DataHandler(void*& Buffer, uint32_t& Bytes) {
    if (FInputEnded.load()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    const uint32_t wanted = std::min<uint32_t>(Bytes, uint32_t(FBuffer.size()));
    bool end = false;
    const uint32_t got = ReadBlock(DXAudioIn1.get(), FBuffer.data(), wanted, end);
    FInputEnded.store(end);
    FPeak.store(BlockPeak(FBuffer.data(), got, FrameValue(FBuffer.data())),
                std::memory_order_relaxed);
    Buffer = got ? FBuffer.data() : nullptr;
    Bytes = got;
}

void TForm1::MeterUpdate() {
    SpiVuMeter1->SetLevel(static_cast<float>(FMeter.Tick(FPeak.load(std::memory_order_relaxed))));
}

void TForm1::TimerTick() {
    FAnimStep = FAnimStep <= 10 ? FAnimStep + 1 : 0;
    if (FState == rsPlaying || FState == rsPlayPaused) return; // the player's branch
    if ((FRecordingSink && FState == rsRecording) || FState == rsRecordPaused) {
        if (!FRecordingSink || FRecordingSink->Status() == osIdle) return;
        Progress->setValue(0);
        SpiPngImage1->SetCaption(RecordingTimeText());
        static constexpr int frames[] = {19, -1, 20, -1, 21, -1, 22, -1, 23, -1, -1, -1};
        if (frames[FAnimStep] >= 0) VuCircle->SetIndexNormal(frames[FAnimStep]);
        try {
            MeterUpdate();
        } catch (...) {
        }
        return;
    }
    SpiPngImage1->SetCaption(QStringLiteral("00:00:00"));
    VuCircle->SetIndexNormal(19);
    MeterUpdate();
}
