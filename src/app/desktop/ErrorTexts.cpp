/*
 * Builds the French sentences the user reads about recordings, markers, schedules and playback. A
 * failure text is put together in a fixed order: what happened, the reason, the file or folder
 * where there is one, and the raw engine text last as a detail. The reason comes from a table
 * searched by FrenchReason, or from a fallback sentence chosen by the message when the search
 * finds nothing. The functions named Status return one line that starts with a space, and the
 * longer messages join their lines with LfCr. Nothing is kept between calls except the table of
 * known errors.
 */
#include "ErrorTexts.h"

#include "AuFileStream.h"
#include "Dialogs.h"

#include <QFileInfo>

#include <cerrno>

namespace {

// One row of the lookup table. The key is a QString because some keys are system texts obtained at
// run time.
struct TKnownError {
    QString engineText; // contained in the engine's text
    // UTF-8 bytes of a string literal, so there is nothing to free; FrenchReason converts them
    // when the row matches.
    const char* reason;
};

// The table is a static local, filled by the first call and returned by reference afterwards, so
// the system texts are fetched once per run.
const std::vector<TKnownError>& KnownErrors() {
    // The system's texts come from the same function the engine uses, so they always match.
    auto system = [](int error) { return QString::fromStdString(SystemErrorMessage(error)); };
    // The order matters because the first row contained in the text wins. The DSERR_ codes stand
    // before the general "Failed to create DirectSound buffer": a text holding both that sentence
    // and DSERR_INVALIDPARAM gets the reason about the missing input, not the one about a busy
    // input.
    static const std::vector<TKnownError> known = {
        // First: its detail carries the system's reason for the last folder tried.
        {QStringLiteral("The recording's file was deleted"),
         "Le fichier de l'enregistrement a été supprimé, et aucun dossier n'a pu le reprendre."},
        {system(ENOSPC), "Le disque est plein."},
        {system(EDQUOT), "Votre quota d'espace disque est atteint."},
        {system(EACCES), "Vous n'avez pas le droit d'écrire dans ce dossier."},
        {system(EPERM), "Vous n'avez pas le droit d'écrire dans ce dossier."},
        {system(EROFS), "Le disque des enregistrements est en lecture seule."},
        {system(EIO), "Erreur d'entrée-sortie : le disque ne répond plus correctement."},
        {system(ENOENT), "Le dossier des enregistrements n'existe plus."},
        {system(ENOTDIR), "Le dossier des enregistrements n'existe plus."},
        {system(EFBIG), "Le fichier a atteint la taille maximale permise."},
        {QStringLiteral("DSERR_NODRIVER"),
         "Le serveur de son (PulseAudio ou PipeWire) ne répond pas."},
        {QStringLiteral("DSERR_INVALIDPARAM"),
         "L'entrée audio choisie n'existe plus (appareil débranché ?)."},
        {QStringLiteral("DSERR_ALLOCATED"),
         "L'entrée audio est occupée ou refuse le format demandé."},
        {QStringLiteral("Failed to create DirectSound buffer"),
         "L'entrée audio est occupée ou refuse le format demandé."},
        {QStringLiteral("Invalid device number"), "Aucune entrée audio n'est disponible."},
        {QStringLiteral("InitStream Error"), "L'encodeur MP3 a refusé les réglages demandés."},
    };
    return known;
}

// Goes around the finished message, so the detail ends up last. The text is taken by value because
// it is extended in place.
QString WithDetail(QString text, const QString& engineText) {
    // With no engine text the message stays as it is, without an empty "Détail" line.
    if (!engineText.isEmpty()) text += LfCr + QStringLiteral("Détail : ") + engineText;
    return text;
}

// An empty result from FrenchReason stands for "not known", which works because no row of the
// table has an empty reason.
QString ReasonOrDefault(const QString& engineText, const QString& otherwise) {
    const QString reason = FrenchReason(engineText);
    return reason.isEmpty() ? otherwise : reason;
}

// Begins with LfCr, so callers append it straight after a sentence; the path then has a line to
// itself.
QString KeptIn(const QString& file) {
    return LfCr + QStringLiteral("Ce qui a été enregistré est conservé dans") + LfCr + file;
}

} // namespace

