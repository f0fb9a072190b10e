/*
 * Runs FinishLeftOverRecordings on a worker thread and queues its result to the receiver's thread,
 * where it is delivered only while the shared Wanted flag, guarded by Lock, is still set.
 */
#include "LeftOverRepair.h"

#include "PostToGui.h"

TLeftOverRepair::TLeftOverRepair(QObject* receiver, QString journalFolder,
                                 std::function<void(std::vector<TRecovered>)> done) {
    FThread = std::thread([shared = FShared, receiver, journalFolder = std::move(journalFolder),
                           done = std::move(done)]() mutable {
        // A journal of the thread's own: it shares nothing with the window's but the folder.
        TRecoveryJournal journal(journalFolder);
        std::vector<TRecovered> recovered = FinishLeftOverRecordings(journal);
        std::lock_guard lock(shared->Lock);
        if (!shared->Wanted) return;
        PostToGui(receiver, [shared, recovered = std::move(recovered), done = std::move(done)] {
            {
                // Checked again because the owner can go while the call is queued. The lock is
                // released before `done` runs, so `done` may destroy the owner, whose destructor
                // takes it too.
                std::lock_guard lock(shared->Lock);
                if (!shared->Wanted) return;
            }
            done(recovered);
        });
    });
}

TLeftOverRepair::~TLeftOverRepair() {
    {
        // Released before the join: the worker needs this lock to finish, and holding it here
        // would block both threads.
        std::lock_guard lock(FShared->Lock);
        FShared->Wanted = false;
    }
    if (FThread.joinable()) FThread.join();
}
