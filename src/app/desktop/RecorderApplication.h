#pragma once

#include <QApplication>

#include <functional>
#include <memory>

class QSocketNotifier;

// Engine events reach the main thread through Qt's event loop: each wake of the main-thread queue
// posts its servicing to the application object. SetMainThreadWakeHook({}) ends it.
void RouteMainThreadCallsThroughQt();

// What still runs when the program ends without returning to main: Qt's X11 back end calls exit()
// when the display's connection breaks, and its Wayland back end calls _exit() right after its
// warning, which no exit handler sees; a fatal error aborts. `finish` then runs once, on the
// thread that ends the program, while the window and its components still exist; it must touch
// no widget. It answers what it did. Once it has finished something, or given up on it, the
// program ends at once (status 1) when its display is gone: tearing down a process whose threads
// still deliver the recording's last events would hang. An empty function removes it: before
// main returns and its window is gone. `end` ends the program in those cases: _exit(1) when
// empty (a test keeps its process).
enum class TLastChance { Nothing, Finished, GaveUp };
void SetLastChanceFinisher(std::function<TLastChance()> finish, std::function<void()> end = {});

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
