/*
 * Turns the program's arguments into one TCommandLine: an action, a text to print, at most one
 * remote command and its options. ParseCommandLine drops Qt's own options, lets QCommandLineParser
 * split the rest, then checks for unknown options, stray arguments, help or version, a second
 * command, and the values of --for and --at. The first error found sets acError and its French
 * text, and no later step replaces it. Nothing is printed here: the text goes back to the caller.
 * SettingsFilePath later turns the XdgSettings flag into a path.
 */
#include "CommandLine.h"

#include "BuildConfig.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString ProgramName(const QStringList& arguments) {
    // The path is dropped, so "/usr/bin/abc" shows as "abc"; the built-in name serves only when
    // there are no arguments at all.
    return arguments.isEmpty() ? QStringLiteral(LUTEM_PROGRAM_NAME)
                               : QFileInfo(arguments.first()).fileName();
}

// The parser's own help and error texts are English; ours are written out in French.
QString HelpText(const QString& program) {
    // This list is written by hand, apart from the options declared in ParseCommandLine: an option
    // added there must be added here too.
    return QStringLiteral(
               "Utilisation : %1 [options]\n"
               "Enregistre ce qui arrive à une entrée son (micro, webcam, entrée ligne ou ce que\n"
               "joue l'ordinateur) directement en fichiers MP3.\n"
               "\n"
               "Options :\n"
               "  -h, --help        Affiche cette aide et quitte.\n"
               "  -v, --version     Affiche la version et quitte.\n"
               "  --record          Enregistre : l'enregistreur déjà lancé commence (ou reprend)\n"
               "                    un enregistrement ; s'il n'y en a pas, il est lancé.\n"
               "  --pause           Met en pause ou reprend, dans l'enregistreur déjà lancé.\n"
               "  --stop            Arrête, dans l'enregistreur déjà lancé.\n"
               "  --toggle          Enregistre s'il n'enregistre pas, arrête sinon : à associer\n"
               "                    à un raccourci clavier du bureau.\n"
               "  --mark            Ajoute un repère à l'enregistrement en cours, dans\n"
               "                    l'enregistreur déjà lancé (comme la touche M).\n"
               "  --for DURÉE       Avec --record ou --toggle : l'enregistrement s'arrête seul\n"
               "                    après cette durée (90s, 45m, 1h30m).\n"
               "  --at HEURE        Avec --record : l'enregistrement commence à cette heure\n"
               "                    (21:30 ou 21:30:15), aujourd'hui ou demain si elle est\n"
               "                    passée ; --stop l'annule.\n"
               "  --xdg-settings    Garde les réglages dans le dossier de configuration de\n"
               "                    l'utilisateur ($XDG_CONFIG_HOME/lutem-mp3-recorder/prefs.ini)\n"
               "                    plutôt que dans le dossier de travail. Le lanceur du bureau\n"
               "                    s'en sert.\n"
               "\n"
               "Code de sortie : 0 quand la commande a été exécutée, 1 quand aucun enregistreur\n"
               "ne l'a exécutée ou qu'elle n'a pas abouti (un arrêt dont le fichier n'est pas\n"
               "encore terminé, un enregistrement qui n'a pas commencé : la raison est\n"
               "affichée), 2 pour une option inconnue.\n")
        .arg(program);
}

QString UsageError(const QString& program, const QString& problem) {
    // Both values go in with one arg() call, so a "%1" typed by the user inside `problem` is
    // printed as it is and not filled in. The program's name fills both places of %1.
    return QStringLiteral("%1 : %2\nEssayez « %1 --help » pour la liste des options.\n")
        .arg(program, problem);
}

