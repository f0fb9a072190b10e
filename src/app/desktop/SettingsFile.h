#pragma once

#include <QString>

#include <cstdint>
#include <string>

// The settings file, prefs.ini, read and written one value per call as the INI layer does; but
// only when it can be trusted. A plain launch keeps it in the working directory: started from a
// shared folder (/tmp, a group's project folder), the prefs.ini found there may have been planted
// by another user, to send the recordings into a folder they read. A file another user owns or
// may write, or that is no regular file, is neither read nor written: the program runs on the
// defaults and says why once (Distrust).
class TSettingsFile {
public:
    // Looks at the file once, now.
    explicit TSettingsFile(QString path);

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const;
    // False when nothing was written (a file not trusted, a folder that takes no file).
    bool Write(const std::string& section, const std::string& key, const std::string& value) const;

    const QString& Path() const { return FPath; }
    bool Trusted() const { return FDistrust.isEmpty(); }
    // Why the settings were not read, in French, for the user; empty when they were.
    const QString& Distrust() const { return FDistrust; }

private:
    QString FPath;
    QString FDistrust;
};
