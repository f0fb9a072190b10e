/*
 * Converts between milliseconds and a time text, and cuts an MP3 down to a time range by writing a
 * new file beside the original. The cut keeps a fixed order: open the original, create the output,
 * let TrimMp3 fill it, give it a hidden name, send the original to the Trash, rename the part. A
 * failure up to the Trash step leaves the original at its path; after it, the part stays under its
 * hidden name and the message says where.
 */
#include "TrimRecording.h"

#include "AuFileStream.h"
#include "FileHandle.h"
#include "Mp3Trim.h"
#include "Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TrimTimeText(int64_t ms) {
    // Negative times show as zero, and the rest below a tenth is cut off, not rounded: 3725678 ms
    // is 37256 tenths, shown as 01:02:05.6.
    const int64_t tenths = std::max<int64_t>(ms, 0) / 100;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(tenths / 36000, 2, 10, QLatin1Char('0'))
        .arg(tenths / 600 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

std::optional<int64_t> ParseTrimTime(const QString& text) {
    // Hours and tenths are optional, and a comma serves as well as a point. A group left out
    // counts as 0 in the sum below.
    static const QRegularExpression form(
        QStringLiteral("^(?:(\\d{1,3}):)?(\\d{1,2}):(\\d{1,2})(?:[.,](\\d))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int64_t minutes = match.captured(2).toLongLong(),
                  seconds = match.captured(3).toLongLong();
    // Minutes may pass 59 only when no hours are given: "75:30" is 4530000 ms, while "1:75:30" is
    // refused.
    if (seconds > 59 || (match.hasCaptured(1) && minutes > 59)) return std::nullopt;
    return ((match.captured(1).toLongLong() * 60 + minutes) * 60 + seconds) * 1000 +
           match.captured(4).toLongLong() * 100;
}

QString TrimRecording(const QString& path, int64_t startMs, int64_t endMs,
                      const std::function<bool(double)>& progress) {
    const QFileInfo info(path);
    const QByteArray source = QFile::encodeName(path);
    // A link is not the recording: what it points to is someone's file, elsewhere.
    const TFileHandle in(::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    // ELOOP is how O_NOFOLLOW reports that the last part of the path is a symbolic link.
    if (!in.Valid() && errno == ELOOP)
        return QStringLiteral("« %1 » est un lien vers un autre fichier : il n'est pas rogné.")
            .arg(info.fileName());
    if (!in.Valid())
        return QStringLiteral("Le fichier n'a pas pu être lu (%1).")
            .arg(QString::fromStdString(SystemErrorMessage(errno)));
    // Beside it, on the same disk, so that it takes the original's name by a rename; without a
    // name while it is written, so that a crash during the copy leaves nothing behind. A file
    // system without unnamed files gets a hidden name at once.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    TFileHandle out(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = out.Valid();
    QByteArray part = folder + "/.rognage-XXXXXX";
    // mkostemp writes the name it chose into `part`, which the unlink and the rename below rely
    // on.
    if (!unnamed) out = TFileHandle(::mkostemp(part.data(), O_CLOEXEC));
    if (!out.Valid())
        return QStringLiteral("Le fichier rogné n'a pas pu être créé dans %1 (%2). Rien n'a été "
                              "changé.")
            .arg(info.absolutePath(), QString::fromStdString(SystemErrorMessage(errno)));
    // The original's permissions.
    struct stat original {};
    // Only the rwx bits are copied. If fstat fails, the file stays readable by its owner alone, as
    // it was created.
    if (::fstat(in.Get(), &original) == 0) ::fchmod(out.Get(), original.st_mode & 0777);
    const TMp3Trim trim = TrimMp3(in.Get(), out.Get(), startMs, endMs, progress);
    if (!trim.Error.empty()) {
        // Only a named file needs removing: an unnamed one vanishes when its descriptor closes.
        if (!unnamed) ::unlink(part.constData());
        QString why = QString::fromStdString(trim.Error);
        if (!why.endsWith(QLatin1Char('.'))) why += QLatin1Char('.');
        return QStringLiteral("Le fichier n'a pas été rogné : %1 Rien n'a été changé.").arg(why);
    }
    // Whole and on the disk: it gets its hidden name now, for the moment the original goes.
    if (unnamed) {
        // The /proc entry is itself a link to the open file, so linkat needs AT_SYMLINK_FOLLOW to
        // name the file rather than that link.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.Get());
        bool linked = false;
        for (int tries = 0; tries < 100 && !linked; ++tries) {
            part = folder + "/.rognage-" +
                   QByteArray::number(QRandomGenerator::system()->generate(), 16);
            linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, part.constData(),
                              AT_SYMLINK_FOLLOW) == 0;
            // Only a name already taken is worth another draw; any other error would come back
            // each time.
            if (!linked && errno != EEXIST) break;
        }
        if (!linked)
            return QStringLiteral("Le fichier n'a pas été rogné : %1. Rien n'a été changé.")
                .arg(QString::fromStdString(SystemErrorMessage(errno)));
    }
    const QString partPath = QFile::decodeName(part);
    if (!MoveToTrash(path)) {
        QFile::remove(partPath);
        return QStringLiteral("L'original n'a pas pu être mis à la corbeille (ce disque n'en a "
                              "peut-être pas) : le fichier n'a pas été rogné.");
    }
    // From here the part is not deleted on failure: the original has already left the folder, so
    // the user is told where the part is.
    if (!RenameWithoutReplacing(partPath, path))
        return QStringLiteral("L'original est dans la corbeille, mais le fichier rogné n'a pas pu "
                              "prendre son nom : il est dans %1.")
            .arg(partPath);
    // The new name on the disk too.
    const TFileHandle names(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A rename changes the folder, not the file, so the folder is what gets synced. The trim
    // counts as done even if this fails.
    if (names.Valid()) ::fsync(names.Get());
    return {};
}
