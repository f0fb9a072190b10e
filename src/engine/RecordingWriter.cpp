#include "RecordingWriter.h"

#include "AuException.h"
#include "Mp3Repair.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Everything `from` holds, from its start, appended to `to`.
void CopyContents(TAuFileStream& from, TAuFileStream& to) {
    const int64_t size = from.Size();
    std::vector<uint8_t> piece(256 * 1024);
    for (int64_t at = 0; at < size;) {
        const ssize_t got =
            ::pread(from.Handle(), piece.data(),
                    size_t(std::min<int64_t>(int64_t(piece.size()), size - at)), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EAuException(SystemErrorMessage(errno));
        if (got == 0) break;
        to.WriteBuffer(piece.data(), got);
        at += got;
    }
}

} // namespace

TRecordingWriter::TRecordingWriter(std::unique_ptr<TAuFileStream> file, size_t capacity,
                                   std::vector<std::string> rescueFolders,
                                   std::function<void(const std::string& path)> moved,
                                   std::function<void(uint64_t fingerprint)> fingerprinted)
    : FFile(std::move(file)), FBuffer(std::max<size_t>(capacity, 1)),
      FRescueFolders(std::move(rescueFolders)), FMoved(std::move(moved)),
      FFingerprinted(std::move(fingerprinted)), FThread([this] { Execute(); }) {}

TRecordingWriter::~TRecordingWriter() {
    if (FThread.joinable()) Finish();
}

size_t TRecordingWriter::Room() const {
    const uint64_t held =
        FAppended.load(std::memory_order_relaxed) - FWritten.load(std::memory_order_acquire);
    return FBuffer.size() - size_t(held);
}

bool TRecordingWriter::Append(const uint8_t* data, size_t count) {
    if (count == 0) return true;
    if (Room() < count) return false;
    const uint64_t appended = FAppended.load(std::memory_order_relaxed);
    const size_t at = size_t(appended % FBuffer.size());
    const size_t first = std::min(count, FBuffer.size() - at);
    std::memcpy(FBuffer.data() + at, data, first);
    std::memcpy(FBuffer.data(), data + first, count - first);
    FAppended.store(appended + count, std::memory_order_release);
    // Taken and released so that the writer, between its look at FAppended and its wait, cannot
    // miss this notice.
    { std::lock_guard lock(FLock); }
    FDataArrived.notify_one();
    return true;
}

void TRecordingWriter::AppendWaiting(const uint8_t* data, size_t count) {
    while (count > 0 && !Failed()) {
        const size_t piece = std::min(count, FBuffer.size());
        if (Append(data, piece)) {
            data += piece;
            count -= piece;
            continue;
        }
        std::unique_lock lock(FLock);
        FDataWritten.wait(lock, [&] { return Failed() || Room() >= piece; });
    }
}

std::string TRecordingWriter::ErrorText() const {
    std::lock_guard lock(FLock);
    return FErrorText;
}

void TRecordingWriter::RaiseIfFailed() const {
    if (Failed()) throw EAuException(ErrorText());
}

std::unique_ptr<TAuFileStream> TRecordingWriter::Finish() {
    {
        std::lock_guard lock(FLock);
        FFinishing = true;
    }
    FDataArrived.notify_all();
    if (FThread.joinable()) FThread.join();
    return std::move(FFile);
}

void TRecordingWriter::Fail(const std::string& text) {
    {
        std::lock_guard lock(FLock);
        if (FErrorText.empty()) FErrorText = text;
    }
    FFailed.store(true, std::memory_order_release);
    FDataWritten.notify_all();
}

void TRecordingWriter::Execute() {
    auto nextCheck = std::chrono::steady_clock::now() + CheckInterval;
    for (;;) {
        bool finishing;
        {
            std::unique_lock lock(FLock);
            FDataArrived.wait_until(lock, nextCheck, [&] {
                return FFinishing || FAppended.load(std::memory_order_acquire) !=
                                         FWritten.load(std::memory_order_relaxed);
            });
            finishing = FFinishing;
        }
        const uint64_t appended = FAppended.load(std::memory_order_acquire);
        if (FWritten.load(std::memory_order_relaxed) != appended) WriteSome(appended);
        if (std::chrono::steady_clock::now() >= nextCheck) {
            SyncIfWritten();
            Check();
            nextCheck = std::chrono::steady_clock::now() + CheckInterval;
        }
        if (finishing &&
            FWritten.load(std::memory_order_relaxed) == FAppended.load(std::memory_order_acquire))
            break;
    }
    // The name may have gone since the last check: the end is the last chance to keep the file.
    Check();
}

