#include "RecoveryJournal.h"

#include "Dialogs.h"
#include "RecorderLogic.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// When the process started, in clock ticks since boot: with the process id, it tells a running
// recorder from another program that was given the same id since. Empty for a process that has
// ended and only waits for its parent to take note (a recorder killed by a script that started it
// in the background): it writes nothing any more.
QString StartTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold anything: the
    // state first.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 19 || fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return {};
    return QString::fromLatin1(fields[19]);
}

bool Running(qint64 pid, const QString& started) {
    return !started.isEmpty() && StartTimeOf(pid) == started;
}

QString EntryPath(const QString& folder, const QString& entry) {
    return folder + QLatin1Char('/') + entry;
}

QString FirstLineOf(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(in.readLine(256)).trimmed();
}

// What tells this machine, this start of it and this process namespace from others: a journal in
// a home folder shared by two machines, or a recorder in a sandbox, holds entries that are not
// this process's to judge.
struct TMachine {
    QString Host, Boot, PidNamespace;
};

QString PidNamespace() {
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return length > 0 ? QString::fromLatin1(link, int(length)) : QString();
}

const TMachine& ThisMachine() {
    static const TMachine machine{FirstLineOf(QStringLiteral("/proc/sys/kernel/hostname")),
                                  FirstLineOf(QStringLiteral("/proc/sys/kernel/random/boot_id")),
                                  PidNamespace()};
    return machine;
}

QJsonObject Read(const QString& path) {
    QFile in(path);
    // An entry is a small file: anything else there is none of ours.
    if (in.size() > 65536 || !in.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

// Written whole or not at all: a crash during the write leaves the entry as it was.
bool Write(const QString& path, const QJsonObject& object) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return out.commit();
}

void PutIdentity(QJsonObject& object, const QString& file) {
    const TFileIdentity identity = FileIdentityOf(QFile::encodeName(file).toStdString());
    object[QStringLiteral("file")] = file;
    object[QStringLiteral("device")] = QString::number(identity.Device);
    object[QStringLiteral("inode")] = QString::number(identity.Inode);
    object[QStringLiteral("born")] = QString::number(identity.Born);
}

// Whether the recorder that wrote the entry may still be running, or is another machine's: its
// entry is not this process's to finish.
bool NotOurs(const QJsonObject& object) {
    const TMachine& here = ThisMachine();
    const QString host = object[QStringLiteral("host")].toString();
    const QString boot = object[QStringLiteral("boot")].toString();
    const QString space = object[QStringLiteral("pidns")].toString();
    if (!host.isEmpty() && host != here.Host) return true;
    // The machine started again since: every process of the earlier start is gone.
    if (!boot.isEmpty() && boot != here.Boot) return false;
    // Process numbers of another namespace say nothing here.
    if (!space.isEmpty() && space != here.PidNamespace) return true;
    return Running(object[QStringLiteral("pid")].toString().toLongLong(),
                   object[QStringLiteral("started")].toString());
}

} // namespace

QString TRecoveryJournal::DefaultFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lutem-mp3-recorder/journal");
}

TRecoveryJournal::TRecoveryJournal(QString folder) : FFolder(std::move(folder)) {}

QString TRecoveryJournal::Open(const QString& file) {
    // Entries kept for a later start (a repair that failed, a disk not mounted yet) outlive the
    // process: a later one with the same number must not take their names. A random part, and
    // a name never taken twice.
    static std::atomic<int> count{0};
    if (!QDir().mkpath(FFolder)) return {};
    QString entry;
    do {
        entry = QStringLiteral("%1-%2-%3.json")
                    .arg(::getpid())
                    .arg(count.fetch_add(1) + 1)
                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    } while (QFileInfo::exists(EntryPath(FFolder, entry)));
    const TMachine& here = ThisMachine();
    QJsonObject object;
    PutIdentity(object, file);
    object[QStringLiteral("pid")] = QString::number(::getpid());
    object[QStringLiteral("started")] = StartTimeOf(::getpid());
    object[QStringLiteral("host")] = here.Host;
    object[QStringLiteral("boot")] = here.Boot;
    object[QStringLiteral("pidns")] = here.PidNamespace;
    return Write(EntryPath(FFolder, entry), object) ? entry : QString();
}

void TRecoveryJournal::Move(const QString& entry, const QString& file) {
    if (entry.isEmpty()) return;
    QJsonObject object = Read(EntryPath(FFolder, entry));
    PutIdentity(object, file);
    Write(EntryPath(FFolder, entry), object);
}

