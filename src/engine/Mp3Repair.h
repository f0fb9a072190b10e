#pragma once

#include "Id3v2Block.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Finishing a recording whose writer died mid-file (a crash, kill -9, a power cut): its MP3
// frames are kept up to the last whole one, a partial frame or a tail the file system filled with
// zeros is cut, and the 128-byte ID3v1 block a normal end writes is appended. The file is read
// from its end, a few megabytes at a time, whatever its size: a recording of a whole day repairs
// in the memory of a short one.

// The identity of the file a recording was written to, taken when it was created: a file put at
// the same path since is not the recording, and is never touched.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    // When the file was made, in nanoseconds, where the file system keeps it (0 otherwise): a
    // file made later may be given the inode number a removed one had.
    int64_t Born = 0;
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of the regular file at `path` (not followed through a symbolic link); all zero when
// there is none.
TFileIdentity FileIdentityOf(const std::string& path);

// A file overwritten in place keeps its identity: what its first bytes were, once there were
// enough of them, tells it apart. The fingerprint of the first FingerprintBytes of an open file,
// none while it holds fewer.
constexpr size_t FingerprintBytes = 65536;
std::optional<uint64_t> HeadFingerprintOf(int handle);

struct TMp3Repair {
    enum TOutcome {
        rpRepaired,    // cut to its last whole frame, tag appended
        rpWasFinished, // it already ended with its tag after its last frame: left as it was
        rpNotTheFile,  // missing, replaced by another file (or overwritten since: its first bytes
                       // are others), a link or no regular file: untouched
        rpNoAudio,     // no MPEG audio frame at its start: untouched
        rpFailed,      // it could not be read or written: `Error` says why, the file is as it was,
                       // or cut to its frames without its tag, or finished without its markers
    };
    TOutcome Outcome = rpFailed;
    uint64_t Frames = 0;   // whole frames kept (counted at the stream's bit rate)
    double Seconds = 0;    // the audio they hold
    uint64_t CutBytes = 0; // bytes removed after the last whole frame
    std::string Error;     // the system's text, for rpFailed
};

// `identity`: the file the recording was written to (FileIdentityOf when it was created);
// `fingerprint`: its HeadFingerprintOf, when it was taken. `markers`: those dropped during the
// recording, written as chapters into the ID3v2 block the file starts with (also into a file
// already finished, whose repair was cut short before them).
TMp3Repair FinishCutRecording(const std::string& path, const TFileIdentity& identity,
                              std::optional<uint64_t> fingerprint = {},
                              const std::vector<TChapterMark>& markers = {});
