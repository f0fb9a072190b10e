// The recordings list of the real main window (offscreen) over a folder of ten-minute recordings
// (500 unless a count is given), half of them with the upper-case ".MP3" of cameras, phones and
// Windows tools. Ten distinct recordings of slightly different lengths, the others hard links to
// them (10,000 distinct ten-minute files would need 96 GB): a warm page cache after the first
// few, which --cold drops once before the first start (needs root).
//
// It measures the first start with no measurement kept (the window's start-up, every name
// listed), the answer of Record while the durations are still being measured, the time until
// every duration is filled, the longest the GUI thread stops answering meanwhile (a 5 ms timer's
// longest gap), the resident memory, the start of a later run (measurements read from the cache
// file) and the refresh after one new recording.
//   catalogue_fill_bench [count] [--cold]
#include "Unit1.h"

#include "ScriptedDialogs.h"

#include "EngineFixtures.h"
#include "PlayerOutput.h"
#include "RecordingSession.h"
#include "ScriptedMixer.h"
#include "SimulatedCapture.h"
#include "UnpacedSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// About ten minutes at 128 kbit/s.
void MakeRecording(const std::string& path, int seconds) {
    TUnpacedSource source(int64_t(seconds) * 44100 * 4);
    TMP3Out out;
    out.SetInput(&source);
    out.SetBitRate(mbr128);
    out.SetFileName(path);
    RunToEnd(out, std::chrono::minutes(5));
}

void DropPageCache() {
    sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

int Measured(TForm1& form) {
    int measured = 0;
    for (int i = 0, rows = form.Mp3List->RowCount(); i < rows; ++i)
        measured += form.Mp3List->Text(i, 2).isEmpty() ? 0 : 1;
    return measured;
}

// The longest gap between two turns of a 5 ms timer: how long the window stopped answering.
class TStallWatch {
public:
    TStallWatch() {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 gap = FClock.restart();
            if (gap > 50) Stalls.push_back({FSince.elapsed() - gap, gap});
            Longest = std::max(Longest, gap);
        });
        FClock.start();
        FSince.start();
        FTimer.start();
    }
    qint64 Longest = 0;
    std::vector<std::pair<qint64, qint64>> Stalls; // over 50 ms: when (since the start), how long

private:
    QTimer FTimer;
    QElapsedTimer FClock, FSince;
};

} // namespace

int main(int argc, char** argv) {
    int count = 500;
    bool cold = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
        else
            count = std::max(10, std::atoi(argv[i]));
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    QApplication app(argc, argv);
    TSimulatedCaptureSystem capture{{"Entrée par défaut", "Micro simulé"}};
    TScriptedMixerSystem mixers{{ScriptedCard("Micro simulé", {ScriptedLine("Micro")})}};
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    const fs::path folder = fs::path(home.path().toStdString()) / "Documents/LuTem mp3 Recordings";
    fs::create_directories(folder);
    std::printf("making %d ten-minute recordings...\n", count);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "enr2026-12-15-10-%02d-%03d.%s", i / 1000, i % 1000,
                      i % 2 ? "MP3" : "mp3");
        if (i < 10)
            MakeRecording((folder / name).string(), 595 + i);
        else
            fs::create_hard_link(folder / (i % 10 % 2 ? "enr2026-12-15-10-00-001.MP3"
                                                      : "enr2026-12-15-10-00-000.mp3"),
                                 folder / name);
    }
    TScriptedDialogs dialogs;
    const QString settings = home.path() + "/prefs.ini";
    double first = 0, recordAnswer = -1, allMeasured = 0, later = 0, refresh = 0, rss = 0;
    qint64 stall = 0;
    int listed = 0, listedAtEnd = 0, measuredAtOnce = 0, measured = 0, laterAtOnce = 0;
    {
        TForm1 form(&dialogs, settings);
        form.show();
        if (cold) DropPageCache();
        QElapsedTimer clock;
        clock.start();
        first = Milliseconds([&] { form.StartUp(); });
        listed = form.Mp3List->RowCount();
        measuredAtOnce = Measured(form);
        TStallWatch watch;
        // Record, while the durations are measured: how long until the recording runs.
        QTimer::singleShot(300, [&] {
            recordAnswer = Milliseconds([&] {
                form.RecordCommand();
                while (form.Recording().State() != TRecordingSession::ssRecording)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            });
            form.StopCommand();
        });
        // Counted twice a second: the count reads every row on the GUI thread.
        QElapsedTimer counted;
        counted.start();
        while (clock.elapsed() < 300'000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (counted.elapsed() < 500) continue;
            // The recording made meanwhile is listed too.
            if ((measured = Measured(form)) == form.Mp3List->RowCount()) break;
            counted.restart();
        }
        allMeasured = clock.elapsed();
        listedAtEnd = form.Mp3List->RowCount();
        stall = watch.Longest;
        for (const auto& [when, length] : watch.Stalls)
            std::printf("GUI stall of %lld ms at %lld ms\n", static_cast<long long>(length),
                        static_cast<long long>(when));
        rss = ResidentMiB();
    }
    {
        TForm1 form(&dialogs, settings); // a later run: the cache file is there
        form.show();
        later = Milliseconds([&] { form.StartUp(); });
        laterAtOnce = Measured(form);
        fs::copy_file(folder / "enr2026-12-15-10-00-000.mp3",
                      folder / "enr2026-12-15-11-00-00.mp3");
        refresh = Milliseconds([&] { form.RefreshNewestFirst(); });
        // LUTEM_PROFILE_REFRESH=N: N more refreshes, for a profiler to look at.
        for (int i = 0, n = std::atoi(qgetenv("LUTEM_PROFILE_REFRESH").constData()); i < n; ++i)
            form.RefreshNewestFirst();
    }
    std::printf("%d recordings (%s page cache at the first start)\n", count,
                cold ? "cold" : "warm");
    std::printf("first start, nothing kept: window ready in %.1f ms, %d listed, %d with their "
                "duration at once\n",
                first, listed, measuredAtOnce);
    std::printf("Record while durations are measured: recording after %.1f ms\n", recordAnswer);
    std::printf(
        "every duration filled after %.1f s (%d of %d); longest GUI stall meanwhile %lld ms\n",
        allMeasured / 1000, measured, listedAtEnd, static_cast<long long>(stall));
    std::printf("resident memory with %d entries: %.1f MiB\n", listed, rss);
    std::printf("later start (measurements kept): window ready in %.1f ms, %d with their duration "
                "at once\n",
                later, laterAtOnce);
    std::printf("refresh after one new recording: %.1f ms\n", refresh);
    return 0;
}