// Qt's own options (QGuiApplication reads them later), which the session manager and users pass:
// "-session ID" when a desktop session restores the program, "-platform xcb", "-style ...".
QStringList WithoutQtOptions(const QStringList& arguments) {
    // These take a value, either as the next argument or after "=". An option missing from both
    // lists stays in and is reported as unknown by the parser, which would read "-platform" as a
    // run of one-letter options.
    static const QStringList withValue = {
        "platform",        "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
        "style",           "stylesheet",         "display",       "geometry"};
    static const QStringList flags = {"reverse", "nograb", "dograb", "sync", "widgetcount"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        // The program's name is kept whatever it looks like, and so are words without a dash: they
        // may be the value of --for or --at.
        if (i == 0 || !name.startsWith('-')) {
            kept << arguments[i];
            continue;
        }
        // One dash or two count the same: "-style=x" and "--style=x" both give the bare name
        // "style".
        name.remove(0, name.startsWith(QStringLiteral("--")) ? 2 : 1);
        const QString bare = name.section('=', 0, 0);
        if (withValue.contains(bare)) {
            // With "-session ID --record", the step over ID leaves only "--record". With
            // "-style=x" the value is in the same argument, and a step would swallow the next
            // option. When the option comes last, the index passes the end and the loop stops.
            if (!name.contains('=')) ++i; // its value follows
            continue;
        }
        if (flags.contains(bare)) continue;
        kept << arguments[i];
    }
    return kept;
}

// The parser's own texts for an option's value, in French; others as they are.
QString InFrench(const QString& error) {
    // Both patterns follow Qt's English wording to the letter, final point included. A text worded
    // otherwise falls through and is shown unchanged.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const auto match = missing.match(error); match.hasMatch())
        return QStringLiteral("valeur manquante après « %1 »").arg(match.captured(1));
    if (const auto match = unexpected.match(error); match.hasMatch())
        return QStringLiteral("valeur inattendue après « %1 »").arg(match.captured(1));
    return error;
}

} // namespace

