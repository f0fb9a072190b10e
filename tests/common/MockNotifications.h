#pragma once

// A desktop notification service of the tests' own: a private dbus-daemon standing in for the
// session bus, with python-dbusmock's notification daemon on it. It tells what it was asked to show
// and to withdraw. The machine's own session bus is never touched.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <sys/types.h>

class TMockNotifications {
public:
    // Starts the bus and the service. Missing or Broken says what went wrong.
    void Start();
    void Stop();
    ~TMockNotifications() { Stop(); }

    // The bus's address, for the notifier under test.
    QString Address;
    // The summaries of the notifications shown so far, and how many were withdrawn.
    QStringList Shown();
    int Withdrawn();

    std::string Missing, Broken;

private:
    QList<QVariantList> CallsOf(const QString& method);

    std::filesystem::path FDir;
    pid_t FBusPid = -1, FMockPid = -1;
    QDBusConnection FProbe{QString()};
};
