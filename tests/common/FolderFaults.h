#pragma once

// Folders that fail as a user's disks fail: one nothing can be written into, one whose disk is
// full after a few kilobytes. As root (CI), permissions stop nothing, so these are mounts; they
// are made in the test process's own mount namespace (EnterOwnMountNamespace at the start of
// main), which the host never sees and which goes with the process, whatever ends it.

#include <filesystem>
#include <string>
#include <sys/resource.h>

// Called by the shared main before any thread starts, in the executables that define
// LUTEM_TEST_OWN_MOUNTS: as root, the process gets a mount namespace of its own (unshare -m) in
// which nothing propagates back. Whether it did.
bool EnterOwnMountNamespace();
bool InOwnMountNamespace();

// A folder nothing can be written into: a read-only bind mount of itself, as root in the test's
// own namespace; an ordinary user's folder without write permission otherwise. Writable again
// when it goes.
class TUnwritableFolder {
public:
    explicit TUnwritableFolder(const std::filesystem::path& folder);
    ~TUnwritableFolder() { MakeWritable(); }
    TUnwritableFolder(const TUnwritableFolder&) = delete;
    TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;
    // Empty when the folder is unwritable; otherwise why it could not be made so.
    const std::string& Missing() const { return FMissing; }
    // The error a write into it meets.
    int Error() const { return FMounted ? EROFS : EACCES; }
    void MakeWritable();

private:
    std::filesystem::path FFolder;
    bool FMounted = false, FChanged = false;
    std::string FMissing;
};

// A folder whose disk holds only `bytes`: a small tmpfs, as root in the test's own namespace; for
// an ordinary user the process's file-size limit, with SIGXFSZ ignored, stands for the full disk.
class TSmallDisk {
public:
    TSmallDisk(const std::filesystem::path& folder, size_t bytes);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    const std::string& Missing() const { return FMissing; }
    // The error a write past the end meets.
    int Error() const { return FMounted ? ENOSPC : EFBIG; }

private:
    std::filesystem::path FFolder;
    bool FMounted = false, FLimited = false;
    rlimit FSaved{};
    std::string FMissing;
};