// Looks for each key anywhere in the text, with case respected. "Failed to create DirectSound
// device: DSERR_NODRIVER" contains the key DSERR_NODRIVER and so gives the reason about the sound
// server.
QString FrenchReason(const QString& engineText) {
    if (engineText.isEmpty()) return {};
    for (const TKnownError& known : KnownErrors())
        if (engineText.contains(known.engineText)) return QString::fromUtf8(known.reason);
    // Callers read this empty string as "no known reason" and put their own sentence in its place.
    return {};
}

// An empty engine text gives the sentence about an input without sound and no detail. An unknown
// text gives that same sentence, followed by the text itself as the detail.
QString StartFailedMessage(const QString& engineText) {
    return WithDetail(
        QStringLiteral("L'enregistrement n'a pas pu démarrer.") + LfCr +
            ReasonOrDefault(engineText, QStringLiteral("L'entrée audio n'a fourni aucun son.")),
        engineText);
}

// The folder is joined with + instead of arg(), so a percent sign in its name is shown as it is.
QString StartFailedInFolderMessage(const QString& folder, const QString& engineText) {
    return WithDetail(QStringLiteral("L'enregistrement n'a pas pu démarrer : son fichier ne peut "
                                     "pas être créé dans le dossier") +
                          LfCr + folder + LfCr +
                          ReasonOrDefault(engineText, QStringLiteral("Ce dossier refuse les "
                                                                     "nouveaux fichiers.")),
                      engineText);
}

// Each branch adds the folder itself: the fallback text names the folder now used, the other one
// the folder that was made again.
QString RecordingsFolderStatus(const QString& folder, bool fallback) {
    return fallback ? QStringLiteral(" Le dossier des enregistrements n'existe plus : "
                                     "enregistrement dans ") +
                          folder
                    : QStringLiteral(" Le dossier des enregistrements a été recréé : ") + folder;
}

// Has two fallbacks. An empty text means that the input stopped delivering sound; a text the table
// doesn't know gives the general "Une erreur est survenue." with that text as the detail. No file
// is named, since nothing was recorded.
QString StoppedWhileWaitingMessage(const QString& engineText) {
    return WithDetail(
        QStringLiteral("L'enregistrement s'est arrêté avant d'entendre du son : rien n'a été "
                       "enregistré.") +
            LfCr +
            ReasonOrDefault(engineText, engineText.isEmpty()
                                            ? QStringLiteral("L'entrée audio ne fournit plus "
                                                             "de son.")
                                            : QStringLiteral("Une erreur est survenue.")),
        engineText);
}

// Chooses its reason as StoppedWhileWaitingMessage does, then adds the kept file before the
// detail. For an empty text the result is: stopped, no more sound from the input, kept in, path.
QString RecordingStoppedMessage(const QString& engineText, const QString& file) {
    return WithDetail(
        QStringLiteral("L'enregistrement s'est arrêté.") + LfCr +
            ReasonOrDefault(engineText, engineText.isEmpty()
                                            ? QStringLiteral("L'entrée audio ne fournit plus "
                                                             "de son.")
                                            : QStringLiteral("Une erreur est "
                                                             "survenue.")) +
            KeptIn(file),
        engineText);
}

// Here an empty text doesn't point to a silent input, so one general fallback serves both the
// empty and the unknown text.
QString FinishFailedMessage(const QString& engineText, const QString& file) {
    return WithDetail(
        QStringLiteral("L'enregistrement n'a pas pu être terminé correctement.") + LfCr +
            ReasonOrDefault(engineText, QStringLiteral("Une erreur est survenue.")) + KeptIn(file),
        engineText);
}

// The advice is shared by both outcomes, but the file is named only when `kept` is true.
QString DiskAlmostFullMessage(const QString& file, bool kept) {
    const QString advice = QStringLiteral("Libérez de l'espace ou choisissez un autre dossier "
                                          "dans les préférences.");
    // Nothing was recorded, so the text speaks of a recording that could not start, and `file` is
    // not used.
    if (!kept)
        return QStringLiteral("L'enregistrement n'a pas pu démarrer : le disque est presque "
                              "plein.") +
               LfCr + advice;
    return QStringLiteral("L'enregistrement a été arrêté : le disque est presque plein.") + LfCr +
           QStringLiteral("Le fichier a été terminé tant qu'il restait de la place. ") + advice +
           KeptIn(file);
}

