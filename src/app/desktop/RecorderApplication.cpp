#include "RecorderApplication.h"

#include "MainThreadCall.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Held while the last-chance finisher runs: a second thread that ends the program meanwhile
// waits for it instead of ending the program under it. Recursive: the finisher may itself log.
std::recursive_mutex lastChanceLock;
std::function<TLastChance()> lastChance;
std::function<void()> endTheProgram;
bool lastChanceRan = false;
QtMessageHandler qtHandler = nullptr;

// `displayGone`: Qt is about to end the process itself, with status 1.
void RunLastChance(bool displayGone) {
    std::lock_guard lock(lastChanceLock);
    if (lastChanceRan || !lastChance) return;
    lastChanceRan = true;
    const TLastChance done = lastChance();
    if (done == TLastChance::GaveUp || (done == TLastChance::Finished && displayGone)) {
        if (endTheProgram) {
            endTheProgram();
            return;
        }
        std::fflush(nullptr);
        ::_exit(1);
    }
}

// The warnings Qt's display back ends print just before they end the process.
bool TellsOfADisplayLost(const QString& text) {
    static const char* const displayLost[] = {"The X11 connection broke",
                                              "The Wayland connection broke",
                                              "The Wayland connection experienced a fatal error"};
    for (const char* start : displayLost)
        if (text.startsWith(QLatin1String(start))) return true;
    return false;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qtHandler) qtHandler(type, context, text);
    // A fatal message aborts once its handler returns.
    if (TellsOfADisplayLost(text))
        RunLastChance(true);
    else if (type == QtFatalMsg)
        RunLastChance(false);
}

// The self-pipe: a signal handler may only write a byte; the main loop reads it.
int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void SetLastChanceFinisher(std::function<TLastChance()> finish, std::function<void()> end) {
    std::lock_guard lock(lastChanceLock);
    static bool installed = false;
    if (!installed && finish) {
        installed = true;
        qtHandler = qInstallMessageHandler(&OnQtMessage);
        std::atexit([] { RunLastChance(false); });
    }
    lastChance = std::move(finish);
    endTheProgram = std::move(end);
    lastChanceRan = false;
}

TRecorderApplication::TRecorderApplication(int& argc, char** argv) : QApplication(argc, argv) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FSignalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(FSignalNotifier.get(), &QSocketNotifier::activated, this,
            &TRecorderApplication::ReadSignals);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

TRecorderApplication::~TRecorderApplication() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    FSignalNotifier.reset();
    for (int& end : signalPipe) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void TRecorderApplication::ReadSignals() {
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        if (OnQuitSignal) OnQuitSignal(byte);
}

bool TRecorderApplication::notify(QObject* receiver, QEvent* event) {
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    std::fprintf(stderr, "lutem-mp3-recorder: %s\n", text.toLocal8Bit().constData());
    if (OnError) OnError(text);
    return false;
}

void RouteMainThreadCallsThroughQt() {
    SetMainThreadWakeHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { ServiceMainThreadCalls(); }, Qt::QueuedConnection);
    });
}
