#pragma once

#include <functional>

class QObject;

// Runs `call` on the thread of `receiver` (the GUI thread) through Qt's event queue, later; from
// any thread. Nothing runs when the receiver is gone by then. What the calling thread made before
// is seen whole by `call`: the hand-over also goes through a mutex of the standard library, which
// a thread checker follows (Qt's own locks it does not see).
void PostToGui(QObject* receiver, std::function<void()> call);
