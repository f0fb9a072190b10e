#pragma once

// A notification on the desktop (org.freedesktop.Notifications on the session bus): shown, then
// withdrawn when what it said no longer holds. Nothing here waits on the bus; without a session bus
// or a notification service nothing is shown and nothing fails.

#include <QString>

#include <memory>

class TDesktopNotifier {
public:
    // `desktopEntry`: the program's launcher, which lends the notification its name and icon.
    // `busAddress` empty: the session bus (DBUS_SESSION_BUS_ADDRESS); otherwise another bus.
    explicit TDesktopNotifier(QString desktopEntry, QString busAddress = {});
    ~TDesktopNotifier();
    TDesktopNotifier(const TDesktopNotifier&) = delete;
    TDesktopNotifier& operator=(const TDesktopNotifier&) = delete;

    // Shows a notification of the program, replacing the one it showed before.
    void Show(const QString& summary, const QString& body);
    // Withdraws the notification shown last, if the desktop still shows it.
    void Withdraw();

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
