/*
 * Runs a private bus with dbusmock's notification template on it and reads back what the service
 * was asked to do. Start borrows its process helpers from TMockLogind, waits for the service's
 * name and then redefines CloseNotification to take an unsigned id. This process's environment is
 * left alone: the mock gets the bus address in its own, and a notifier under test gets it from
 * Address. Shown and Withdrawn both read the mock's call log through CallsOf.
 */
#include "MockNotifications.h"

#include "MockLogind.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

// Each failure returns at once with one text set: Missing for a tool the machine lacks, Broken for
// one that is there but did not come up.
void TMockNotifications::Start() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        Missing = "dbus-daemon is missing (Debian package dbus-daemon)";
        return;
    }
    if (!TMockLogind::Succeeds({"/usr/bin/python3", "-c", "import dbusmock"})) {
        Missing = "python-dbusmock is missing (Debian package python3-dbusmock)";
        return;
    }
    FDir = fs::temp_directory_path() / ("lutem-notifications-" + std::to_string(getpid()));
    fs::create_directories(FDir);
    const auto address = TMockLogind::StartBus(FDir, FBusPid);
    if (!address) {
        Broken = "the private bus did not start";
        return;
    }
    Address = QString::fromStdString(*address);
    FMockPid = TMockLogind::Spawn(
        {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"}, -1,
        {"DBUS_SESSION_BUS_ADDRESS=" + *address});
    if (FMockPid <= 0) {
        Broken = "python-dbusmock did not start";
        return;
    }
    FProbe = QDBusConnection::connectToBus(Address, QStringLiteral("lutem-notifications-probe"));
    QDeadlineTimer deadline(std::chrono::seconds(20));
    // Polls every 50 ms for up to 20 seconds, because the mock needs time to load before it claims
    // the name; a lost connection ends the wait early.
    while (!deadline.hasExpired() && FProbe.isConnected() &&
           !FProbe.interface()->isServiceRegistered(Service))
        QThread::msleep(50);
    if (!FProbe.isConnected() || !FProbe.interface()->isServiceRegistered(Service)) {
        Broken = "the mocked notification service did not come up on the private bus";
        return;
    }
    // The template takes the id to withdraw as a signed integer; the service's interface (and any
    // desktop's) takes it unsigned.
    QDBusMessage fix =
        QDBusMessage::createMethodCall(Service, Path, MockInterface, QStringLiteral("AddMethod"));
    // AddMethod's arguments are the interface, the method's name, its input signature, its output
    // signature and its code; "u" is D-Bus's type code for an unsigned 32-bit integer.
    fix << Service << QStringLiteral("CloseNotification") << QStringLiteral("u") << QString()
        << QString();
    if (FProbe.call(fix).type() != QDBusMessage::ReplyMessage)
        Broken = "the mocked notification service would not take unsigned ids";
}

void TMockNotifications::Stop() {
    QDBusConnection::disconnectFromBus(QStringLiteral("lutem-notifications-probe"));
    TMockLogind::StopProcess(FMockPid);
    TMockLogind::StopProcess(FBusPid);
    if (!FDir.empty()) fs::remove_all(FDir);
    // With the path cleared and the pids back at -1, the destructor's Stop after an explicit one
    // finds nothing left to end or remove.
    FDir.clear();
}

QList<QVariantList> TMockNotifications::CallsOf(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, MockInterface,
                                                       QStringLiteral("GetMethodCalls"));
    call << method;
    const QDBusMessage reply = FProbe.call(call);
    QList<QVariantList> calls;
    // A failed query and an empty log look the same to the caller: an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return calls;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong when = 0;
        QVariantList args;
        list.beginStructure();
        // Each entry is a structure of a time and the call's arguments. The time has to be read to
        // get to the arguments, though only those are kept.
        list >> when >> args;
        list.endStructure();
        calls << args;
    }
    list.endArray();
    return calls;
}

QStringList TMockNotifications::Shown() {
    QStringList summaries;
    // The summary is Notify's fourth argument, after the application's name, the id to replace and
    // the icon. A notification that replaces another is listed again, since the log holds calls.
    for (const QVariantList& args : CallsOf(QStringLiteral("Notify")))
        if (args.size() > 3) summaries << args[3].toString();
    return summaries;
}

int TMockNotifications::Withdrawn() {
    return int(CallsOf(QStringLiteral("CloseNotification")).size());
}
