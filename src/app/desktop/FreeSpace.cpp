#include "FreeSpace.h"

#include "PostToGui.h"

#include <QFile>
#include <QObject>

#include <mutex>
#include <thread>

#include <sys/statvfs.h>

std::optional<uint64_t> FreeBytesOf(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return std::nullopt;
    // f_bavail, not f_bfree: the blocks kept for root are no use to a recording.
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

struct TFreeSpaceWatch::TShared {
    std::mutex Lock;
    QObject* Receiver; // none once the watch is gone
    bool Busy = false; // main thread only
};

TFreeSpaceWatch::TFreeSpaceWatch(QObject* receiver) : FShared(std::make_shared<TShared>()) {
    FShared->Receiver = receiver;
}

TFreeSpaceWatch::~TFreeSpaceWatch() {
    std::lock_guard lock(FShared->Lock);
    FShared->Receiver = nullptr;
}

bool TFreeSpaceWatch::Start(TFreeSpaceProbe probe, const QString& folder,
                            std::function<void(std::optional<uint64_t> bytes)> answered) {
    if (FShared->Busy) return false;
    FShared->Busy = true;
    // Detached: a probe stuck in the kernel must not hold up the program's end.
    std::thread([shared = FShared, probe = std::move(probe), folder,
                 answered = std::move(answered)]() mutable {
        const std::optional<uint64_t> bytes = probe(folder);
        // Posted under the lock: the receiver cannot go away in between.
        std::lock_guard lock(shared->Lock);
        if (!shared->Receiver) return;
        PostToGui(shared->Receiver, [shared, bytes, answered = std::move(answered)] {
            shared->Busy = false;
            answered(bytes);
        });
    }).detach();
    return true;
}

void TFreeSpaceMonitor::Read(const TFreeSpaceProbe& probe, const QString& folder,
                             TAnswered answered) {
    FAskedAt = std::chrono::steady_clock::now();
    // The latest question: asked now, or once the probe under way has answered.
    FProbe = probe;
    FFolder = folder;
    FAnswered = std::move(answered);
    if (!FProbe) {
        FWanted = false;
        FAnswered(std::nullopt, true);
        return;
    }
    // One probe at a time: the one under way is asked again once it has answered, so that a
    // change of folder or a new recording is never answered with an older reading.
    FWanted = !FWatch.Start(FProbe, FFolder, [this](std::optional<uint64_t> bytes) {
        const bool latest = !FWanted;
        FAnswered(bytes, latest);
        if (!latest) Read(FProbe, FFolder, FAnswered);
    });
}

bool TFreeSpaceMonitor::Due(std::chrono::milliseconds interval) const {
    return std::chrono::steady_clock::now() - FAskedAt >= interval;
}

int64_t RecordingSecondsLeft(uint64_t freeBytes, uint32_t kbps) {
    const uint64_t bytesPerSecond = uint64_t(kbps == 0 ? 128 : kbps) * 1000 / 8;
    return int64_t(freeBytes / bytesPerSecond);
}

QString TimeLeftText(int64_t seconds) {
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
    const int64_t minutes = seconds / 60;
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

bool FreeSpaceIsLow(std::optional<int64_t> secondsLeft, bool recording) {
    return recording && secondsLeft && *secondsLeft < LowSpaceWarningSeconds;
}

QString FreeSpaceText(std::optional<int64_t> secondsLeft, bool recording) {
    if (!secondsLeft) return {};
    if (FreeSpaceIsLow(secondsLeft, recording)) {
        // Minutes alone would say "4 min" for a long while: the seconds show it running out.
        const int64_t s = *secondsLeft;
        const QString left = s < 60 ? QStringLiteral("%1 s").arg(s)
                                    : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
        return QStringLiteral("Disque presque plein : %1").arg(left);
    }
    return QStringLiteral("Espace libre : %1").arg(TimeLeftText(*secondsLeft));
}
