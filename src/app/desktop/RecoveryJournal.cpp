#include "RecoveryJournal.h"

#include "Dialogs.h"
#include "RecorderLogic.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <atomic>
#include <unistd.h>

namespace {

// When the process started, in clock ticks since boot: with the process id, it tells a running
// recorder from another program that was given the same id since.
QString StartTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold anything.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

bool Running(qint64 pid, const QString& started) {
    return !started.isEmpty() && StartTimeOf(pid) == started;
}

QString EntryPath(const QString& folder, const QString& entry) {
    return folder + QLatin1Char('/') + entry;
}

} // namespace

QString TRecoveryJournal::DefaultFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lutem-mp3-recorder/journal");
}

TRecoveryJournal::TRecoveryJournal(QString folder) : FFolder(std::move(folder)) {}

bool TRecoveryJournal::Write(const QString& entry, const QString& file,
                             const TFileIdentity& identity) {
    if (!QDir().mkpath(FFolder)) return false;
    QJsonObject object;
    object[QStringLiteral("file")] = file;
    object[QStringLiteral("device")] = QString::number(identity.Device);
    object[QStringLiteral("inode")] = QString::number(identity.Inode);
    object[QStringLiteral("born")] = QString::number(identity.Born);
    object[QStringLiteral("pid")] = QString::number(::getpid());
    object[QStringLiteral("started")] = StartTimeOf(::getpid());
    // Written whole or not at all: a crash during the write leaves the entry as it was.
    QSaveFile out(EntryPath(FFolder, entry));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return out.commit();
}

QString TRecoveryJournal::Open(const QString& file) {
    static std::atomic<int> count{0};
    const QString entry = QStringLiteral("%1-%2.json").arg(::getpid()).arg(count.fetch_add(1) + 1);
    return Write(entry, file, FileIdentityOf(QFile::encodeName(file).toStdString())) ? entry
                                                                                     : QString();
}

void TRecoveryJournal::Move(const QString& entry, const QString& file) {
    if (!entry.isEmpty()) Write(entry, file, FileIdentityOf(QFile::encodeName(file).toStdString()));
}

void TRecoveryJournal::Close(const QString& entry) {
    if (!entry.isEmpty()) QFile::remove(EntryPath(FFolder, entry));
}

std::vector<TRecoveryJournal::TLeftOver> TRecoveryJournal::LeftOvers() const {
    std::vector<TLeftOver> left;
    const QStringList entries =
        QDir(FFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        QFile in(EntryPath(FFolder, entry));
        // An entry is a small file: anything else there is none of ours.
        if (in.size() > 65536 || !in.open(QIODevice::ReadOnly)) continue;
        const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
        if (Running(object[QStringLiteral("pid")].toString().toLongLong(),
                    object[QStringLiteral("started")].toString()))
            continue;
        TLeftOver leftOver;
        leftOver.Entry = entry;
        leftOver.File = object[QStringLiteral("file")].toString();
        leftOver.Identity.Device = object[QStringLiteral("device")].toString().toULongLong();
        leftOver.Identity.Inode = object[QStringLiteral("inode")].toString().toULongLong();
        leftOver.Identity.Born = object[QStringLiteral("born")].toString().toLongLong();
        left.push_back(leftOver);
    }
    return left;
}

std::vector<TRecovered> FinishLeftOverRecordings(TRecoveryJournal& journal) {
    std::vector<TRecovered> recovered;
    for (const TRecoveryJournal::TLeftOver& left : journal.LeftOvers()) {
        TRecovered result{left.File, {}};
        if (!left.File.isEmpty())
            result.Repair =
                FinishCutRecording(QFile::encodeName(left.File).toStdString(), left.Identity);
        else
            result.Repair.Outcome = TMp3Repair::rpNotTheFile;
        // A file that could not be repaired stays as it is, and so does its entry: the user was
        // told why, and the next start tries again.
        if (result.Repair.Outcome != TMp3Repair::rpFailed) journal.Close(left.Entry);
        recovered.push_back(result);
    }
    return recovered;
}

QString RecoveredMessage(const std::vector<TRecovered>& recovered) {
    QStringList finished, failed;
    for (const TRecovered& r : recovered) {
        switch (r.Repair.Outcome) {
        case TMp3Repair::rpRepaired:
            finished << QStringLiteral("%1 (%2)").arg(r.File,
                                                      ClockText(int64_t(r.Repair.Seconds * 1000)));
            break;
        case TMp3Repair::rpNoAudio:
            failed << QStringLiteral("%1 : il ne contient aucun son enregistré.").arg(r.File);
            break;
        case TMp3Repair::rpFailed:
            failed << QStringLiteral("%1 : le fichier n'a pas pu être modifié (%2).")
                          .arg(r.File, QString::fromStdString(r.Repair.Error));
            break;
        case TMp3Repair::rpWasFinished:
        case TMp3Repair::rpNotTheFile:
            break;
        }
    }
    QString text;
    if (!finished.isEmpty())
        text +=
            QStringLiteral("Des enregistrements interrompus par un arrêt brutal du programme ou "
                           "de l'ordinateur ont été terminés et sont dans la liste :") +
            LfCr + finished.join(LfCr);
    if (!failed.isEmpty()) {
        if (!text.isEmpty()) text += LfCr + LfCr;
        text += QStringLiteral("Ces enregistrements interrompus n'ont pas pu être terminés et sont "
                               "laissés tels quels :") +
                LfCr + failed.join(LfCr);
    }
    return text;
}
