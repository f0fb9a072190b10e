#include "RecorderApplication.h"

#include "MainThreadCall.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: a signal handler may only write a byte; the main loop reads it.
int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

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
