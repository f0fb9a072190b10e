#pragma once

#include "CatalogueLogic.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The recordings' measurements, each taken once. An entry is keyed by the file's path, size and
// modification time, so a file that changed is measured again; the entries live in memory and in
// a small file (normally $XDG_CACHE_HOME/lutem-mp3-recorder/measurements), which a later run reads.
// A cache file that does not parse completely is not trusted at all: everything is measured anew.
class TMeasurementCache {
public:
    // Reads `file` (a missing or damaged one gives an empty cache); empty: memory only.
    explicit TMeasurementCache(QString file = DefaultFile());
    static QString DefaultFile();

    std::optional<TMp3properties> Find(const QString& path, int64_t size, int64_t modified) const;
    void Store(const QString& path, int64_t size, int64_t modified, const TMp3properties& value);
    // Forgets what `folder` no longer holds: entries in it whose path is not in `present`.
    void Prune(const QString& folder, const QHash<QString, bool>& present);
    // Writes the file when something changed since it was read or written; false on failure
    // (the measurements are then simply taken again by a later run).
    bool Save();
    // The same in two steps, for a file written off the GUI thread: what the file is to hold now,
    // then its writing from any thread. MarkSaved says it was handed over.
    QByteArray Serialized() const;
    static bool Write(const QString& file, const QByteArray& bytes);
    bool Changed() const { return FChanged && !FFile.isEmpty(); }
    void MarkSaved() { FChanged = false; }
    const QString& File() const { return FFile; }
    qsizetype Count() const { return FEntries.size(); }

private:
    struct TEntry {
        int64_t Size = 0;
        int64_t Modified = 0; // milliseconds since the epoch
        TMp3properties Value;
    };
    bool Load();

    QString FFile;
    QHash<QString, TEntry> FEntries;
    bool FChanged = false;
};