// Takes no engine text: the end is late, not failed, so there is no reason to look up and no
// detail to show.
QString EndStillPendingMessage(const QString& file) {
    return QStringLiteral("La fin de l'enregistrement prend plus de temps que prévu : l'écriture "
                          "sur le disque est bloquée (disque lent ou dossier réseau ?).") +
           LfCr +
           QStringLiteral("Le fichier sera terminé dès que le disque répondra. Un nouvel "
                          "enregistrement pourra commencer ensuite.") +
           LfCr + file;
}

// Unlike RecordingStoppedMessage it takes no file, because there is none left to name.
QString RecordingLostMessage(const QString& engineText) {
    return WithDetail(QStringLiteral("L'enregistrement s'est arrêté.") + LfCr +
                          ReasonOrDefault(engineText, QStringLiteral("Une erreur est survenue.")),
                      engineText);
}

QString RecordingMovedMessage(const QString& file) {
    return QStringLiteral("Le fichier de l'enregistrement en cours a été déplacé, mis à la "
                          "corbeille ou supprimé, ou son dossier.") +
           LfCr +
           QStringLiteral("L'enregistrement continue sans rien perdre ; il se trouve "
                          "maintenant dans") +
           LfCr + file;
}

QString RecordingMovedStatus(const QString& file) {
    return QStringLiteral(" L'enregistrement continue dans ") + file;
}

// Shows the name without its folder to keep the line short: "/music/a.mp3" becomes "a.mp3". The
// name is cut from the path's text, without reading the disk.
QString TimedEndStatus(const QString& file) {
    return QStringLiteral(" Durée prévue atteinte : %1 est terminé")
        .arg(QFileInfo(file).fileName());
}

QString TimeLeftStatus(const QString& left) {
    return QStringLiteral(" Arrêt automatique dans ") + left;
}

QString MarkerName(int number) {
    return QStringLiteral("Repère %1").arg(number);
}

// Both values go into one arg() call, which replaces them together. With two chained calls, a
// marker name containing "%2" would itself be filled with the time.
QString MarkerStatus(const QString& name, const QString& at) {
    return QStringLiteral(" %1 à %2").arg(name, at);
}

QString NoRecordingToMarkMessage() {
    return QStringLiteral("Aucun enregistrement en cours : pas de repère ajouté.");
}

QString MarkersFullMessage(int most) {
    return QStringLiteral("Pas de repère ajouté : un enregistrement en garde %1 au plus.")
        .arg(most);
}

// The parentheses are needed: + binds tighter than ?:, so without them the time would be added to
// the second text only, and "demain à" would end with nothing.
QString ScheduledStatus(const QString& at, bool tomorrow) {
    return (tomorrow ? QStringLiteral(" Enregistrement prévu demain à ")
                     : QStringLiteral(" Enregistrement prévu à ")) +
           at;
}

QString ScheduledStartSkippedMessage(const QString& at) {
    return QStringLiteral("L'enregistrement prévu à %1 n'a pas commencé : un enregistrement était "
                          "déjà en cours.")
        .arg(at);
}

QString ScheduleCancelledStatus() {
    return QStringLiteral(" Enregistrement prévu annulé");
}

QString LimitForRecordingUnderWayMessage() {
    return QStringLiteral("Un enregistrement est déjà en cours : --for ne vaut que pour un nouvel "
                          "enregistrement ; rien n'a été changé.");
}

