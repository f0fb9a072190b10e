/*
 * Runs a private bus and a mocked logind as child processes and questions the mock over a
 * connection of its own. Start depends on its order: it checks the tools, starts the bus, points
 * DBUS_SYSTEM_BUS_ADDRESS at it, spawns the mock, which inherits that variable, and polls through
 * FProbe until the service's name is registered. From then on Call carries the questions, and
 * HeldInhibitors and InhibitCalls decode its replies. Stop ends the mock before the bus it is
 * connected to.
 */
#include "MockLogind.h"

#include "EngineFixtures.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

pid_t TMockLogind::Spawn(const std::vector<std::string>& args, int stdoutFd,
                         const std::vector<std::string>& environment) {
    // Both arrays are built before the fork, since allocating in the child could hang on a heap
    // lock that another thread held at that moment. They point into the arguments and environ,
    // which are still there at the exec.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
        envp.push_back(*variable);
    for (const auto& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only what is safe after a fork, up to the exec. It ends with the test, whatever
    // ends the test (a timeout, a sanitizer's halt): no bus or mock is left running after it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The descriptor itself closes at the exec, but the copies dup2 makes do not carry that flag,
    // so the program keeps its output streams.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(stdoutFd >= 0 ? stdoutFd : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the parent, and the code 127 makes Succeeds return false.
    _exit(127);
}

bool TMockLogind::Succeeds(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void TMockLogind::StopProcess(pid_t& pid) {
    // A pid of 0 or -1 must not reach kill, which would signal the test's own process group or
    // every process it may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The number may be reused once the process is reaped, so it is forgotten here; a second stop
    // then does nothing.
    pid = -1;
}

// A dbus-daemon listening on a socket in `dir`; its address once it accepts connections.
std::optional<std::string> TMockLogind::StartBus(const fs::path& dir, pid_t& pid) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    pid = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                 "--address=unix:path=" + (dir / "bus").string()},
                pipeFds[1]);
    // With the parent's copy of the write end closed, a bus that dies shows up below as the end of
    // the pipe instead of a full wait.
    close(pipeFds[1]);
    std::string address;
    pollfd readable{pipeFds[0], POLLIN, 0};
    char c = 0;
    // Reads up to the newline that ends the address, waiting at most 10 seconds for each byte. A
    // timeout or a closed pipe leaves something other than a newline in c, which the check below
    // takes for failure.
    while (pid > 0 && poll(&readable, 1, 10000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(pipeFds[0]);
    if (c != '\n' || address.empty()) {
        StopProcess(pid);
        return std::nullopt;
    }
    return address;
}

void TMockLogind::Start() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        Missing = "dbus-daemon is missing (Debian package dbus-daemon)";
        return;
    }
    if (!Succeeds({"/usr/bin/python3", "-c", "import dbusmock"})) {
        Missing = "python-dbusmock is missing (Debian package python3-dbusmock)";
        return;
    }
    Dir = fs::temp_directory_path() / ("lutem-logind-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    const auto address = StartBus(Dir, FBusPid);
    if (!address) {
        Broken = "the private bus did not start";
        return;
    }
    // Before anything in this process reaches for the system bus, so that the program's code and
    // the mock both take the private one for it.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address->c_str(), 1);
    FMockPid =
        Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", LUTEM_LOGIND_MOCK});
    FProbe = QDBusConnection::connectToBus(QString::fromStdString(*address),
                                           QStringLiteral("lutem-logind-probe"));
    QDeadlineTimer deadline(std::chrono::seconds(20));
    // A running process does not yet answer calls; the registered name tells that it does. The
    // loop also ends on a timeout or a lost connection, so the condition is tested again after it.
    while (FMockPid > 0 && !deadline.hasExpired() && FProbe.isConnected() &&
           !FProbe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
        QThread::msleep(50);
    if (!FProbe.isConnected() ||
        !FProbe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
        Broken = "the mocked logind did not come up on the private bus";
}

void TMockLogind::Stop() {
    QDBusConnection::disconnectFromBus(QStringLiteral("lutem-logind-probe"));
    StopProcess(FMockPid);
    StopProcess(FBusPid);
    if (!Dir.empty()) fs::remove_all(Dir);
}

QDBusMessage TMockLogind::Call(const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    const QDBusMessage reply = FProbe.call(call);
    // A failed expectation marks the test but does not stop it, and the reply goes back either
    // way, so callers check for missing arguments themselves.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply;
}

unsigned TMockLogind::HeldInhibitors() {
    const QDBusMessage reply = Call(QStringLiteral("HeldInhibitors"));
    return reply.arguments().isEmpty() ? 0u : reply.arguments().first().toUInt();
}

unsigned TMockLogind::HeldInhibitorsAfterSettling(unsigned expected) {
    QDeadlineTimer deadline(std::chrono::seconds(5));
    unsigned held = 0;
    for (;;) {
        QCoreApplication::processEvents();
        // Objects given to deleteLater wait for this event, and processEvents alone leaves it
        // queued when no event loop is running. An fd such an object owns would otherwise still
        // count as held.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        held = HeldInhibitors();
        // On a timeout the last count goes back, so the test's own comparison shows how many were
        // left.
        if (held == expected || deadline.hasExpired()) return held;
        QThread::msleep(20);
    }
}

std::vector<QStringList> TMockLogind::InhibitCalls() {
    const QDBusMessage reply = Call(QStringLiteral("InhibitCalls"));
    std::vector<QStringList> calls;
    if (reply.arguments().isEmpty()) return calls;
    // The nested list arrives still marshalled, and qdbus_cast unpacks it into one string list per
    // call.
    for (const QStringList& call : qdbus_cast<QList<QStringList>>(reply.arguments().first()))
        calls.push_back(call);
    return calls;
}
