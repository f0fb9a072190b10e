#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct TCommandName {
    TRemoteCommand Command;
    const char* Word;
};
constexpr TCommandName CommandNames[] = {
    {TRemoteCommand::Raise, "raise"},   {TRemoteCommand::Record, "record"},
    {TRemoteCommand::Pause, "pause"},   {TRemoteCommand::Stop, "stop"},
    {TRemoteCommand::Toggle, "toggle"}, {TRemoteCommand::Mark, "mark"}};

// A command line is short; a client that sends more is not one of ours. An answer carries a
// sentence or two.
constexpr qint64 MaxLine = 320;
constexpr qint64 MaxAnswer = 4096;

// Tokens are opaque words made by the desktop; anything else is not passed on.
bool IsPlainToken(const QString& token) {
    if (token.isEmpty() || token.size() > 255) return false;
    for (const QChar c : token)
        if (c.unicode() > 0x7E || c.unicode() <= 0x20) return false;
    return true;
}

// The deadline on the wire: milliseconds of the monotonic clock (steady_clock is CLOCK_MONOTONIC
// here), the same in every process of the session.
qint64 MonotonicMs(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

constexpr QLatin1String UntilWord("until=");
constexpr QLatin1String ForWord("for=");
constexpr QLatin1String AtWord("at=");
// The longest time limit a command may carry: a week, as the command line takes.
constexpr std::chrono::milliseconds LongestRecordFor = std::chrono::hours(7 * 24);

// A deadline further than this is not one of ours.
constexpr std::chrono::minutes LongestDeadline{2};

QString LockPath(const QString& socketPath) {
    return socketPath + QStringLiteral(".running");
}

int OpenLock(const QString& socketPath) {
    return ::open(QFile::encodeName(LockPath(socketPath)).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                  0600);
}

QByteArray AnswerLine(const TRemoteAnswer& answer) {
    switch (answer.Kind) {
    case TRemoteAnswer::Done:
        return "ok\n";
    case TRemoteAnswer::Busy:
        return "busy\n";
    case TRemoteAnswer::Failed:
        break;
    }
    // One line: the message's own line breaks become spaces.
    return "failed " + answer.Reason.simplified().left(1000).toUtf8() + "\n";
}

} // namespace

QString RemoteCommandWord(TRemoteCommand command) {
    for (const TCommandName& name : CommandNames)
        if (name.Command == command) return QString::fromLatin1(name.Word);
    return {};
}

std::optional<TRemoteCommand> RemoteCommandOf(const QString& word) {
    for (const TCommandName& name : CommandNames)
        if (word == QLatin1String(name.Word)) return name.Command;
    return std::nullopt;
}

QString InstanceSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder = runtime + QStringLiteral("/lutem-mp3-recorder");
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder + QStringLiteral("/instance");
}

TDelivery SendToRunningInstance(const QString& socketPath, TRemoteCommand command, QString* reason,
                                int answerTimeoutMs, const TRemoteOptions& options) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000)) {
        // No socket, or a socket nobody accepts on: an instance that was killed left it.
        return socket.error() == QLocalSocket::SocketTimeoutError ? TDelivery::NoAnswer
                                                                  : TDelivery::NoInstance;
    }
    // The options before the deadline: a recorder of an earlier version, which knows none, closes
    // the connection on such a line rather than take an option for the activation token.
    QString line = RemoteCommandWord(command);
    if (options.RecordFor)
        line += QLatin1Char(' ') + ForWord + QString::number(options.RecordFor->count());
    if (options.At)
        line += QLatin1Char(' ') + AtWord + options.At->toString(QStringLiteral("HH:mm:ss"));
    line += QLatin1Char(' ') + UntilWord + QString::number(MonotonicMs(deadline));
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QString token = qEnvironmentVariable(name);
        if (IsPlainToken(token)) {
            line += QLatin1Char(' ') + token;
            break;
        }
    }
    // An instance on its way out closes the connection without an answer.
    auto unanswered = [&socket] {
        return socket.state() == QLocalSocket::UnconnectedState ||
                       socket.error() == QLocalSocket::PeerClosedError
                   ? TDelivery::Left
                   : TDelivery::NoAnswer;
    };
    socket.write((line + QLatin1Char('\n')).toLatin1());
    if (!socket.waitForBytesWritten(2000)) return unanswered();
    // Stop may take a while: the recording's file is finished before the answer.
    while (!socket.canReadLine()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !socket.waitForReadyRead(int(left.count()))) {
            if (socket.canReadLine()) break;
            return unanswered();
        }
    }
    const QByteArray answer = socket.readLine(MaxAnswer).trimmed();
    if (answer == "ok") return TDelivery::Delivered;
    if (answer == "busy") return TDelivery::Busy;
    if (answer == "late") return TDelivery::Late;
    if (answer.startsWith("failed")) {
        if (reason) *reason = QString::fromUtf8(answer.mid(6).trimmed());
        return TDelivery::Failed;
    }
    return TDelivery::NoAnswer;
}

