#pragma once

// The main window's tests: a home folder of their own (documents, settings), a simulated capture
// system, and message boxes answered by the test.

#include "EngineFixtures.h"
#include "Mp3Decode.h"
#include "SimulatedCapture.h"
#include "Unit1.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TScriptedDialogs : TDialogs {
    bool answer = false;
    std::vector<QString> questions, messages;
    bool AskYesNo(QWidget*, const QString& text) override {
        questions.push_back(text);
        return answer;
    }
    void Inform(QWidget*, const QString& text) override { messages.push_back(text); }
    void Warn(QWidget*, const QString& text) override { messages.push_back(text); }
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("lutem-home-" + std::to_string(getpid()));
        fs::create_directories(home / "Documents");
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(home.string()));
        // The desktop's folder names (user-dirs.dirs) are the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
        settings = QString::fromStdString((home / "prefs.ini").string());
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
        fs::remove_all(home);
    }
    QString Recordings() const {
        return QString::fromStdString((home / "Documents" / "LuTem mp3 Recordings").string()) + "/";
    }
    std::vector<fs::path> Files() const { return FilesIn(Recordings().toStdString()); }
    static std::vector<fs::path> FilesIn(const fs::path& folder) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path home;
    QByteArray savedHome, savedConfig;
    QString settings;
    TSimulatedCaptureSystem capture;
    TScriptedDialogs dialogs;
};
