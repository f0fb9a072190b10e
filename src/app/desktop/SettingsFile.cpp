#include "SettingsFile.h"

#include "Dialogs.h"
#include "IniFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a file at `path` is not to be trusted with the settings; empty when it is (a missing file
// too: the program makes its own).
QString WhyNotTrusted(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0) return {};
    struct stat file = link;
    // A link is followed only when it is the user's own, and so is what it leads to.
    if (S_ISLNK(link.st_mode)) {
        if (link.st_uid != ::geteuid())
            return QStringLiteral("ce lien appartient à un autre utilisateur");
        if (::stat(name.constData(), &file) != 0) return {};
    }
    if (!S_ISREG(file.st_mode)) return QStringLiteral("ce n'est pas un fichier ordinaire");
    if (file.st_uid != ::geteuid())
        return QStringLiteral("ce fichier appartient à un autre utilisateur");
    if (file.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("d'autres utilisateurs peuvent le modifier");
    return {};
}

} // namespace

TSettingsFile::TSettingsFile(QString path) : FPath(std::move(path)) {
    const QString why = WhyNotTrusted(FPath);
    if (!why.isEmpty())
        FDistrust = QStringLiteral("Les réglages n'ont pas été lus dans le fichier") + LfCr +
                    FPath + LfCr + QStringLiteral("car %1.").arg(why) + LfCr +
                    QStringLiteral("Lutem MP3 Recorder utilise les réglages par défaut et "
                                   "n'écrira pas dans ce fichier.");
}

std::string TSettingsFile::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    if (!Trusted()) return defaultValue;
    return IniReadString(QFile::encodeName(FPath).toStdString(), section, key, defaultValue);
}

int32_t TSettingsFile::ReadInteger(const std::string& section, const std::string& key,
                                   int32_t defaultValue) const {
    if (!Trusted()) return defaultValue;
    return IniReadInteger(QFile::encodeName(FPath).toStdString(), section, key, defaultValue);
}

bool TSettingsFile::Write(const std::string& section, const std::string& key,
                          const std::string& value) const {
    if (!Trusted()) return false;
    return IniWriteString(QFile::encodeName(FPath).toStdString(), section, key, value);
}