bool WaitForInstanceToEnd(const QString& socketPath, std::chrono::milliseconds limit) {
    const int lock = OpenLock(socketPath);
    if (lock < 0) return true; // no lock can be held where none can be made
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool free = false;
    while (!(free = ::flock(lock, LOCK_EX | LOCK_NB) == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(lock); // and with it the lock, when it was taken
    return free;
}

TInstanceServer::TInstanceServer(QString socketPath, QObject* parent)
    : QObject(parent), FSocketPath(std::move(socketPath)) {}

TInstanceServer::~TInstanceServer() {
    if (FLock >= 0) ::close(FLock);
}

bool TInstanceServer::Listen(QString* error) {
    // Two launches at once: the lock lets one of them check and listen at a time.
    QLockFile lock(FSocketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(5000)) {
        if (error) *error = QStringLiteral("verrou %1 indisponible").arg(lock.fileName());
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(FSocketPath);
    if (probe.waitForConnected(1000)) {
        if (error) *error = QStringLiteral("un autre enregistreur écoute déjà");
        return false;
    }
    if (FLock < 0) FLock = OpenLock(FSocketPath);
    if (FLock >= 0 && ::flock(FLock, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = QStringLiteral("un autre enregistreur se ferme encore");
        return false;
    }
    QLocalServer::removeServer(FSocketPath); // left by an instance that was killed
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FSocketPath)) {
        if (error) *error = FServer->errorString();
        FServer.reset();
        return false;
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, &TInstanceServer::Accept);
    return true;
}

void TInstanceServer::Close() {
    if (!FServer) return;
    FServer->close(); // and the socket's file goes: later launches find nobody listening
    FServer.reset();
    for (QLocalSocket* client : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly))
        client->abort();
}

void TInstanceServer::Accept() {
    while (QLocalSocket* client = FServer->nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { Read(client); });
        if (client->canReadLine()) Read(client);
    }
}

void TInstanceServer::Read(QLocalSocket* client) {
    if (!client->canReadLine()) {
        if (client->bytesAvailable() > MaxLine) client->abort();
        return;
    }
    QStringList words =
        QString::fromLatin1(client->readLine(MaxLine)).trimmed().split(QLatin1Char(' '));
    const std::optional<TRemoteCommand> command = RemoteCommandOf(words.takeFirst());
    TRemoteOptions options;
    if (!words.isEmpty() && words.first().startsWith(ForWord)) {
        bool number = false;
        const qint64 ms = words.takeFirst().mid(ForWord.size()).toLongLong(&number);
        if (!number || ms <= 0 || ms > LongestRecordFor.count()) {
            client->abort();
            return;
        }
        options.RecordFor = std::chrono::milliseconds(ms);
    }
    if (!words.isEmpty() && words.first().startsWith(AtWord)) {
        const QTime at =
            QTime::fromString(words.takeFirst().mid(AtWord.size()), QStringLiteral("HH:mm:ss"));
        if (!at.isValid()) {
            client->abort();
            return;
        }
        options.At = at;
    }
    TCommandDeadline deadline;
    if (!words.isEmpty() && words.first().startsWith(UntilWord)) {
        bool number = false;
        const qint64 until = words.takeFirst().mid(UntilWord.size()).toLongLong(&number);
        const auto now = std::chrono::steady_clock::now();
        if (!number || until > MonotonicMs(now + LongestDeadline)) {
            client->abort();
            return;
        }
        deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(until));
    }
    const QString token = words.value(0);
    if (!command || words.size() > 1 || (words.size() == 1 && !IsPlainToken(token))) {
        client->abort();
        return;
    }
    disconnect(client, &QLocalSocket::readyRead, this, nullptr);
    // Its launch has given up on it: a command run now would surprise everybody.
    if (deadline && std::chrono::steady_clock::now() + AnswerMargin >= *deadline) {
        client->write("late\n");
        client->flush();
        client->disconnectFromServer();
        return;
    }
    // The answer waits for the command: a client that sent Stop exits once the file is finished.
    const QPointer<QLocalSocket> guard(client);
    const TRemoteAnswer answer = OnCommand ? OnCommand(*command, token, deadline, options)
                                           : TRemoteAnswer{TRemoteAnswer::Busy, {}};
    if (!guard) return; // the client gave up while the command ran
    client->write(AnswerLine(answer));
    client->flush();
    client->disconnectFromServer();
}
