/*
 * Remembers the measured properties of files by path, so that a file whose size and modification
 * time are unchanged need not be measured again. The constructor loads the table from a text file,
 * Find and Store work in memory, and Prune drops files that are gone. Save writes the table back
 * only when Store or Prune has changed it. Reading is all or nothing: one bad line empties the
 * cache.
 */
#include "MeasurementCache.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Must match the first line exactly, so changing this text makes Load refuse files written before.
const QString Header = QStringLiteral("lutem-mp3-recorder measurements 1");

} // namespace

TMeasurementCache::TMeasurementCache(QString file) : FFile(std::move(file)) {
    // Load inserts entries as it reads, so a failure halfway leaves some behind; they are cleared
    // here.
    if (!FFile.isEmpty() && !Load()) FEntries.clear();
}

QString TMeasurementCache::DefaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/lutem-mp3-recorder/measurements");
}

// Each line: size, modification time, the reader's size, the duration (or "-"), the path, tab
// separated; the last line counts the entries, so a cut file is seen as such.
bool TMeasurementCache::Load() {
    QFile file(FFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    if (in.readLine() != Header) return false;
    for (;;) {
        const QString line = in.readLine();
        if (line.isNull()) return false; // no closing count: cut short
        if (line.startsWith(QStringLiteral("end "))) {
            bool ok = false;
            const qsizetype count = line.mid(4).toLongLong(&ok);
            // "end 3" is accepted only with three entries in the table and no line after it. A
            // path listed twice fills one entry, so the count no longer agrees and the file is
            // refused.
            return ok && count == FEntries.size() && in.readLine().isNull();
        }
        const QStringList fields = line.split('\t');
        if (fields.size() != 5) return false;
        bool ok[3] = {};
        TEntry entry;
        entry.Size = fields[0].toLongLong(&ok[0]);
        entry.Modified = fields[1].toLongLong(&ok[1]);
        entry.Value.Size = fields[2].toLongLong(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2]) return false;
        if (fields[3] != QStringLiteral("-")) {
            // Only what the measurement itself writes: hh:mm:ss.
            const QStringList parts = fields[3].split(':');
            if (parts.size() != 3) return false;
            for (const QString& part : parts) {
                bool digits = false;
                part.toUInt(&digits);
                if (!digits || part.size() < 2) return false;
            }
            entry.Value.Duration = fields[3];
        }
        if (fields[4].isEmpty()) return false;
        FEntries.insert(fields[4], entry);
    }
}

std::optional<TMp3properties> TMeasurementCache::Find(const QString& path, int64_t size,
                                                      int64_t modified) const {
    const auto it = FEntries.constFind(path);
    if (it == FEntries.constEnd() || it->Size != size || it->Modified != modified) return {};
    return it->Value;
}

void TMeasurementCache::Store(const QString& path, int64_t size, int64_t modified,
                              const TMp3properties& value) {
    FEntries.insert(path, TEntry{size, modified, value});
    FChanged = true;
}

void TMeasurementCache::Prune(const QString& folder, const QHash<QString, bool>& present) {
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        // `folder` must end with a slash. With "/m/", "/m/a.mp3" leaves "a.mp3" and belongs to the
        // folder, while "/m/b/a.mp3" leaves "b/a.mp3" and is kept whatever `present` says.
        const bool inFolder =
            it.key().startsWith(folder) && !QStringView(it.key()).mid(folder.size()).contains('/');
        if (inFolder && !present.contains(it.key())) {
            // erase() returns the next entry, so the iterator is advanced only in the other
            // branch.
            it = FEntries.erase(it);
            FChanged = true;
        } else {
            ++it;
        }
    }
}

bool TMeasurementCache::Save() {
    if (!Changed()) return true;
    if (!Write(FFile, Serialized())) return false;
    // Cleared only after a successful write, so a failed save is tried again by the next call.
    FChanged = false;
    return true;
}

QByteArray TMeasurementCache::Serialized() const {
    QByteArray bytes;
    QTextStream out(&bytes);
    out.setEncoding(QStringConverter::Utf8);
    out << Header << '\n';
    qsizetype written = 0;
    for (auto it = FEntries.constBegin(); it != FEntries.constEnd(); ++it) {
        // A path with a line break or a tab could not be read back: it is measured each run.
        if (it.key().contains('\n') || it.key().contains('\t')) continue;
        out << it->Size << '\t' << it->Modified << '\t' << it->Value.Size << '\t'
            << (it->Value.Duration.isEmpty() ? QStringLiteral("-") : it->Value.Duration) << '\t'
            << it.key() << '\n';
        ++written;
    }
    // Counts the lines written, not FEntries: skipped paths would otherwise make Load refuse the
    // file.
    out << "end " << written << '\n';
    out.flush();
    return bytes;
}

bool TMeasurementCache::Write(const QString& file, const QByteArray& bytes) {
    if (file.isEmpty()) return false;
    QDir().mkpath(QFileInfo(file).path());
    // QSaveFile writes to a temporary file that replaces the old one at commit(), so a failed
    // write leaves the previous cache in place; commit() also reports an earlier write error.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(bytes);
    return out.commit();
}
