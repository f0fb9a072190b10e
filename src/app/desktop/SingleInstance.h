#pragma once

#include <QObject>
#include <QString>
#include <QTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One recorder per user session. The running one listens on a local socket in the user's private
// runtime folder; a later launch hands it its command ("raise" when it has none) and ends, so a
// desktop shortcut can record and stop while another program has the focus.
//
// The protocol, one line each way. The launch sends the command's word ("raise", "record",
// "pause", "stop", "toggle"), then "for=" and milliseconds when a recording it starts has a time
// limit, then "at=hh:mm:ss" when it starts later, then "until=" and its deadline (milliseconds of
// the system's monotonic clock, CLOCK_MONOTONIC, which every process of the session shares), then
// the activation token of its launch when it has one. A line without a deadline (an
// older launch) is run as it comes. The recorder answers:
//   "ok"                 the command did what it says;
//   "busy"               nothing was run: the recorder waits for an answer in one of its windows;
//   "failed " + reason   it ran but did not do what it says (a stop whose file is not finished
//                        yet, a record that started nothing); the reason is French, UTF-8;
//   "late"               the command came after its deadline (the recorder's event loop was held
//                        up): it was dropped, never run, since its launch had given up.
// A recorder on its way out stops listening and closes the connections it has not answered; it
// holds a lock (the socket's path + ".running") from Listen to its very end, which a later launch
// waits for before it takes over (WaitForInstanceToEnd).

enum class TRemoteCommand { Raise, Record, Pause, Stop, Toggle, Mark };

// What a command carries besides its word: how long the recording it starts lasts (--for), and
// when it starts (--at, a time of day).
struct TRemoteOptions {
    std::optional<std::chrono::milliseconds> RecordFor;
    std::optional<QTime> At;
};

QString RemoteCommandWord(TRemoteCommand command);
std::optional<TRemoteCommand> RemoteCommandOf(const QString& word);

// $XDG_RUNTIME_DIR/lutem-mp3-recorder/instance (Qt's runtime folder when the variable is unset).
// The folder is created private to the user.
QString InstanceSocketPath();

enum class TDelivery {
    Delivered,  // the running instance ran the command
    Busy,       // it is waiting for an answer to one of its windows: nothing was run
    Failed,     // it ran the command, which did not do what it says (a reason comes with it)
    Late,       // it had the command after its deadline and dropped it
    NoAnswer,   // something listens but does not answer in time
    Left,       // it closed the connection unanswered: it is on its way out, or was killed
    NoInstance, // nobody listens (no socket, or one left by an instance that was killed)
};

// The time kept, out of a command's deadline, for its answer to reach the launch.
constexpr std::chrono::milliseconds AnswerMargin{500};

// Hands `command` to the running instance and waits for its answer, at most `answerTimeoutMs`
// from now: that is the command's deadline. Needs no QApplication: it also runs from a terminal
// without a desktop. The desktop's activation token of this launch (XDG_ACTIVATION_TOKEN,
// DESKTOP_STARTUP_ID) goes along, so that the running window may come to the front: Wayland
// desktops raise no window without one. `reason` receives the reason of a Failed delivery.
TDelivery SendToRunningInstance(const QString& socketPath, TRemoteCommand command,
                                QString* reason = nullptr, int answerTimeoutMs = 15000,
                                const TRemoteOptions& options = {});

// Waits, at most `limit`, until no instance holds the lock of `socketPath`: true once none does.
bool WaitForInstanceToEnd(const QString& socketPath, std::chrono::milliseconds limit);

// What the running instance's window answers for a command.
struct TRemoteAnswer {
    enum TKind { Done, Busy, Failed };
    TKind Kind = Done;
    QString Reason; // Failed: why, in French
};

using TCommandDeadline = std::optional<std::chrono::steady_clock::time_point>;

// The running instance's side. Commands are run on the main thread, one at a time, by OnCommand,
// which answers whether they did what they say.
class TInstanceServer : public QObject {
public:
    explicit TInstanceServer(QString socketPath, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Starts listening, and takes the instance's lock. A socket left by a killed instance is
    // replaced; false when another instance answers there (it started meanwhile), still holds
    // the lock (it is on its way out), or the socket cannot be made (`error` says why).
    bool Listen(QString* error = nullptr);
    // Stops listening and closes the connections not answered yet: the program is on its way
    // out. The lock is kept until the program ends.
    void Close();

    // `activationToken`: the launching desktop's token, checked to be a plain word; may be empty.
    // `deadline`: when the launch stops waiting for the answer (none from an older launch).
    std::function<TRemoteAnswer(TRemoteCommand command, const QString& activationToken,
                                TCommandDeadline deadline, const TRemoteOptions& options)>
        OnCommand;

private:
    void Accept();
    void Read(QLocalSocket* client);

    QString FSocketPath;
    std::unique_ptr<QLocalServer> FServer;
    int FLock = -1; // the instance's lock, held from Listen on
};
