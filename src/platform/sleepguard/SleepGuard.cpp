#include "SleepGuard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Sleep for suspend from the power menu, the lid or a timer; idle for the screen blanking and the
// desktop's own idle suspend. "block" rather than "delay": a recording cannot be wrapped up in the
// few seconds a delay lock grants.
const char* const InhibitWhat = "sleep:idle";
const char* const InhibitWho = "Lutem MP3 Recorder";
const char* const InhibitWhy = "Enregistrement en cours";
const char* const InhibitMode = "block";

std::atomic<int> ConnectionCount{0};

} // namespace

struct TSleepGuard::TState {
    QString Address;
    QString ConnectionName;
    bool ConnectionOpened = false;
    bool Wanted = false;
    // Our own duplicate of logind's descriptor: Qt keeps copies in the reply as long as the reply
    // lives, and only closing every copy ends the inhibitor.
    int Fd = -1;
    // Deleted with the guard, which drops its slot: an answer coming after that is discarded and
    // its descriptor closed by Qt.
    QDBusPendingCallWatcher* Watcher = nullptr;

    QDBusConnection Bus() {
        if (Address.isEmpty()) return QDBusConnection::systemBus();
        ConnectionOpened = true;
        return QDBusConnection::connectToBus(Address, ConnectionName);
    }

    void Ask() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QString::fromUtf8(InhibitWhat) << QString::fromUtf8(InhibitWho)
             << QString::fromUtf8(InhibitWhy) << QString::fromUtf8(InhibitMode);
        // No bus at all: Qt would hand back a call that never reports its end.
        QDBusConnection bus = Bus();
        if (!bus.isConnected()) return;
        Watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(Watcher, &QDBusPendingCallWatcher::finished, Watcher,
                         [this](QDBusPendingCallWatcher* watcher) { Answered(watcher); });
    }

    void Answered(QDBusPendingCallWatcher* watcher) {
        Watcher = nullptr;
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // Refused, no logind, no bus: the recording simply runs without the inhibitor. Not asked
        // again before the next recording, so a missing logind costs one call per recording.
        if (reply.isError()) return;
        // Released while the answer was on its way: the copies in the reply are all there is,
        // and they close with it.
        if (!Wanted) return;
        const QDBusUnixFileDescriptor fd = reply.value();
        if (fd.isValid()) Fd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    }

    void Release() {
        if (Fd < 0) return;
        close(Fd);
        Fd = -1;
    }
};

TSleepGuard::TSleepGuard(const QString& busAddress) : FState(std::make_unique<TState>()) {
    FState->Address = busAddress;
    FState->ConnectionName =
        QStringLiteral("lutem-sleepguard-%1").arg(ConnectionCount.fetch_add(1) + 1);
}

TSleepGuard::~TSleepGuard() {
    FState->Release();
    delete FState->Watcher;
    if (FState->ConnectionOpened) QDBusConnection::disconnectFromBus(FState->ConnectionName);
}

void TSleepGuard::SetHeld(bool held) {
    if (held == FState->Wanted) return;
    FState->Wanted = held;
    if (!held) {
        FState->Release();
        return;
    }
    // Still waiting from a hold released a moment ago (stop, then record again): that answer
    // serves this hold too.
    if (FState->Fd < 0 && !FState->Watcher) FState->Ask();
}

bool TSleepGuard::Held() const {
    return FState->Wanted;
}

bool TSleepGuard::Holding() const {
    return FState->Fd >= 0;
}

bool TSleepGuard::Asking() const {
    return FState->Watcher != nullptr;
}

bool TSleepGuard::WaitForAnswer(int timeoutMs) {
    if (!FState->Watcher) return true;
    QEventLoop loop;
    // Connected after the guard's own slot, so the answer is taken in when the loop stops.
    QObject::connect(FState->Watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !FState->Watcher;
}
