// From the Stop command to the first sample of the new recording reaching the output: the real
// main window (offscreen) records a tone from one null sink's monitor and plays the new
// recording into a second null sink, whose monitor tells when its first sample arrives. Needs a
// sound server of its own: bench/stop_to_hearing.sh starts one.
#include "Unit1.h"

#include "ScriptedDialogs.h"

#include "IniFile.h"
#include "MainThreadCall.h"
#include "PlayerOutput.h"
#include "PulseBench.h"
#include "RecorderApplication.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

void Pump(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    QApplication app(argc, argv);
    RouteMainThreadCallsThroughQt();
    if (!SoundServerReachable()) {
        std::printf("no sound server\n");
        return 1;
    }
    TTestNullSink input("input"), output("output");
    TTonePlayer tone(input.SinkName(), 1000, 0.5, 60);
    TTonePlayer keepAlive(output.SinkName(), 1000, 0.0, 60); // keeps the output's blocks short
    input.WaitForFirstBlock();
    SetDefaultPlayerOutputFactory([&] { return CreatePulsePlayerOutput(output.SinkName()); });

    // The input to record: the first sink's monitor, chosen as the preferences would save it.
    IniWriteString((home.path() + "/prefs.ini").toStdString(), "Input", "Name", input.InputItem());
    TScriptedDialogs dialogs;
    TForm1 form(&dialogs, home.path() + "/prefs.ini");
    form.StartUp();
    std::vector<double> latencies;
    for (int i = 0; i < 5; ++i) {
        form.RecordCommand();
        Pump(1500ms);
        TMonitorRecorder heard(output.SinkName());
        Pump(300ms);
        const auto stop = std::chrono::steady_clock::now();
        form.StopCommand();
        Pump(700ms);
        const auto first = heard.FirstSound(1000);
        if (!first) {
            std::printf("run %d: nothing heard\n", i);
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(*first - stop).count());
        std::printf("run %d: heard %.1f ms after Stop\n", i, latencies.back());
        form.StopCommand();
        Pump(300ms);
    }
    if (latencies.empty()) return 1;
    std::sort(latencies.begin(), latencies.end());
    std::printf("Stop to hearing the new recording: median %.1f ms, worst %.1f ms\n",
                latencies[latencies.size() / 2], latencies.back());
    SetDefaultPlayerOutputFactory({});
    return 0;
}
