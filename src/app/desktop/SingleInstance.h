#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One recorder per user session. The running one listens on a local socket in the user's private
// runtime folder; a later launch hands it its command ("raise" when it has none) and ends, so a
// desktop shortcut can record and stop while another program has the focus.

enum class TRemoteCommand { Raise, Record, Pause, Stop, Toggle };

// The words on the socket, one command per line ("raise", "record", ..., a command followed by
// the activation token of its launch when it has one), and back one line: "ok" when the command
// did what it says, "busy" when nothing was run, "failed " and the reason (UTF-8, French, one
// line) when it ran but did not do what it says (a stop whose file is not finished yet, a record
// that started nothing).
QString RemoteCommandWord(TRemoteCommand command);
std::optional<TRemoteCommand> RemoteCommandOf(const QString& word);

// $XDG_RUNTIME_DIR/lutem-mp3-recorder/instance (Qt's runtime folder when the variable is unset).
// The folder is created private to the user.
QString InstanceSocketPath();

enum class TDelivery {
    Delivered,  // the running instance ran the command
    Busy,       // it is waiting for an answer to one of its windows: nothing was run
    Failed,     // it ran the command, which did not do what it says (a reason comes with it)
    NoAnswer,   // something listens but does not answer in time
    NoInstance, // nobody listens (no socket, or one left by an instance that was killed)
};

// Hands `command` to the running instance and waits for its answer. Needs no QApplication: it
// also runs from a terminal without a desktop. The desktop's activation token of this launch
// (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID) goes along, so that the running window may come to
// the front: Wayland desktops raise no window without one.
// `reason` receives the reason of a Failed delivery.
TDelivery SendToRunningInstance(const QString& socketPath, TRemoteCommand command,
                                QString* reason = nullptr, int answerTimeoutMs = 15000);

// What the running instance's window answers for a command.
struct TRemoteAnswer {
    enum TKind { Done, Busy, Failed };
    TKind Kind = Done;
    QString Reason; // Failed: why, in French
};

// The running instance's side. Commands are run on the main thread, one at a time, by OnCommand,
// which answers whether they did what they say.
class TInstanceServer : public QObject {
public:
    explicit TInstanceServer(QString socketPath, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Starts listening. A socket left by a killed instance is replaced; false when another
    // instance answers there (it started meanwhile) or the socket cannot be made (`error` says
    // why).
    bool Listen(QString* error = nullptr);

    // `activationToken`: the launching desktop's token, checked to be a plain word; may be empty.
    std::function<TRemoteAnswer(TRemoteCommand command, const QString& activationToken)> OnCommand;

private:
    void Accept();
    void Read(QLocalSocket* client);

    QString FSocketPath;
    std::unique_ptr<QLocalServer> FServer;
};
