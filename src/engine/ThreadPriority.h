#pragma once

#include <sys/types.h>

// The seven scheduling levels a sink's worker can be given.
enum TThreadPriority {
    tpIdle = 0,
    tpLowest = 1,
    tpLower = 2,
    tpNormal = 3,
    tpHigher = 4,
    tpHighest = 5,
    tpTimeCritical = 6
};

// Linux has no per-thread priority classes for ordinary users: each level maps onto the thread's
// nice value. Raising a thread above normal needs CAP_SYS_NICE or an RLIMIT_NICE allowance; where
// the system refuses, the thread keeps the best value it may have and nothing fails.
int NiceValueOf(TThreadPriority priority);
void ApplyThreadPriority(pid_t threadId, TThreadPriority priority);
pid_t CurrentThreadId();
