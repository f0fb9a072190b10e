// Listing the recording inputs of a sound server with 20 sources, as the main window does at
// start-up and each time its preferences open: every source's mixer opened and read, every input
// paired with its capture device. Needs a sound server of its own: bench/inputs_listing.sh.
#include "Unit1.h"

#include "PlayerOutput.h"
#include "PulseBench.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    QApplication app(argc, argv);
    if (!SoundServerReachable()) {
        std::printf("no sound server\n");
        return 1;
    }
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    std::vector<std::unique_ptr<TTestNullSink>> sinks;
    for (int i = 0; i < 19; ++i) // with the server's own, 20 sources
        sinks.push_back(std::make_unique<TTestNullSink>("list" + std::to_string(i)));
    TScriptedDialogs dialogs;
    TForm1 form(&dialogs, home.path() + "/prefs.ini");
    form.StartUp();
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        form.ListRecordingInputs(*form.DXAudioIn1);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%u sources, %d inputs listed: median %.2f ms, worst %.2f ms\n",
                unsigned(form.AudioMixer1->MixerCount()), form.ComboRecLines->count(),
                times[times.size() / 2], times.back());
    SetDefaultPlayerOutputFactory({});
    return 0;
}
