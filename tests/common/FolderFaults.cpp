/*
 * Makes folders that refuse writes or run out of space, in one of two ways chosen by the effective
 * user. Root gets real mounts, allowed only once EnterOwnMountNamespace has set the flag that
 * RootCannotMount checks; other users get permission bits or a file-size limit. A failed mount or
 * limit leaves its reason in FMissing, and the flags record what has to be undone.
 */
#include "FolderFaults.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool ownNamespace = false;

// Reads errno, so call it right after the failing call, before anything else can change it.
std::string Why(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// As root, a mount is the only way: outside the test's own namespace it would reach the host's
// and could outlive a test that times out.
std::string RootCannotMount() {
    if (geteuid() != 0 || ownNamespace) return {};
    return "running as root without a mount namespace of the test's own (the executable must "
           "define LUTEM_TEST_OWN_MOUNTS; unshare(CLONE_NEWNS) needs CAP_SYS_ADMIN)";
}

} // namespace

bool EnterOwnMountNamespace() {
    if (geteuid() != 0) return false;
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted here propagates back to the namespace the process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // Set only after both steps succeeded: a namespace whose mounts could still propagate does not
    // count as the test's own.
    ownNamespace = true;
    return true;
}

bool InOwnMountNamespace() { return ownNamespace; }

TUnwritableFolder::TUnwritableFolder(const fs::path& folder) : FFolder(folder) {
    fs::create_directories(folder);
    if (geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        FChanged = true;
        return;
    }
    FMissing = RootCannotMount();
    if (!FMissing.empty()) return;
    // Binding the folder onto itself gives it a mount of its own, so the read-only remount below
    // touches this folder and not the filesystem around it.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        FMissing = Why("bind mount");
        return;
    }
    // Set before the remount, so that MakeWritable takes the bind mount off even when the remount
    // fails.
    FMounted = true;
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        FMissing = Why("read-only remount");
}

void TUnwritableFolder::MakeWritable() {
    if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
    if (FChanged) fs::permissions(FFolder, fs::perms::owner_all);
    // With both flags cleared, the destructor does nothing after an explicit call.
    FMounted = FChanged = false;
}

TSmallDisk::TSmallDisk(const fs::path& folder, size_t bytes) : FFolder(folder) {
    fs::create_directories(folder);
    if (geteuid() != 0) {
        // By default this signal ends the process; ignored, the write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit limit = FSaved;
        // Only the soft limit drops. The hard one stays, so the destructor can raise the soft
        // limit back without privileges.
        limit.rlim_cur = bytes;
        FLimited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!FLimited) FMissing = Why("RLIMIT_FSIZE");
        return;
    }
    FMissing = RootCannotMount();
    if (!FMissing.empty()) return;
    const std::string options = "size=" + std::to_string(bytes);
    FMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!FMounted) FMissing = Why("tmpfs mount");
}

TSmallDisk::~TSmallDisk() {
    if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
    if (FLimited) setrlimit(RLIMIT_FSIZE, &FSaved);
}
