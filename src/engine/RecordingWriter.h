#pragma once

#include "AuFileStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The disk side of a recording: a thread of its own that writes what the encoder produced into
// the file, puts it on the disk once a second, and watches that the file keeps its name. The
// thread that empties the capture ring only copies into this writer's bounded buffer and never
// waits for the disk, so a disk that stalls (a USB stick under load, a network folder, a slow
// sync) costs nothing as long as the buffer lasts.
//
// A file that loses its name during the recording would vanish at its close with everything
// recorded, or end up where the user does not look for it: its folder deleted by a cleaning tool,
// the file itself removed, moved into the Trash by a file manager (a rename: the open file keeps
// one link), or renamed to a hidden name by a network or FUSE disk that destroys it at its last
// close. The writer notices it at its once-a-second check and at the end (the file its name leads
// to, not followed through a link, is not the open file), puts the file back (same name, or "-2",
// "-3"...) in the first rescue folder that can take it, creating its missing levels, copies what
// the old file holds and goes on writing there.
//
// Once the file holds FingerprintBytes on the disk, the writer takes their fingerprint (see
// HeadFingerprintOf), by which a crash's repair tells the recording from a file overwritten since.
//
// One producer (Append, AppendWaiting, Room) and the writer thread; Finish from the producer.
class TRecordingWriter {
public:
    // How often the file is put on the disk and its name checked.
    static constexpr std::chrono::milliseconds CheckInterval{1000};

    // `file` is written from its current position on. `rescueFolders`: where the file may be put
    // back when it loses its name, in order. `moved` is called on the writer thread with the
    // file's new path each time it was put back, `fingerprinted` once with the fingerprint of the
    // file's first bytes.
    TRecordingWriter(std::unique_ptr<TAuFileStream> file, size_t capacity,
                     std::vector<std::string> rescueFolders,
                     std::function<void(const std::string& path)> moved,
                     std::function<void(uint64_t fingerprint)> fingerprinted = {});
    // Stops the thread after it has written what it holds (as Finish, dropping the file).
    ~TRecordingWriter();
    TRecordingWriter(const TRecordingWriter&) = delete;
    TRecordingWriter& operator=(const TRecordingWriter&) = delete;

    // Bytes that Append takes now.
    size_t Room() const;
    // All `count` bytes, or nothing (false) when they do not fit. Never waits for the disk.
    bool Append(const uint8_t* data, size_t count);
    // Waits for room as long as it takes (the end of a run); returns at once after a failure.
    void AppendWaiting(const uint8_t* data, size_t count);

    // The first write, sync or rescue that failed ends the writing: its text, empty before.
    bool Failed() const { return FFailed.load(std::memory_order_acquire); }
    std::string ErrorText() const;
    void RaiseIfFailed() const;

    // Waits until everything appended is written, checks the file's name a last time, stops the
    // thread and hands the file back (still open; the caller syncs and closes it). Does not
    // raise: RaiseIfFailed tells what went wrong.
    std::unique_ptr<TAuFileStream> Finish();

private:
    void Execute();
    void WriteSome(uint64_t upTo);
    void SyncIfWritten();
    void Check();
    void Rescue();
    void Fail(const std::string& text);

    std::unique_ptr<TAuFileStream> FFile; // writer thread, then the caller of Finish
    std::vector<uint8_t> FBuffer;
    const std::vector<std::string> FRescueFolders;
    const std::function<void(const std::string&)> FMoved;
    const std::function<void(uint64_t)> FFingerprinted;
    bool FFingerprintTaken = false; // writer thread

    // Bytes appended and bytes written since the start; the buffer holds the difference.
    std::atomic<uint64_t> FAppended{0};
    std::atomic<uint64_t> FWritten{0};
    bool FUnsynced = false; // writer thread

    mutable std::mutex FLock;
    std::condition_variable FDataArrived; // the writer waits for data, the end or its check
    std::condition_variable FDataWritten; // AppendWaiting and Finish wait for the writer
    bool FFinishing = false;
    std::string FErrorText;
    std::atomic<bool> FFailed{false};
    std::thread FThread; // last: started once everything above exists
};
