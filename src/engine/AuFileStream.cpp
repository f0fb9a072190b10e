/*
 * Wraps POSIX descriptors for the engine's file work, as a stream object that raises EAuException
 * and as free functions that report errors to their caller. ReadAt, WriteAt and WriteAll share one
 * loop, Whole, which carries on after short transfers and interrupted calls. A stream gets its
 * descriptor by opening a name or through Adopt, keeps it in FHandle and gives it up in Close or
 * the destructor. Its reads, writes and seeks share the descriptor's file position, while ReadAt
 * and WriteAt leave that position alone.
 */
#include "AuFileStream.h"

#include "AuException.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The text is copied into the returned string before `buffer` goes out of scope.
std::string SystemErrorMessage(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in `buffer`.
    return strerror_r(error, buffer, sizeof buffer);
}

namespace {

// `step(done)` moves bytes from `done` on, as read, pread, write or pwrite do.
template <class TStep> bool Whole(size_t count, int atEnd, std::string& error, TStep step) {
    size_t done = 0;
    while (done < count) {
        const ssize_t moved = step(done);
        if (moved < 0 && errno == EINTR) continue;
        // A step that moves nothing sets no errno, so the caller's `atEnd` code supplies the text
        // instead.
        if (moved <= 0) {
            error = SystemErrorMessage(moved < 0 ? errno : atEnd);
            return false;
        }
        // A short transfer is no error: with a count of 10 and a first step of 6, the next step
        // starts at byte 6 and asks for 4.
        done += size_t(moved);
    }
    return true;
}

} // namespace

bool ReadAt(int handle, void* into, size_t count, uint64_t at, std::string& error) {
    auto* bytes = static_cast<uint8_t*>(into);
    return Whole(count, EIO, error, [&](size_t done) {
        return ::pread(handle, bytes + done, count - done, off_t(at + done));
    });
}

bool WriteAt(int handle, const void* data, size_t count, uint64_t at, std::string& error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return Whole(count, ENOSPC, error, [&](size_t done) {
        return ::pwrite(handle, bytes + done, count - done, off_t(at + done));
    });
}

bool WriteAll(int handle, const void* data, size_t count, std::string& error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return Whole(count, ENOSPC, error,
                 [&](size_t done) { return ::write(handle, bytes + done, count - done); });
}

namespace {

// Has to be called straight after the failed call, before anything else can change errno.
[[noreturn]] void RaiseLastError() {
    throw EAuException(SystemErrorMessage(errno));
}

// Closes a handle just opened and raises with `reason`.
[[noreturn]] void Refuse(int& handle, const std::string& reason) {
    ::close(handle);
    handle = -1;
    throw EAuException(reason);
}

} // namespace

TAuFileStream::TAuFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
    int flags = O_CLOEXEC;
    bool reading = false;
    // Tested before the access bits, because 0xFFFF & 0x3 is 3, which the switch below would open
    // for reading only.
    if (Mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (Mode & 0x3) {
        case 1:
            flags |= O_WRONLY;
            break;
        case 2:
            flags |= O_RDWR;
            break;
        default:
            // A named pipe or a terminal would make the open or the first read wait for a
            // writer that may never come: the open does not wait, and only a file is read.
            flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY;
            reading = true;
            break;
        }
    }
    do {
        FHandle = ::open(FileName.c_str(), flags, 0666);
    } while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) RaiseLastError();
    struct stat info {};
    // No destructor runs when this constructor throws, so Refuse closes the handle itself before
    // raising.
    if (::fstat(FHandle, &info) == 0) {
        // A directory opens read-only on Linux; as a stream of bytes it is no file at all.
        if (S_ISDIR(info.st_mode)) Refuse(FHandle, SystemErrorMessage(EISDIR));
        if (reading && !S_ISREG(info.st_mode))
            Refuse(FHandle, "Not a regular file (a pipe, a socket or a device)");
    }
    // Only the open needed O_NONBLOCK. The current flags are fetched first so that the others stay
    // as they are.
    if (reading) ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TAuFileStream::TAuFileStream(TFileHandle Handle, const std::string& FileName)
    : FFileName(FileName), FHandle(Handle.Release()) {}

