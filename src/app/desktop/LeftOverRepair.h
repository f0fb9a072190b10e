#pragma once

#include "RecoveryJournal.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

// Finishes the recordings a crash left unfinished (FinishLeftOverRecordings) on a thread of its
// own: the window comes up at once, whatever the files' size or their disk's speed, and hears of
// what became of them when it is done. Waits for the thread when it goes.
class TLeftOverRepair {
public:
    // `done` runs on `receiver`'s thread (the GUI thread) with what became of each recording,
    // unless this object is gone by then.
    TLeftOverRepair(QObject* receiver, QString journalFolder,
                    std::function<void(std::vector<TRecovered>)> done);
    ~TLeftOverRepair();
    TLeftOverRepair(const TLeftOverRepair&) = delete;
    TLeftOverRepair& operator=(const TLeftOverRepair&) = delete;

private:
    struct TShared {
        std::mutex Lock;
        bool Wanted = true; // false once the owner is gone
    };
    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    std::thread FThread;
};
