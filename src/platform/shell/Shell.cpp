#include "Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

QString DocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString CurrentUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name).left(256);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QStringLiteral("utilisateur") : fromEnvironment.left(256);
}

bool OpenWebAddress(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address));
}

namespace {

// Qt 6.4 tries the Trash's information file under a new number for as long as it cannot create
// it, whatever the reason: a name too long for it, or an information folder nobody may write,
// would hold the program for ever. Those are refused before Qt is asked.
bool TrashCanTake(const QString& path, const QString& dataFolder) {
    // The information file is the name and ".trashinfo"; when that is taken, the name, "-" and a
    // number before it.
    const QString name = QFileInfo(path).fileName();
    const qsizetype bytes = QFile::encodeName(name).size() + qsizetype(sizeof ".trashinfo") - 1;
    if (bytes > NAME_MAX) return false;
    if (bytes + 1 + 10 > NAME_MAX &&
        QFileInfo::exists(dataFolder + QStringLiteral("/Trash/info/") + name + ".trashinfo"))
        return false;
    struct stat file {};
    struct stat data {};
    if (::lstat(QFile::encodeName(path).constData(), &file) != 0 ||
        ::stat(QFile::encodeName(dataFolder).constData(), &data) != 0 || file.st_dev != data.st_dev)
        return true; // another disk's own Trash: Qt checks that one
    // The home Trash: the deepest of its folders that exists must take new entries.
    for (const QString& folder : {dataFolder + QStringLiteral("/Trash/info"),
                                  dataFolder + QStringLiteral("/Trash"), dataFolder}) {
        const QByteArray name = QFile::encodeName(folder);
        if (::access(name.constData(), F_OK) == 0)
            return ::access(name.constData(), W_OK | X_OK) == 0;
    }
    return true;
}

} // namespace

bool MoveToTrash(const QString& path) {
    // Without the data folder ($XDG_DATA_HOME, often missing on a new account), Qt 6.4 "trashes"
    // into a "files" folder of the working directory. Make sure it exists, and check where the
    // file went: anywhere but a Trash folder, it is put back and the move counts as failed.
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dataFolder);
    if (!TrashCanTake(path, dataFolder)) return false;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) return false;
    const QString parent = QFileInfo(QFileInfo(inTrash).absolutePath()).absolutePath();
    const QString trash = QFileInfo(parent).fileName();
    if (QFileInfo(inTrash).isAbsolute() &&
        (trash == QStringLiteral("Trash") || trash.startsWith(QStringLiteral(".Trash"))))
        return true;
    QFile::rename(inTrash, path);
    return false;
}

bool RenameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the exclusive rename: the name checked first, links not followed.
    struct stat taken {};
    if (::lstat(target.constData(), &taken) == 0 || errno != ENOENT) return false;
    return ::rename(source.constData(), target.constData()) == 0;
}