namespace {

// QString::number writes a dot whatever the locale, so the dot is replaced by the French decimal
// comma. One decimal is kept: 2.34 gives "2,3".
QString SecondsText(double seconds) {
    return QString::number(seconds, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// For 2.5 seconds, "00:12:30" and 3 stretches the text begins "Perte de 2,5 s d'audio en 3 fois, à
// partir de 00:12:30 de l'enregistrement".
QString AudioLostMessage(double seconds, const QString& at, int times) {
    // A single stretch has one place, given with "à"; with several, `at` is only where the first
    // one began.
    const QString when =
        times > 1 ? QStringLiteral(" en %1 fois, à partir de ").arg(times) : QStringLiteral(" à ");
    return QStringLiteral("Perte de ") + SecondsText(seconds) + QStringLiteral(" s d'audio") +
           when + at + QStringLiteral(" de l'enregistrement : le disque n'écrit pas assez vite.") +
           LfCr + QStringLiteral("Le reste de l'enregistrement est conservé.");
}

// `ongoing` changes only the word before the time: "depuis" for a loss still running, "à" for one
// that is over.
QString AudioLossStatus(double seconds, const QString& at, bool ongoing) {
    return QStringLiteral(" Perte de ") + SecondsText(seconds) + QStringLiteral(" s d'audio ") +
           (ongoing ? QStringLiteral("depuis ") : QStringLiteral("à ")) + at +
           QStringLiteral(" : le disque n'écrit pas assez vite");
}

namespace {

// What happened, for the texts of the mixer and the player that can reach the user with no
// sentence of their own.
struct TKnownEvent {
    // Compared through QLatin1String, so keep it to plain ASCII.
    const char* engineText; // contained in the text
    // Read as UTF-8, which the French accents need.
    const char* what;
};
// These keys are fixed texts, so a constant array is enough, with no table to build at the first
// call as in KnownErrors.
const TKnownEvent KnownEvents[] = {
    // A mixer line asked for by its place in a list that no longer holds it.
    {"List index out of bounds",
     "L'entrée audio choisie n'existe plus (appareil débranché ou changé ?) : son réglage n'a "
     "pas pu être appliqué."},
    {"The specified device is not open",
     "Aucun fichier n'est ouvert dans le lecteur : la commande de lecture n'a pas pu être "
     "exécutée."},
};

} // namespace

// The first event contained in the text supplies the opening sentence; any other text gets the
// general one. Both forms say that the program continues and end with the original text, unless it
// is empty.
QString UnexpectedErrorMessage(const QString& text) {
    for (const TKnownEvent& known : KnownEvents)
        if (text.contains(QLatin1String(known.engineText)))
            return WithDetail(QString::fromUtf8(known.what) + LfCr +
                                  QStringLiteral("Le programme continue."),
                              text);
    return WithDetail(QStringLiteral("Une erreur inattendue est survenue ; le programme "
                                     "continue."),
                      text);
}

// The player's text is not looked up in either table; it appears only as the detail.
QString SeekFailedMessage(const QString& playerText) {
    return WithDetail(QStringLiteral("Impossible de se placer dans ce fichier : il n'a pas pu être "
                                     "ouvert pour la lecture."),
                      playerText);
}

QString PlaybackLostMessage() {
    return QStringLiteral("La lecture s'est arrêtée : le serveur de son a été interrompu. "
                          "Cliquez sur Lecture pour reprendre.");
}

QString RecordWhileEndPendingMessage() {
    return QStringLiteral("Aucun enregistrement n'a commencé : la fin de l'enregistrement "
                          "précédent n'est pas encore écrite sur le disque (disque lent ou "
                          "dossier réseau ?).");
}

QString NothingStartedMessage() {
    return QStringLiteral("Aucun enregistrement n'a commencé.");
}

QString EndWaitNotice() {
    return QStringLiteral("Merci de patienter : l'enregistrement se termine...");
}

// arg() applies to the first literal alone, before the path is joined, so a "%1" in the file's
// name can't be taken for the place of the seconds.
QString EndAbandonedMessage(const QString& file, int64_t seconds) {
    return QStringLiteral("Le programme se ferme sans la fin de l'enregistrement : l'écriture "
                          "sur le disque n'a pas abouti en %1 s.")
               .arg(seconds) +
           LfCr + QStringLiteral("Le fichier risque de rester incomplet :") + LfCr + file;
}

QString AbruptEndMessage(const QString& file) {
    return QStringLiteral("Le programme s'arrête sans sa fenêtre (affichage perdu ?) ; "
                          "l'enregistrement en cours a été terminé :") +
           LfCr + file;
}
