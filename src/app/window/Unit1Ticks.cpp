// The window's timer, what the top band shows at each tick, and how often it ticks: a recorder
// left open all day must cost next to nothing. The band changes every 25 ms only while something
// moves in it; a meter that shows the same level tick after tick is looked at every 100 ms, and a
// window that is minimised or hidden draws nothing and listens to nothing, until it is seen
// again. A recording or playback goes on whole meanwhile.
#include "Unit1.h"

#include "ErrorTexts.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int TickMs = 25;       // the band's pace while anything in it moves
constexpr int QuietTickMs = 100; // a meter that shows the same level at each tick
constexpr int UnseenTickMs = 1000;
// Ticks without a change of the meter before the pace slows.
constexpr int QuietAfterTicks = 8;

} // namespace

void TForm1::TimerTick() {
    FPace.AnimStep = FPace.AnimStep <= 10 ? FPace.AnimStep + 1 : 0;
    // The free space matters to a recording (it ends one before the disk is full), and to whoever
    // looks at the panel.
    if ((FPace.Seen || FSession->UnderWay()) && FFreeSpace.Due(FreeSpaceInterval))
        UpdateFreeSpace();
    FSession->Tick();
    // Within a tick of its time, seen or not (unseen, the timer ticks every second).
    if (FSession->ScheduledStartDue()) StartScheduledRecording();
    if (FState == rsPlaying || FState == rsPlayPaused) {
        PlaybackTick();
        return;
    }
    // Unseen: only what must happen whether anyone looks (above) is done.
    if (!FPace.Seen) return;
    if (FSession->UnderWay()) {
        RecordingTick();
        return;
    }
    SpiPngImage1->SetCaption(QStringLiteral("00:00:00"));
    VuCircle->SetIndexNormal(19);
    if (!FSession->Sink()) FMonitoring->ListenAgainIfEnded();
    MeterUpdate(TicksPerTick());
    UpdateTimerPace();
}

void TForm1::RecordingTick() {
    if (MP3Out1->Status() == osIdle) return;
    FPlayback->SetPosition(0);
    ShowProgress();
    SpiPngImage1->SetCaption(RecordingTimeText());
    if (const auto limit = FSession->Limit()) ShowTimeLeft(*limit);
    static constexpr int frames[] = {19, -1, 20, -1, 21, -1, 22, -1, 23, -1, -1, -1};
    if (frames[FPace.AnimStep] >= 0) VuCircle->SetIndexNormal(frames[FPace.AnimStep]);
    try {
        MeterUpdate();
    } catch (...) {
    }
}

void TForm1::ShowTimeLeft(std::chrono::milliseconds limit) {
    const int64_t left = std::max<int64_t>(0, limit.count() - MP3Out1->RecordedMs());
    // Counted down by whole seconds, as the recording's time counts up.
    const QString text = TimeLeftStatus(ClockText((left + 999) / 1000 * 1000));
    const QString shown = StatusText->text();
    if (shown == text) return; // asked 40 times a second: the rest only when the second changes
    // News of this recording (a loss, a move, the silence warning) keep the panel: the count
    // comes back after the pointer's texts. What the timed starts and ends said before goes.
    const bool replaceable = shown.isEmpty() || shown.startsWith(TimeLeftStatus({})) ||
                             shown.startsWith(TimedEndStatus({}).section(':', 0, 0)) ||
                             shown.startsWith(ScheduledStatus({}).section(' ', 0, 2));
    if (!replaceable) return;
    StatusText->setText(text);
}

void TForm1::MeterUpdate(int ticks) {
    const int shown = SpiVuMeter1->LevelPos();
    SpiVuMeter1->SetLevel(static_cast<float>(FPace.Meter.Tick(FTap->Peak(), ticks)));
    FPace.QuietTicks = SpiVuMeter1->LevelPos() == shown ? FPace.QuietTicks + 1 : 0;
}

bool TForm1::Seen() const {
    const QWindow* window = windowHandle();
    return isVisible() && !isMinimized() && window && window->isExposed();
}

void TForm1::WatchVisibility(QObject* watched, QEvent* event) {
    // Only once the window has been shown: before, it is the splash's time, and start-up runs as
    // it always has.
    if (!FPace.ShownOnce) return;
    const bool concerned =
        (watched == windowHandle() && event->type() == QEvent::Expose) ||
        (watched == this && (event->type() == QEvent::WindowStateChange ||
                             event->type() == QEvent::Hide || event->type() == QEvent::Show));
    // Decided once the event has had its effect on the window's state.
    if (concerned) QTimer::singleShot(0, this, [this] { SetSeen(Seen()); });
}

void TForm1::SetSeen(bool seen) {
    if (seen == FPace.Seen) return;
    FPace.Seen = seen;
    if (seen) {
        // Everything as it was: the input listened to again, the band drawn at its pace.
        FMonitoring->Resume();
        RestartMonitoring();
        FPace.QuietTicks = 0;
        TimerTick();
    } else {
        FMonitoring->Pause();
    }
    UpdateTimerPace();
}

void TForm1::UpdateTimerPace() {
    int interval = TickMs;
    if (!FPace.Seen)
        interval = UnseenTickMs;
    else if (FState == rsIdle && !FSession->Sink() && FPace.QuietTicks >= QuietAfterTicks)
        interval = QuietTickMs;
    if (Timer1->interval() != interval) Timer1->setInterval(interval);
}

int TForm1::TicksPerTick() const {
    return std::max(1, Timer1->interval() / TickMs);
}
