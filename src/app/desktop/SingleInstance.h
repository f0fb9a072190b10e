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
// the activation token of its launch when it has one), and back "ok" or "busy".
QString RemoteCommandWord(TRemoteCommand command);
std::optional<TRemoteCommand> RemoteCommandOf(const QString& word);

// $XDG_RUNTIME_DIR/lutem-mp3-recorder/instance (Qt's runtime folder when the variable is unset).
// The folder is created private to the user.
QString InstanceSocketPath();

enum class TDelivery {
    Delivered,  // the running instance ran the command
    Busy,       // it is waiting for an answer to one of its windows: nothing was run
    NoAnswer,   // something listens but does not answer in time
    NoInstance, // nobody listens (no socket, or one left by an instance that was killed)
};

// Hands `command` to the running instance and waits for its answer. Needs no QApplication: it
// also runs from a terminal without a desktop. The desktop's activation token of this launch
// (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID) goes along, so that the running window may come to
// the front: Wayland desktops raise no window without one.
TDelivery SendToRunningInstance(const QString& socketPath, TRemoteCommand command,
                                int answerTimeoutMs = 15000);

// The running instance's side. Commands are run on the main thread, one at a time, by OnCommand,
// which answers whether it ran them.
class TInstanceServer : public QObject {
public:
    explicit TInstanceServer(QString socketPath, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Starts listening. A socket left by a killed instance is replaced; false when another
    // instance answers there (it started meanwhile) or the socket cannot be made (`error` says
    // why).
    bool Listen(QString* error = nullptr);

    // `activationToken`: the launching desktop's token, checked to be a plain word; may be empty.
    std::function<bool(TRemoteCommand command, const QString& activationToken)> OnCommand;

private:
    void Accept();
    void Read(QLocalSocket* client);

    QString FSocketPath;
    std::unique_ptr<QLocalServer> FServer;
};
