#pragma once

#include "Mp3Repair.h"

#include <QString>

#include <vector>

// Each recording under way has an entry in the journal, from its start until its file is
// finished: the file's path and identity, and the recorder's process. An entry left behind by a
// recorder that is gone (a crash, kill -9, a power cut) names a file that was never finished; the
// next start finishes it (FinishLeftOverRecordings). Files the journal does not name are never
// touched.
class TRecoveryJournal {
public:
    // The journal's folder: $XDG_STATE_HOME/lutem-mp3-recorder/journal (~/.local/state when the
    // variable is unset).
    static QString DefaultFolder();
    explicit TRecoveryJournal(QString folder = DefaultFolder());

    // A recording starts in `file` (created already). Returns the entry's name, empty when the
    // journal could not be written (the recording goes on: only its repair after a crash is lost).
    QString Open(const QString& file);
    // The recording now goes to `file` (it moved to another folder).
    void Move(const QString& entry, const QString& file);
    // The file is finished: the entry goes.
    void Close(const QString& entry);

    struct TLeftOver {
        QString Entry;
        QString File;
        TFileIdentity Identity;
    };
    // Entries of recorders that are no longer running.
    std::vector<TLeftOver> LeftOvers() const;

    const QString& Folder() const { return FFolder; }

private:
    bool Write(const QString& entry, const QString& file, const TFileIdentity& identity);

    QString FFolder;
};

// What became of a recording left unfinished.
struct TRecovered {
    QString File;
    TMp3Repair Repair;
};
// Finishes the recordings of the entries left behind and removes their entries. An entry whose
// file is gone or is another file now only goes.
std::vector<TRecovered> FinishLeftOverRecordings(TRecoveryJournal& journal);

// The message that tells the user once what was recovered; empty when there is nothing to say.
QString RecoveredMessage(const std::vector<TRecovered>& recovered);