void TRecoveryJournal::SetFingerprint(const QString& entry, uint64_t fingerprint) {
    if (entry.isEmpty()) return;
    QJsonObject object = Read(EntryPath(FFolder, entry));
    if (object.isEmpty()) return;
    object[QStringLiteral("fingerprint")] = QString::number(fingerprint);
    Write(EntryPath(FFolder, entry), object);
}

void TRecoveryJournal::SetMarkers(const QString& entry, const std::vector<TChapterMark>& markers) {
    if (entry.isEmpty()) return;
    QJsonObject object = Read(EntryPath(FFolder, entry));
    if (object.isEmpty()) return;
    QJsonArray list;
    for (const TChapterMark& marker : markers)
        list.append(QJsonObject{{QStringLiteral("ms"), qint64(marker.StartMs)},
                                {QStringLiteral("title"), QString::fromStdString(marker.Title)}});
    object[QStringLiteral("markers")] = list;
    Write(EntryPath(FFolder, entry), object);
}

void TRecoveryJournal::Told(const QString& entry, const QString& reason) {
    QJsonObject object = Read(EntryPath(FFolder, entry));
    if (object.isEmpty()) return;
    object[QStringLiteral("told")] = reason;
    Write(EntryPath(FFolder, entry), object);
}

void TRecoveryJournal::Close(const QString& entry) {
    if (!entry.isEmpty()) QFile::remove(EntryPath(FFolder, entry));
}

std::vector<TRecoveryJournal::TLeftOver> TRecoveryJournal::LeftOvers() const {
    std::vector<TLeftOver> left;
    const QStringList entries =
        QDir(FFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        const QJsonObject object = Read(EntryPath(FFolder, entry));
        if (object.isEmpty() || NotOurs(object)) continue;
        TLeftOver leftOver;
        leftOver.Entry = entry;
        leftOver.File = object[QStringLiteral("file")].toString();
        leftOver.Identity.Device = object[QStringLiteral("device")].toString().toULongLong();
        leftOver.Identity.Inode = object[QStringLiteral("inode")].toString().toULongLong();
        leftOver.Identity.Born = object[QStringLiteral("born")].toString().toLongLong();
        bool ok = false;
        const uint64_t fingerprint =
            object[QStringLiteral("fingerprint")].toString().toULongLong(&ok);
        if (ok) leftOver.Fingerprint = fingerprint;
        leftOver.Told = object[QStringLiteral("told")].toString();
        for (const QJsonValue marker : object[QStringLiteral("markers")].toArray()) {
            const qint64 ms = marker[QStringLiteral("ms")].toInteger(-1);
            if (ms < 0 || ms > UINT32_MAX) continue;
            leftOver.Markers.push_back(
                {uint32_t(ms), marker[QStringLiteral("title")].toString().toStdString()});
        }
        left.push_back(leftOver);
    }
    return left;
}

namespace {

// Whether a file that is not there may only be on a disk that is not there yet (a USB disk, a
// network folder mounted later): its folder is missing, or is on another disk than the file was.
bool OnADiskNotThere(const TRecoveryJournal::TLeftOver& left) {
    struct stat info {};
    const QByteArray folder = QFile::encodeName(QFileInfo(left.File).absolutePath());
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
    return uint64_t(info.st_dev) != left.Identity.Device;
}

} // namespace

std::vector<TRecovered> FinishLeftOverRecordings(TRecoveryJournal& journal) {
    std::vector<TRecovered> recovered;
    for (const TRecoveryJournal::TLeftOver& left : journal.LeftOvers()) {
        TRecovered result{left.File, {}};
        const QByteArray path = QFile::encodeName(left.File);
        struct stat info {};
        if (left.File.isEmpty()) {
            result.Repair.Outcome = TMp3Repair::rpNotTheFile;
        } else if (::lstat(path.constData(), &info) != 0 && errno == ENOENT &&
                   OnADiskNotThere(left)) {
            continue; // tried again at the next start, unsaid
        } else {
            result.Repair = FinishCutRecording(path.toStdString(), left.Identity, left.Fingerprint,
                                               left.Markers);
        }
        if (result.Repair.Outcome == TMp3Repair::rpFailed) {
            // The file stays as it is, and so does its entry: the next start tries again. The
            // user hears why once, not at every start.
            const QString reason = QString::fromStdString(result.Repair.Error);
            result.Told = reason == left.Told;
            if (!result.Told) journal.Told(left.Entry, reason);
        } else {
            journal.Close(left.Entry);
        }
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
            if (!r.Told)
                failed << QStringLiteral("%1 : le fichier n'a pas pu être modifié (%2). Il le "
                                         "sera au prochain démarrage.")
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
