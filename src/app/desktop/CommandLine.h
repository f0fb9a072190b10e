#pragma once

#include <QString>
#include <QStringList>

#include "SingleInstance.h"

#include <chrono>
#include <optional>

// What the command line asks for. It is read before any window exists, so that --help, --version
// and a mistyped option answer on the terminal without needing a desktop.
struct TCommandLine {
    enum TAction { acStart, acHelp, acVersion, acError };
    TAction Action = acStart;
    // The text to print for acHelp, acVersion and acError.
    QString Text;
    // Settings in $XDG_CONFIG_HOME/lutem-mp3-recorder/ rather than the working directory: what
    // the desktop launcher asks for, since its working directory is the home folder.
    bool XdgSettings = false;
    // --record, --pause, --stop, --toggle or --mark: a command for the running recorder (or, for
    // record and toggle, for this one once started).
    std::optional<TRemoteCommand> Remote;
    // --for DURATION with --record or --toggle: the recording ends by itself after that long.
    // --at TIME with --record: it starts at that time of day (today, or tomorrow once past).
    TRemoteOptions Options;
};

// "90s", "45m", "1h30m", "2h", "1h0m30s": hours, minutes and seconds, each at most once and in that
// order; nullopt for anything else, for zero and for more than a week.
std::optional<std::chrono::milliseconds> ParseRecordingDuration(const QString& text);
// "21:30", "9:05" or "21:30:15": a time of day; nullopt for anything else.
std::optional<QTime> ParseTimeOfDay(const QString& text);

// Exit codes of the program when it does not start its window.
constexpr int ExitNotDelivered = 1; // a command that no running recorder ran
constexpr int ExitUsage = 2;

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
TCommandLine ParseCommandLine(const QStringList& arguments);

// Where prefs.ini lives: the working directory, or the user's configuration folder (created
// when missing) for XdgSettings.
QString SettingsFilePath(const TCommandLine& commandLine);
