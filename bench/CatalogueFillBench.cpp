// The recordings list of the real main window (offscreen) over a folder of 500 ten-minute
// recordings, half of them with the upper-case ".MP3" of cameras, phones and Windows tools: the
// first fill without any measurements kept (each file measured), the first fill of a later run
// (measurements read from the cache file), and the refresh after one new recording. With --cold,
// the page cache is dropped before the first fill (needs root).
//   catalogue_fill_bench [--cold]
#include "Unit1.h"

#include "ScriptedDialogs.h"

#include "EngineFixtures.h"
#include "PlayerOutput.h"
#include "ScriptedMixer.h"
#include "SimulatedCapture.h"
#include "UnpacedSource.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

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

// Ten minutes at 128 kbit/s.
void MakeRecording(const std::string& path) {
    TUnpacedSource source(int64_t(600) * 44100 * 4);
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

} // namespace

int main(int argc, char** argv) {
    const bool cold = argc > 1 && std::strcmp(argv[1], "--cold") == 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    UsePrivateHome(home.path().toStdString());
    QApplication app(argc, argv);
    TSimulatedCaptureSystem capture{{"Entrée par défaut", "Micro simulé"}};
    TScriptedMixerSystem mixers{{ScriptedCard("Micro simulé", {ScriptedLine("Micro")})}};
    SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    const fs::path folder = fs::path(home.path().toStdString()) / "Documents/LuTem mp3 Recordings";
    fs::create_directories(folder);
    std::printf("making 500 ten-minute recordings...\n");
    MakeRecording((folder / "enr2026-12-15-10-00-000.mp3").string());
    for (int i = 1; i < 500; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "enr2026-12-15-10-00-%03d.%s", i, i % 2 ? "MP3" : "mp3");
        fs::copy_file(folder / "enr2026-12-15-10-00-000.mp3", folder / name);
    }
    TScriptedDialogs dialogs;
    const QString settings = home.path() + "/prefs.ini";
    double first = 0, later = 0, refresh = 0;
    int listed = 0, measured = 0;
    {
        TForm1 form(&dialogs, settings);
        if (cold)
            DropPageCache();
        else
            for (const auto& entry : fs::directory_iterator(folder)) // warm the page cache
                std::ifstream(entry.path(), std::ios::binary).ignore(1 << 30);
        first = Milliseconds([&] { form.StartUp(); });
        // Every file listed, and measured in its own file whatever the case of its extension.
        listed = form.Mp3List->RowCount();
        for (int i = 0; i < listed; ++i)
            measured += form.Mp3List->Text(i, 2).isEmpty() ? 0 : 1;
    }
    {
        TForm1 form(&dialogs, settings); // a later run: the cache file is there
        later = Milliseconds([&] { form.StartUp(); });
        fs::copy_file(folder / "enr2026-12-15-10-00-000.mp3",
                      folder / "enr2026-12-15-11-00-00.mp3");
        refresh = Milliseconds([&] { form.RefreshNewestFirst(); });
        // LUTEM_PROFILE_REFRESH=N: N more refreshes, for a profiler to look at.
        for (int i = 0, n = std::atoi(qgetenv("LUTEM_PROFILE_REFRESH").constData()); i < n; ++i)
            form.RefreshNewestFirst();
    }
    std::printf("%d recordings listed, %d with their duration\n", listed, measured);
    std::printf("first fill, nothing kept (%s page cache): %.1f ms, %.3f ms per file\n",
                cold ? "cold" : "warm", first, first / 500);
    std::printf("first fill of a later run (measurements kept): %.1f ms, %.3f ms per file\n", later,
                later / 500);
    std::printf("refresh after one new recording: %.1f ms\n", refresh);
    return 0;
}
