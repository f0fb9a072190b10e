#pragma once

// A logind of the tests' own: a private dbus-daemon that stands in for the system bus, with
// python-dbusmock running logind_inhibit.py on it. It hands out inhibitors as logind does (an fd
// whose closing ends them) and tells what it was asked and what is still held. The machine's own
// system bus is never touched.

#include "EngineFixtures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// In a test's SetUp: skips the test when a tool is missing (fails it when tools are required),
// and fails it when the mock did not come up.
#define REQUIRE_MOCK_LOGIND(logind)                                                                \
    do {                                                                                           \
        if (!(logind).Missing.empty()) SKIP_OR_FAIL((logind).Missing);                             \
        ASSERT_TRUE((logind).Broken.empty()) << (logind).Broken;                                   \
    } while (0)

class TMockLogind {
public:
    // Starts the bus and the mock, and points DBUS_SYSTEM_BUS_ADDRESS at the bus: call it before
    // anything in the process reaches for the system bus. Missing or Broken says what went wrong.
    void Start();
    void Stop();

    // The mock's own methods: SetInhibitReplyDelay(ms), ForgetInhibitCalls(), ...
    QDBusMessage Call(const QString& method, const QVariantList& args = {});
    // Inhibitors whose fd is still open on the client's side.
    unsigned HeldInhibitors();
    // The same, once the client's event loop had time to close what it is closing.
    unsigned HeldInhibitorsAfterSettling(unsigned expected);
    // The arguments of every Inhibit call since the last ForgetInhibitCalls.
    std::vector<QStringList> InhibitCalls();

    // A dbus-daemon on a socket in `dir`; its address once it accepts connections.
    static std::optional<std::string> StartBus(const std::filesystem::path& dir, pid_t& pid);
    static void StopProcess(pid_t& pid);
    // Starts a program (found on PATH) with its standard output on `stdoutFd` (or /dev/null), its
    // errors on /dev/null and `environment` ("NAME=value") added to this process's; -1 when it
    // could not be started. A fork of the test's own, not QProcess: ThreadSanitizer follows it,
    // and the program is made to end with the test.
    static pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1,
                       const std::vector<std::string>& environment = {});
    // Whether the program ran to its end with exit code 0.
    static bool Succeeds(const std::vector<std::string>& args);

    std::string Missing, Broken;
    std::filesystem::path Dir;

private:
    pid_t FBusPid = -1, FMockPid = -1;
    QDBusConnection FProbe{QString()};
};
