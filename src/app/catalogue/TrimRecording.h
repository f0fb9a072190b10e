#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// "hh:mm:ss.d", the times the trim dialog shows and reads (tenths of a second).
QString TrimTimeText(int64_t ms);
std::optional<int64_t> ParseTrimTime(const QString& text);

// Trims the recording at `path` to the part from `startMs` to `endMs`, without re-encoding it.
// The original is never lost: the part is written beside it under a hidden name and put on the
// disk; only then does the original go to the Trash and the part take its name. Reads and writes
// the disk: not on the GUI thread. `progress` as TrimMp3's. Returns why it failed, in a sentence
// for the user; empty when the file at `path` is the part and the original is in the Trash.
QString TrimRecording(const QString& path, int64_t startMs, int64_t endMs,
                      const std::function<bool(double)>& progress = {});
