#include "Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <pwd.h>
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

bool MoveToTrash(const QString& path) {
    // Without the data folder ($XDG_DATA_HOME, often missing on a new account), Qt 6.4 "trashes"
    // into a "files" folder of the working directory. Make sure it exists, and check where the
    // file went: anywhere but a Trash folder, it is put back and the move counts as failed.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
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
