#pragma once

#include <QApplication>

#include <functional>
#include <memory>

class QSocketNotifier;

// Engine events reach the main thread through Qt's event loop: each wake of the main-thread queue
// posts its servicing to the application object. SetMainThreadWakeHook({}) ends it.
void RouteMainThreadCallsThroughQt();

// The program's application object. Two duties besides Qt's:
// - An error that escapes a command or any other handler would otherwise travel into Qt's event
//   loop, which ends the program. It stops here and goes to OnError; the program goes on.
// - SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) reach OnQuitSignal on the
//   main thread, so that a recording is finished before the program ends.
class TRecorderApplication : public QApplication {
public:
    TRecorderApplication(int& argc, char** argv);
    ~TRecorderApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    std::function<void(const QString& text)> OnError;
    std::function<void(int signal)> OnQuitSignal;

private:
    void ReadSignals();
    std::unique_ptr<QSocketNotifier> FSignalNotifier;
};
