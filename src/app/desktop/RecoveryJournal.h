#pragma once

#include "Mp3Repair.h"

#include <QString>

#include <optional>
#include <vector>

// Each recording under way has an entry in the journal, from its start until its file is
// finished: the file's path and identity, the fingerprint of its first bytes once written, and
// the recorder's process and machine. An entry left behind by a recorder that is gone (a crash,
// kill -9, a power cut) names a file that was never finished; the next start finishes it
// (FinishLeftOverRecordings). Files the journal does not name are never touched, nor are files of
// another machine's entries (a home folder shared over the network) or of a recorder that may
// still run in another process namespace (a sandbox).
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
    // The fingerprint of the recording's first bytes (HeadFingerprintOf), once they are written.
    void SetFingerprint(const QString& entry, uint64_t fingerprint);
    // The markers dropped so far, all of them.
    void SetMarkers(const QString& entry, const std::vector<TChapterMark>& markers);
    // The file is finished: the entry goes.
    void Close(const QString& entry);

    struct TLeftOver {
        QString Entry;
        QString File;
        TFileIdentity Identity;
        std::optional<uint64_t> Fingerprint;
        QString Told; // the reason of a failed repair the user was told of, at an earlier start
        std::vector<TChapterMark> Markers;
    };
    // Entries of this machine's recorders that are no longer running.
    std::vector<TLeftOver> LeftOvers() const;
    // A repair of the entry failed for `reason`, and the user was told.
    void Told(const QString& entry, const QString& reason);

    const QString& Folder() const { return FFolder; }

private:
    QString FFolder;
};

// What became of a recording left unfinished. `Told`: the user heard of this outcome already (a
// repair that fails the same way at every start is told once).
struct TRecovered {
    QString File;
    TMp3Repair Repair;
    bool Told = false;
};
// Finishes the recordings of the entries left behind and removes their entries. An entry whose
// file is another file now, or was deleted, only goes. An entry stays for the next start when its
// repair failed (a full disk, an I/O error) and when its file's disk is not there (a USB disk, a
// network folder mounted later). Reads the files: not on the GUI thread.
std::vector<TRecovered> FinishLeftOverRecordings(TRecoveryJournal& journal);

// The message that tells the user once what was recovered; empty when there is nothing to say.
QString RecoveredMessage(const std::vector<TRecovered>& recovered);