std::optional<std::chrono::milliseconds> ParseRecordingDuration(const QString& text) {
    // Each part is optional, so the form also matches an empty text, which the test below refuses
    // on its own. Capitals are lowered first: "1H30M" reads as "1h30m", 3600 + 1800 = 5400
    // seconds.
    static const QRegularExpression form(
        QStringLiteral("^(?:(\\d{1,3})h)?(?:(\\d{1,4})m)?(?:(\\d{1,6})s)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed().toLower());
    if (!match.hasMatch() || text.trimmed().isEmpty()) return std::nullopt;
    const qint64 seconds = match.captured(1).toLongLong() * 3600 +
                           match.captured(2).toLongLong() * 60 + match.captured(3).toLongLong();
    // The bound applies to the sum, not to each part: "90m" is fine, "168h" is exactly the week
    // allowed, and "169h" and "0m" are refused.
    if (seconds <= 0 || seconds > 7 * 24 * 3600) return std::nullopt;
    return std::chrono::seconds(seconds);
}

std::optional<QTime> ParseTimeOfDay(const QString& text) {
    // Minutes and seconds need two digits, so "9:05" matches and "9:5" does not. Seconds left out
    // count as 0.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    // The form lets through numbers no clock shows; QTime refuses them, such as "24:00" or
    // "21:60".
    if (!time.isValid()) return std::nullopt;
    return time;
}

TCommandLine ParseCommandLine(const QStringList& allArguments) {
    const QStringList arguments = WithoutQtOptions(allArguments);
    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, {});
    const QCommandLineOption version({"v", "version"}, {});
    const QCommandLineOption xdgSettings(QStringLiteral("xdg-settings"), {});
    const QCommandLineOption recordFor(QStringLiteral("for"), {}, QStringLiteral("durée"));
    const QCommandLineOption recordAt(QStringLiteral("at"), {}, QStringLiteral("heure"));
    parser.addOptions({help, version, xdgSettings, recordFor, recordAt});
    // A command missing from this array is neither declared to the parser nor looked for below.
    // Its order also decides which of two commands an error names first.
    const TRemoteCommand remoteCommands[] = {TRemoteCommand::Record, TRemoteCommand::Pause,
                                             TRemoteCommand::Stop, TRemoteCommand::Toggle,
                                             TRemoteCommand::Mark};
    for (TRemoteCommand command : remoteCommands)
        parser.addOption(QCommandLineOption(RemoteCommandWord(command), {}));
    const QString program = ProgramName(arguments);

    TCommandLine result;
    // parse() only reports a failure, where process() would print its own message and end the
    // program.
    if (!parser.parse(arguments)) {
        result.Action = TCommandLine::acError;
        const QStringList unknown = parser.unknownOptionNames();
        // Unknown names come without their dashes, which are put back by length: "x" becomes "-x"
        // and "foo" becomes "--foo". Only the first unknown one is named.
        const QString problem =
            unknown.isEmpty() ? InFrench(parser.errorText())
                              : QStringLiteral("option inconnue « %1%2 »")
                                    .arg(unknown.first().size() == 1 ? "-" : "--", unknown.first());
        result.Text = UsageError(program, problem);
        return result;
    }
    // The program takes options only, so a word left over is an error, such as "record" typed
    // without its dashes.
    if (!parser.positionalArguments().isEmpty()) {
        result.Action = TCommandLine::acError;
        result.Text = UsageError(
            program,
            QStringLiteral("argument inattendu « %1 »").arg(parser.positionalArguments().first()));
        return result;
    }
    // Help wins over version when both are given. There is no return here, so the checks below
    // still run and an error in them replaces the help: "--help --record --stop" ends as acError.
    if (parser.isSet(help)) {
        result.Action = TCommandLine::acHelp;
        result.Text = HelpText(program);
    } else if (parser.isSet(version)) {
        result.Action = TCommandLine::acVersion;
        result.Text = QStringLiteral("Lutem MP3 Recorder %1\n").arg(LUTEM_VERSION);
    }
    result.XdgSettings = parser.isSet(xdgSettings);
    for (TRemoteCommand command : remoteCommands) {
        if (!parser.isSet(RemoteCommandWord(command))) continue;
        // A command already found means two different ones were given. The same one typed twice
        // passes, since isSet only tells whether it is there.
        if (result.Remote) {
            result.Action = TCommandLine::acError;
            result.Text = UsageError(
                program, QStringLiteral("une seule commande à la fois (--%1 et --%2)")
                             .arg(RemoteCommandWord(*result.Remote), RemoteCommandWord(command)));
            return result;
        }
        result.Remote = command;
    }
    // An option's value, read by `parse`; `allowed`: the command given takes that option.
    auto checkValue = [&](const QCommandLineOption& option, bool allowed, const QString& goesWith,
                          auto parse, const QString& invalid) {
        // An earlier error keeps its message: when both --for and --at are wrong, only --for is
        // reported.
        if (!parser.isSet(option) || result.Action == TCommandLine::acError) return;
        // When the option is given several times, the parser returns the last value.
        const QString value = parser.value(option);
        // The value is parsed even when the option is not allowed, and `parse` stores what it
        // reads in result.Options. Options may therefore be filled alongside acError, so Action
        // has to be looked at first.
        const bool valid = parse(value);
        if (allowed && valid) return;
        result.Action = TCommandLine::acError;
        // A misplaced option is reported before a bad value: "--stop --for abc" says what --for
        // goes with, not that "abc" is invalid.
        result.Text = UsageError(program, !allowed ? goesWith : invalid.arg(value));
    };
    // With no command, the empty optional equals no command, so --for or --at alone is refused.
    const bool records = result.Remote == TRemoteCommand::Record;
    checkValue(
        recordFor, records || result.Remote == TRemoteCommand::Toggle,
        QStringLiteral("--for va avec --record ou --toggle"),
        [&](const QString& v) {
            // The assignment stores the result and its has_value() tells whether it was valid, so
            // the text is parsed once.
            return (result.Options.RecordFor = ParseRecordingDuration(v)).has_value();
        },
        QStringLiteral("durée invalide « %1 » (par exemple 90s, 45m ou 1h30m)"));
    // Unlike --for, --at is refused with --toggle.
    checkValue(
        recordAt, records, QStringLiteral("--at va avec --record"),
        [&](const QString& v) { return (result.Options.At = ParseTimeOfDay(v)).has_value(); },
        QStringLiteral("heure invalide « %1 » (par exemple 21:30 ou 21:30:15)"));
    return result;
}

QString SettingsFilePath(const TCommandLine& commandLine) {
    // A relative path, so it depends on the working directory at the moment the file is opened.
    if (!commandLine.XdgSettings) return QStringLiteral("prefs.ini");
    // The generic location does not include the application's name, so the folder is added by hand
    // and stays the same whatever name is set on the application.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/lutem-mp3-recorder");
    // mkpath also creates missing parents and accepts a folder that already exists, so this can
    // run at each start.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/prefs.ini");
}
