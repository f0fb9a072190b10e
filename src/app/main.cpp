// Lutem MP3 Recorder: the command line, the splash, the main window, the message loop.
#include "BuildConfig.h"
#include "CommandLine.h"
#include "MainThreadCall.h"
#include "RecorderApplication.h"
#include "SingleInstance.h"
#include "SkinAssets.h"
#include "Unit1.h"
#include "UnitInfos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Message boxes and the folder picker speak French, their buttons included: Qt's own French
// texts, from the system or, when the system has none, from the copy installed with the program.
void LoadQtFrench(QTranslator& translator) {
    const QLocale french(QLocale::French);
    const QString bundled =
        QApplication::applicationDirPath() + "/" + LUTEM_DATA_FROM_BINARY + "/translations";
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath), bundled}) {
        if (translator.load(french, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QApplication::installTranslator(&translator);
            return;
        }
    }
}

void Say(const QString& text) {
    std::fputs(QStringLiteral("lutem-mp3-recorder : %1\n").arg(text).toLocal8Bit().constData(),
               stderr);
}

// Hands the command to the recorder already running. Nothing when there is none: this launch
// then goes on as the running recorder, or tells that there was nobody to run the command.
std::optional<int> HandToRunningInstance(const QString& socketPath, TRemoteCommand command,
                                         const TRemoteOptions& options) {
    QString reason;
    TDelivery delivery = SendToRunningInstance(socketPath, command, &reason, 15000, options);
    if (delivery == TDelivery::Left || delivery == TDelivery::NoInstance) {
        // A recorder on its way out finishes its last recording first, a bounded time, and keeps
        // its lock to its very end: this launch waits for it, then takes over.
        if (!WaitForInstanceToEnd(socketPath, std::chrono::seconds(20))) {
            Say(QStringLiteral("l'enregistreur déjà lancé ne finit pas de se fermer ; la "
                               "commande n'a pas été exécutée."));
            return ExitNotDelivered;
        }
        delivery = TDelivery::NoInstance;
    }
    switch (delivery) {
    case TDelivery::Delivered:
        return 0;
    case TDelivery::Failed:
        Say(reason);
        return ExitNotDelivered;
    case TDelivery::Late:
        Say(QStringLiteral("l'enregistreur déjà lancé a reçu la commande trop tard ; elle n'a "
                           "pas été exécutée."));
        return ExitNotDelivered;
    case TDelivery::Busy:
        Say(QStringLiteral("l'enregistreur attend une réponse dans une de ses fenêtres ; la "
                           "commande n'a pas été exécutée."));
        return ExitNotDelivered;
    case TDelivery::NoAnswer:
        Say(QStringLiteral("l'enregistreur déjà lancé ne répond pas ; la commande n'a pas été "
                           "exécutée."));
        return ExitNotDelivered;
    case TDelivery::Left:
    case TDelivery::NoInstance:
        break;
    }
    if (command == TRemoteCommand::Pause || command == TRemoteCommand::Stop ||
        command == TRemoteCommand::Mark) {
        const QString what = command == TRemoteCommand::Pause  ? QStringLiteral("mettre en pause")
                             : command == TRemoteCommand::Stop ? QStringLiteral("arrêter")
                                                               : QStringLiteral("marquer");
        Say(QStringLiteral("aucun enregistreur n'est lancé ; rien à %1.").arg(what));
        return ExitNotDelivered;
    }
    return std::nullopt;
}

// Records as soon as the splash is on the screen, or after 300 ms: a Wayland compositor shows a
// window only once the event loop has run, and starting a recording first (a second's work on
// this thread) would hold the splash back that long.
void RecordOnceSplashShows(QWidget& splash, TForm1& form, const TRemoteOptions& options) {
    auto* poll = new QTimer(&form);
    QElapsedTimer since;
    since.start();
    QObject::connect(poll, &QTimer::timeout, &form, [poll, since, &splash, &form, options] {
        const QWindow* window = splash.windowHandle();
        if (window && !window->isExposed() && since.elapsed() < 300) return;
        poll->deleteLater();
        form.RecordAsAsked(options);
    });
    poll->start(10);
}

} // namespace

int main(int argc, char** argv) {
    // Read before any window exists: --help, --version and mistakes need no desktop.
    const TCommandLine commandLine = ParseCommandLine(ArgumentsOf(argc, argv));
    switch (commandLine.Action) {
    case TCommandLine::acHelp:
    case TCommandLine::acVersion:
        std::fputs(commandLine.Text.toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::acError:
        std::fputs(commandLine.Text.toLocal8Bit().constData(), stderr);
        return ExitUsage;
    case TCommandLine::acStart:
        break;
    }
    // One recorder per session: a second launch raises the first, or hands it its command.
    const QString socketPath = InstanceSocketPath();
    const TRemoteCommand command = commandLine.Remote.value_or(TRemoteCommand::Raise);
    if (const std::optional<int> handed =
            HandToRunningInstance(socketPath, command, commandLine.Options))
        return *handed;

    TRecorderApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lutem MP3 Recorder"));
    QApplication::setApplicationVersion(QStringLiteral(LUTEM_VERSION));
    // Lets the desktop pair the windows with the launcher and its icon (Wayland needs it).
    QGuiApplication::setDesktopFileName(QStringLiteral(LUTEM_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());
    QTranslator qtTranslations;
    LoadQtFrench(qtTranslations);
    RouteMainThreadCallsThroughQt();

    TInstanceServer instance(socketPath);
    QString listenError;
    if (!instance.Listen(&listenError)) {
        // Another launch got there first: it takes the command. Or the last recorder is still
        // on its way out: it was waited for.
        if (const std::optional<int> handed =
                HandToRunningInstance(socketPath, command, commandLine.Options))
            return *handed;
        if (!instance.Listen(&listenError))
            Say(QStringLiteral("les commandes d'autres lancements ne seront pas reçues (%1).")
                    .arg(listenError));
    }

    TInfo1 about;
    about.ShowAsSplash();
    TForm1 form(nullptr, SettingsFilePath(commandLine));
    form.SetAboutBox(&about);
    instance.OnCommand = [&form](TRemoteCommand remote, const QString& activationToken,
                                 TCommandDeadline deadline, const TRemoteOptions& options) {
        return form.RunRemoteCommand(remote, activationToken, deadline, options);
    };
    // On its way out the recorder takes no more commands: a later launch waits for its end.
    form.Recording().OnLeaving = [&instance] { instance.Close(); };
    app.OnError = [&form](const QString& text) { form.ReportUnexpectedError(text); };
    // A signal, the end of the desktop session or of the display: the recording in progress is
    // finished as Stop finishes it (its file ends with its tag), then the program ends.
    form.FinishOnEveryWayOut(app);
    if (!form.StartUp()) {
        // No recording input: the user was told, and the program ends as its loop starts.
        QTimer::singleShot(0, &form, [] { QApplication::quit(); });
    } else {
        // The splash stays three seconds, then turns back into the about box.
        QTimer::singleShot(3000, &form, [&] {
            about.EndSplash();
            form.show();
        });
        // Started by --record or --toggle with no recorder running: this one records.
        if (command == TRemoteCommand::Record || command == TRemoteCommand::Toggle)
            RecordOnceSplashShows(about, form, commandLine.Options);
    }
    const int result = QApplication::exec();
    // Whatever ended the loop, and before the window goes.
    form.FinishBeforeQuitting();
    SetMainThreadWakeHook({});
    // The recording's worker may still be writing: nothing it uses may be torn down under it.
    if (form.EndAbandoned()) ::_exit(result != 0 ? result : 1);
    return result;
}