std::unique_ptr<TAuFileStream> TAuFileStream::Adopt(TFileHandle Handle,
                                                    const std::string& FileName) {
    if (!Handle.Valid()) throw EAuException(SystemErrorMessage(EBADF));
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<TAuFileStream>(new TAuFileStream(std::move(Handle), FileName));
}

TAuFileStream::~TAuFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TAuFileStream::Read(void* Buffer, int64_t Count) {
    auto* dest = static_cast<char*>(Buffer);
    int64_t total = 0;
    // Short reads are continued, so a total below Count means that the file ended.
    while (total < Count) {
        const ssize_t got = ::read(FHandle, dest + total, static_cast<size_t>(Count - total));
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseLastError();
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}

void TAuFileStream::ReadBuffer(void* Buffer, int64_t Count) {
    // When this raises, the bytes that did arrive are already in Buffer and the position has moved
    // past them.
    if (Read(Buffer, Count) != Count) throw EAuException("Stream read error");
}

void TAuFileStream::WriteBuffer(const void* Buffer, int64_t Count) {
    const auto* source = static_cast<const char*>(Buffer);
    int64_t total = 0;
    while (total < Count) {
        const ssize_t put = ::write(FHandle, source + total, static_cast<size_t>(Count - total));
        if (put < 0) {
            if (errno == EINTR) continue;
            RaiseLastError();
        }
        // write() of regular files returns 0 only for a zero count; treat it as a full device.
        if (put == 0) throw EAuException(SystemErrorMessage(ENOSPC));
        total += put;
    }
}

int64_t TAuFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(FHandle, Offset, whence);
    if (position < 0) RaiseLastError();
    return position;
}

int64_t TAuFileStream::Position() {
    return Seek(0, soCurrent);
}

int64_t TAuFileStream::Size() {
    struct stat info {};
    // Asking fstat leaves the file position alone, which seeking to the end would not.
    if (::fstat(FHandle, &info) != 0) RaiseLastError();
    return info.st_size;
}

void TAuFileStream::Sync() {
    // Character devices and pipes cannot be synced; that is no loss of data.
    if (::fsync(FHandle) != 0 && errno != EINVAL && errno != EROFS) RaiseLastError();
}

void TAuFileStream::DataSync() {
    if (::fdatasync(FHandle) != 0 && errno != EINVAL && errno != EROFS) RaiseLastError();
}

void TAuFileStream::Close() {
    if (FHandle < 0) return;
    const int handle = FHandle;
    // Cleared before the close, so that even when the close raises, neither the destructor nor a
    // second Close closes the number again; by then it may belong to another file.
    FHandle = -1;
    // Linux releases the descriptor even when the close is interrupted, so EINTR is neither
    // retried nor raised.
    if (::close(handle) != 0 && errno != EINTR) RaiseLastError();
}

TFileHandle CreateNumberedFile(const std::string& path, std::string& created, int& error) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot that starts the name, or one in a folder's name, makes no extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    // For "/rec/take.wav" the name starts at 5 and the dot is at 9, giving "/rec/take" and ".wav",
    // so the second try is "/rec/take-2.wav". For "/a.b/take" the dot at 2 lies before the name,
    // and the number goes at the very end.
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    for (int n = 1; n <= 9999; ++n) {
        created = n == 1 ? path : stem + "-" + std::to_string(n) + extension;
        int handle;
        do {
            handle =
                ::open(created.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (handle < 0 && errno == EINTR);
        if (handle >= 0) return TFileHandle(handle);
        // Only a taken name leads on to the next number; any other error ends the search at once.
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

int MakeFolders(const std::string& folder) {
    if (folder.empty()) return ENOENT;
    // Each '/' and the end of the string close one level: "a/b" makes "a", then "a/b". Starting at
    // 1 skips the leading slash of an absolute path, which would give an empty level.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string level = folder.substr(0, at);
        if (::mkdir(level.c_str(), 0777) == 0) continue;
        // Saved because the stat below may overwrite errno.
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(level.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        return error == EEXIST ? ENOTDIR : error;
    }
    return 0;
}
