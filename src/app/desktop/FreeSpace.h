#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// How long the recordings folder's free space lasts at the chosen quality: the second panel of
// the status bar, and the clean end of a recording before the disk is full.

// Bytes an ordinary user may still write on the file system of `folder`; nothing when the folder
// cannot be examined (missing, or a network folder that does not answer).
std::optional<uint64_t> FreeBytesOf(const QString& folder);
using TFreeSpaceProbe = std::function<std::optional<uint64_t>(const QString& folder)>;

// Runs free-space probes on a thread of their own, one at a time, and hands each answer to the
// thread of `receiver` (the main thread) by a queued call. A probe that never returns (a network
// share that hangs) keeps the watch busy: no second one starts, no threads pile up. Destroying
// the watch drops the answer of a probe still under way.
class TFreeSpaceWatch {
public:
    explicit TFreeSpaceWatch(QObject* receiver);
    ~TFreeSpaceWatch();
    TFreeSpaceWatch(const TFreeSpaceWatch&) = delete;
    TFreeSpaceWatch& operator=(const TFreeSpaceWatch&) = delete;

    // Starts `probe` on `folder`; `answered` gets its answer on the receiver's thread. False, and
    // nothing started, while the last probe has not answered yet.
    bool Start(TFreeSpaceProbe probe, const QString& folder,
               std::function<void(std::optional<uint64_t> bytes)> answered);

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
};

// The free space as the window follows it: read again at most every interval, and at once after a
// recording and a change of folder or quality, by one probe at a time; a reading asked for while
// one is under way is made once that one answers, so that no answer is older than the question.
class TFreeSpaceMonitor {
public:
    explicit TFreeSpaceMonitor(QObject* receiver) : FWatch(receiver) {}

    // Reads the free space of `folder` with `probe` (none: not known); `answered` gets it on the
    // receiver's thread, with `latest` false when a newer reading was asked for meanwhile (it
    // follows, and decides).
    using TAnswered = std::function<void(std::optional<uint64_t> bytes, bool latest)>;
    void Read(const TFreeSpaceProbe& probe, const QString& folder, TAnswered answered);
    // Whether the last reading was asked for `interval` ago or more.
    bool Due(std::chrono::milliseconds interval) const;
    // What the last answer says is left, at `kbps`.
    std::optional<int64_t> SecondsLeft() const { return FSecondsLeft; }
    void SetSecondsLeft(std::optional<int64_t> seconds) { FSecondsLeft = seconds; }

private:
    TFreeSpaceWatch FWatch;
    TFreeSpaceProbe FProbe;
    QString FFolder;
    TAnswered FAnswered;
    bool FWanted = false; // another reading once the one under way has answered
    std::optional<int64_t> FSecondsLeft;
    std::chrono::steady_clock::time_point FAskedAt{};
};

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
