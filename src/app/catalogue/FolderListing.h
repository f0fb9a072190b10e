#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The recordings of a folder are its files named "*.mp3", the extension in any letter case
// (cameras, phones and Windows tools write ".MP3"); hidden ones too. Folders, named pipes,
// sockets, devices and broken links are no recordings; a link to a file is one.

struct TListedFile {
    QString FileName;       // as the folder holds it
    int64_t Size = 0;       // bytes
    int64_t ModifiedMs = 0; // since the epoch
};

// The recordings of `folder` (ending in "/"), in the order the folder gives them, from one
// directory read: their names, sizes and modification times. Nothing is opened.
std::vector<TListedFile> ListRecordings(const QString& folder);

// The size and modification time of the regular file at `path` (followed through links); none
// for anything else.
std::optional<TListedFile> RegularFileFacts(const QString& path);