// As soon as data arrives, so that a crash or kill loses only what the encoder has not yet
// produced. One contiguous piece of the buffer per call, so that the checks keep their pace.
void TRecordingWriter::WriteSome(uint64_t upTo) {
    const uint64_t written = FWritten.load(std::memory_order_relaxed);
    const size_t at = size_t(written % FBuffer.size());
    const size_t count = size_t(std::min<uint64_t>(upTo - written, FBuffer.size() - at));
    // After a failure what arrives is let go: the run is ending and its producer must not wait.
    if (!Failed()) {
        try {
            FFile->WriteBuffer(FBuffer.data() + at, int64_t(count));
            FUnsynced = true;
        } catch (const std::exception& e) {
            Fail(e.what());
        }
    }
    FWritten.store(written + count, std::memory_order_release);
    { std::lock_guard lock(FLock); }
    FDataWritten.notify_all();
}

// Without it, a power loss or system crash can take several seconds, and on a new file with
// delayed allocation all of it.
void TRecordingWriter::SyncIfWritten() {
    if (Failed() || !FUnsynced) return;
    try {
        FFile->DataSync();
        FUnsynced = false;
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void TRecordingWriter::Check() {
    if (Failed()) return;
    struct stat open {};
    if (::fstat(FFile->Handle(), &open) != 0 || !S_ISREG(open.st_mode)) return;
    // Deleted (no link left), or moved away: its name leads nowhere, or to another file. A name
    // that cannot be looked at now (a network disk that does not answer) says nothing.
    struct stat named {};
    const bool lost =
        open.st_nlink == 0 || (::lstat(FFile->FileName().c_str(), &named) != 0
                                   ? errno == ENOENT || errno == ENOTDIR
                                   : named.st_dev != open.st_dev || named.st_ino != open.st_ino);
    if (lost) {
        Rescue();
        return;
    }
    // Taken from the disk once it holds enough, synced: what a crash's repair will find there.
    if (!FFingerprintTaken && !FUnsynced && open.st_size >= off_t(FingerprintBytes)) {
        if (const std::optional<uint64_t> fingerprint = HeadFingerprintOf(FFile->Handle())) {
            FFingerprintTaken = true;
            if (FFingerprinted) FFingerprinted(*fingerprint);
        }
    }
}

void TRecordingWriter::Rescue() {
    const std::string name = NameOf(FFile->FileName());
    std::vector<std::string> folders = FRescueFolders;
    if (folders.empty()) folders.push_back(FolderOf(FFile->FileName()));
    std::string reason = SystemErrorMessage(ENOENT);
    for (const std::string& folder : folders) {
        if (const int error = MakeFolders(folder)) {
            reason = SystemErrorMessage(error);
            continue;
        }
        std::string path;
        int error = 0;
        TFileHandle handle = CreateNumberedFile(Joined(folder, name), path, error);
        if (!handle.Valid()) {
            reason = SystemErrorMessage(error);
            continue;
        }
        std::unique_ptr<TAuFileStream> fresh = TAuFileStream::Adopt(std::move(handle), path);
        try {
            CopyContents(*FFile, *fresh);
            fresh->DataSync();
        } catch (const std::exception& e) {
            reason = e.what();
            fresh.reset();
            ::unlink(path.c_str());
            continue;
        }
        try {
            FFile->Close(); // nothing of it is left to lose
        } catch (const std::exception&) {
        }
        FFile = std::move(fresh);
        FUnsynced = false;
        if (FMoved) FMoved(path);
        return;
    }
    Fail("The recording's file was deleted and no folder could take it back: " + reason);
}
