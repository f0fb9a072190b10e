/*
 * Sends notifications over D-Bus and remembers the id of the last one, so that the next Show can
 * replace it and Withdraw can close it. The id arrives only with the service's answer, after Show
 * has returned. A Withdraw that finds no id therefore leaves a flag, and the answer's handler then
 * does the closing. The state sits in a shared object which pending answers hold weakly, so an
 * answer may outlive the notifier.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

struct TDesktopNotifier::TState {
    QString DesktopEntry, Address;
    // The id the service gave the notification shown last (0: none, or not known yet).
    uint Id = 0;
    // A Withdraw that came before the service's answer to Show.
    bool WithdrawWhenKnown = false;
    uint Shown = 0; // counts the Show calls: an answer to an earlier one is stale

    QDBusConnection Bus() const {
        if (Address.isEmpty()) return QDBusConnection::sessionBus();
        // Qt keeps connections by name, so repeated calls get the one already opened under this
        // name.
        return QDBusConnection::connectToBus(Address, QStringLiteral("lutem-notifications"));
    }

    void Close() {
        if (Id == 0) {
            WithdrawWhenKnown = true;
            return;
        }
        const QDBusConnection bus = Bus();
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                               QStringLiteral("CloseNotification"));
            call << Id;
            bus.asyncCall(call);
        }
        // The next Show then sends 0 and gets a new notification instead of replacing the closed
        // one.
        Id = 0;
        WithdrawWhenKnown = false;
    }
};

TDesktopNotifier::TDesktopNotifier(QString desktopEntry, QString busAddress)
    : FState(std::make_shared<TState>()) {
    FState->DesktopEntry = std::move(desktopEntry);
    FState->Address = std::move(busAddress);
}

TDesktopNotifier::~TDesktopNotifier() = default;

void TDesktopNotifier::Show(const QString& summary, const QString& body) {
    const QDBusConnection bus = FState->Bus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints[QStringLiteral("desktop-entry")] = FState->DesktopEntry;
    // The specification wants urgency as a byte, hence uchar; 1 is normal.
    hints[QStringLiteral("urgency")] = QVariant::fromValue<uchar>(1);
    // The id goes out as the one to replace, 0 asking for a new notification; the final -1 leaves
    // the display time to the service.
    call << QStringLiteral("Lutem MP3 Recorder") << FState->Id
         << QStringLiteral("audio-input-microphone") << summary << body << QStringList() << hints
         << int(-1);
    // A Withdraw made before this Show must not close the new notification when its answer comes.
    FState->WithdrawWhenKnown = false;
    const uint shown = ++FState->Shown;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [weak = std::weak_ptr<TState>(FState), shown](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<uint> reply = *w;
                         const std::shared_ptr<TState> state = weak.lock();
                         // The notifier is gone, or a later Show made this answer stale.
                         if (!state || state->Shown != shown || reply.isError()) return;
                         state->Id = reply.value();
                         // With Withdraw called early and 7 as the answer, this second Close finds
                         // Id 7, sends it and sets Id back to 0.
                         if (state->WithdrawWhenKnown) state->Close();
                     });
}

void TDesktopNotifier::Withdraw() {
    FState->Close();
}
