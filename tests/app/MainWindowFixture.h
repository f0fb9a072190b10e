#pragma once

// The main window's tests: a home folder of their own (documents, settings), a simulated capture
// system, and message boxes answered by the test.

#include "EngineFixtures.h"
#include "Mp3Decode.h"
#include "PlayerOutput.h"
#include "ScriptedDialogs.h"
#include "ScriptedMixer.h"
#include "SimulatedCapture.h"
#include "Unit1.h"

#include <QByteArray>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A failed comparison of texts shows the texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{\"" << texts.join("\", \"").toStdString() << "\"}";
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("lutem-home-" + std::to_string(getpid()));
        fs::create_directories(home / "Documents");
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            saved.emplace_back(name, qgetenv(name));
        // The desktop's folder names (user-dirs.dirs), the measurements' cache and the Trash are
        // the test's own.
        UsePrivateHome(home.string());
        settings = QString::fromStdString((home / "prefs.ini").string());
        // Recordings play into nothing, at the pace of a real output.
        SetDefaultPlayerOutputFactory(CreateNullPlayerOutput);
    }
    void TearDown() override {
        SetDefaultPlayerOutputFactory({});
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        fs::remove_all(home);
    }
    // Once the list's durations are all filled in (they are measured behind the window).
    static bool DurationsFilled(TForm1& form) {
        return QTest::qWaitFor([&] { return form.Recordings().Measuring() == 0; }, 10000);
    }
    QString Recordings() const {
        return QString::fromStdString((home / "Documents" / "LuTem mp3 Recordings").string()) + "/";
    }
    std::vector<fs::path> Files() const { return FilesIn(Recordings().toStdString()); }
    // Finished: the file ends with its ID3v1 block.
    static bool EndsWithTag(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        return bytes.size() > 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0;
    }
    static std::vector<fs::path> FilesIn(const fs::path& folder) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path home;
    std::vector<std::pair<const char*, QByteArray>> saved;
    QString settings;
    // One card: its mixer and its capture device share the name that pairs them.
    TSimulatedCaptureSystem capture{{"Entrée par défaut", "Micro simulé"}};
    TScriptedMixerSystem mixers{{ScriptedCard("Micro simulé", {ScriptedLine("Micro")})}};
    TScriptedDialogs dialogs;
};
