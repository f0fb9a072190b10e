#pragma once

#include "FileHandle.h"

#include <cstdint>
#include <memory>
#include <string>

// The engine's file stream, shared by the file sinks and the file sources.
//
// Mode fmCreate (0xFFFF) creates the file anew for reading and writing. Any other mode opens an
// existing file with the access in bits 0..1: 0 read, 1 write, 2 read and write. Bits 4..7 ask
// Windows for sharing restrictions; Linux has no mandatory sharing locks, so they are accepted and
// have no effect. A file that cannot be opened raises EAuException with the system's message.
class TAuFileStream {
public:
    static constexpr uint16_t fmCreate = 0xFFFF;
    static constexpr uint16_t fmOpenRead = 0x0000;
    static constexpr uint16_t fmOpenWrite = 0x0001;
    static constexpr uint16_t fmOpenReadWrite = 0x0002;
    static constexpr uint16_t fmShareExclusive = 0x0010;
    static constexpr uint16_t fmShareDenyWrite = 0x0020;
    static constexpr uint16_t fmShareDenyRead = 0x0030;
    static constexpr uint16_t fmShareDenyNone = 0x0040;

    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    TAuFileStream(const std::string& FileName, uint16_t Mode);
    // A stream over a file someone already opened (for reading and writing), known by
    // `FileName`: it is not opened again by name, so whatever the name points to meanwhile, the
    // stream stays on that very file.
    static std::unique_ptr<TAuFileStream> Adopt(TFileHandle Handle, const std::string& FileName);
    // Closes the handle if it is still open; an error at that point can no longer be reported,
    // so writers call Close() themselves.
    ~TAuFileStream();
    TAuFileStream(const TAuFileStream&) = delete;
    TAuFileStream& operator=(const TAuFileStream&) = delete;

    // Reads up to Count bytes; returns how many came (0 at the end of the file).
    int64_t Read(void* Buffer, int64_t Count);
    // Writes all Count bytes or raises EAuException with the system's message: a short write
    // (a full disk) is an error, never a silently shorter file.
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Reads exactly Count bytes or raises.
    void ReadBuffer(void* Buffer, int64_t Count);
    int64_t Seek(int64_t Offset, TSeekOrigin Origin);
    int64_t Position();
    int64_t Size();
    // Puts the data on the disk (fsync); raises on failure.
    void Sync();
    // Puts the data on the disk without the metadata that reading it back does not need
    // (fdatasync): cheaper, for doing it often. Raises on failure.
    void DataSync();
    // Closes the handle; raises with the system's message when the close reports an error.
    void Close();

    int Handle() const { return FHandle; }
    const std::string& FileName() const { return FFileName; }

private:
    TAuFileStream(TFileHandle Handle, const std::string& FileName);

    std::string FFileName;
    int FHandle = -1;
};

// The system's text for an errno value.
std::string SystemErrorMessage(int error);

// Whole reads and writes on a descriptor, at an offset or (WriteAll) at its position, which moves
// on; interrupted calls are retried. False with `error` set otherwise: a file that ends before
// `count` bytes reads as an I/O error, a write that takes nothing as a full disk.
bool ReadAt(int handle, void* into, size_t count, uint64_t at, std::string& error);
bool WriteAt(int handle, const void* data, size_t count, uint64_t at, std::string& error);
bool WriteAll(int handle, const void* data, size_t count, std::string& error);

// A new file at `path`, or, when that name is taken, with "-2", "-3"... before its extension;
// created exclusively: never over another file, never through a symbolic link. `created` is the
// path it got; on failure the handle is not valid and `error` tells why.
TFileHandle CreateNumberedFile(const std::string& path, std::string& created, int& error);

// Makes `folder` with every missing level; 0 when it is a folder then, the system's error number
// otherwise (ENOTDIR when a level is something else).
int MakeFolders(const std::string& folder);
