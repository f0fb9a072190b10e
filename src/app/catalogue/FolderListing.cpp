#include "FolderListing.h"

#include "CatalogueLogic.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool NamedAsRecording(const char* name) {
    const size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".mp3") == 0;
}

// The time needs no time-zone conversion (slow, and ambiguous in the hour that repeats in
// autumn): milliseconds since the epoch, as the file system keeps them.
TListedFile FactsOf(const struct stat& info) {
    TListedFile file;
    file.Size = int64_t(info.st_size);
    file.ModifiedMs = int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return file;
}

struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

std::vector<TListedFile> ListRecordings(const QString& folder) {
    std::vector<TListedFile> files;
    const std::unique_ptr<DIR, TDirCloser> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir) return files;
    const int at = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!NamedAsRecording(entry->d_name)) continue;
        // Followed through a link: a link to a pipe or a device is no recording either.
        struct stat info {};
        if (::fstatat(at, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        TListedFile file = FactsOf(info);
        file.FileName = QFile::decodeName(entry->d_name);
        files.push_back(std::move(file));
    }
    // In the order of their names, as the file systems of other desktops list them: the list's
    // sorts keep that order among equals (a folder copied from a backup has one time for all),
    // where the directory's own order would look random.
    // Compared as the names column compares them, so that a sort by name agrees.
    std::sort(files.begin(), files.end(), [](const TListedFile& a, const TListedFile& b) {
        const int folded = CompareCaseInsensitive(a.FileName, b.FileName);
        return folded != 0 ? folded < 0 : a.FileName < b.FileName;
    });
    return files;
}

std::optional<TListedFile> RegularFileFacts(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return FactsOf(info);
}
