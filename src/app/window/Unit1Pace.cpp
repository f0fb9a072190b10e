// How often the window's timer ticks, and what it does while nobody can see the window: a recorder
// left open all day must cost next to nothing. The top band changes every 25 ms only while
// something moves in it; a meter that shows the same level tick after tick is looked at every
// 100 ms, and a window that is minimised or hidden draws nothing and listens to nothing, until it
// is seen again. A recording or playback goes on whole meanwhile.
#include "Unit1.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int TickMs = 25;       // the band's pace while anything in it moves
constexpr int QuietTickMs = 100; // a meter that shows the same level at each tick
constexpr int UnseenTickMs = 1000;
// Ticks without a change of the meter before the pace slows.
constexpr int QuietAfterTicks = 8;

} // namespace

bool TForm1::Seen() const {
    const QWindow* window = windowHandle();
    return isVisible() && !isMinimized() && window && window->isExposed();
}

void TForm1::WatchVisibility(QObject* watched, QEvent* event) {
    // Only once the window has been shown: before, it is the splash's time, and start-up runs as
    // it always has.
    if (!FShownOnce) return;
    const bool concerned =
        (watched == windowHandle() && event->type() == QEvent::Expose) ||
        (watched == this && (event->type() == QEvent::WindowStateChange ||
                             event->type() == QEvent::Hide || event->type() == QEvent::Show));
    // Decided once the event has had its effect on the window's state.
    if (concerned) QTimer::singleShot(0, this, [this] { SetSeen(Seen()); });
}

void TForm1::SetSeen(bool seen) {
    if (seen == FSeen) return;
    FSeen = seen;
    if (seen) {
        // Everything as it was: the input listened to again, the band drawn at its pace.
        DXAudioIn1->SetKeepDeviceOpen(true);
        RestartMonitoring();
        FQuietTicks = 0;
        TimerTick();
    } else {
        PauseMonitoring();
    }
    UpdateTimerPace();
}

void TForm1::PauseMonitoring() {
    if (NULLOut1->Status() != osIdle) NULLOut1->Stop(false);
    // No stream left open on the sound server: nothing wakes the program for it. A recording
    // started meanwhile (a shortcut) opens its own.
    DXAudioIn1->SetKeepDeviceOpen(false);
    FPeak.store(0, std::memory_order_relaxed);
}

void TForm1::UpdateTimerPace() {
    int interval = TickMs;
    if (!FSeen)
        interval = UnseenTickMs;
    else if (FState == rsIdle && !FRecordingSink && FQuietTicks >= QuietAfterTicks)
        interval = QuietTickMs;
    if (Timer1->interval() != interval) Timer1->setInterval(interval);
}

int TForm1::TicksPerTick() const {
    return std::max(1, Timer1->interval() / TickMs);
}
