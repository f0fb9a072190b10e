#include "Monitoring.h"

#include "DXAudioIn.h"
#include "InputTap.h"
#include "NULLOut.h"

void TMonitoring::Run() {
    FTap.StartRun();
    FSink.Run();
}

void TMonitoring::Restart(bool seen) {
    if (!seen) {
        Pause();
        return;
    }
    if (FSink.Status() != osIdle) return;
    // The meter shows the input as it is now, not what the capture stream held meanwhile.
    FInput.DiscardCaptured();
    Run();
}

void TMonitoring::Pause() {
    if (FSink.Status() != osIdle) FSink.Stop(false);
    // No stream left open on the sound server: nothing wakes the program for it. A recording
    // started meanwhile (a shortcut) opens its own.
    FInput.SetKeepDeviceOpen(false);
    FTap.ForgetPeak();
}

void TMonitoring::Stop() {
    FSink.Stop(false);
}

void TMonitoring::Resume() {
    FInput.SetKeepDeviceOpen(true);
}

bool TMonitoring::Listening() const {
    return FSink.Status() != osIdle;
}

void TMonitoring::ListenAgainIfEnded() {
    if (FSink.Status() != osIdle) return;
    FTap.ForgetPeak();
    const auto now = std::chrono::steady_clock::now();
    if (now - FListenAgainAt < std::chrono::seconds(1)) return;
    FListenAgainAt = now;
    FInput.DiscardCaptured();
    Run();
}
