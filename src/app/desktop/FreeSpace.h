#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How long the recordings folder's free space lasts at the chosen quality: the second panel of
// the status bar, and the clean end of a recording before the disk is full.

// Bytes an ordinary user may still write on the file system of `folder`; nothing when the folder
// cannot be examined (missing, or a network folder that does not answer).
std::optional<uint64_t> FreeBytesOf(const QString& folder);

// Whole seconds of recording that `freeBytes` hold at `kbps` kilobits per second (0 is LAME's
// own choice, 128).
int64_t RecordingSecondsLeft(uint64_t freeBytes, uint32_t kbps);

// "41 h 12 min", "12 min", "45 s": a time left, as the panel says it.
QString TimeLeftText(int64_t seconds);

// Below these, while recording: the panel warns, then the recording ends while the file can
// still be finished.
constexpr int64_t LowSpaceWarningSeconds = 5 * 60;
constexpr int64_t LowSpaceStopSeconds = 10;

// The panel's text; empty when the free space is not known.
QString FreeSpaceText(std::optional<int64_t> secondsLeft, bool recording);
// Whether the panel warns (it is then drawn in red).
bool FreeSpaceIsLow(std::optional<int64_t> secondsLeft, bool recording);
