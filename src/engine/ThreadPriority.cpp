#include "ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

int NiceValueOf(TThreadPriority priority) {
    static constexpr int niceByLevel[] = {19, 10, 5, 0, -5, -10, -15};
    const int level = std::clamp(static_cast<int>(priority), 0, 6);
    return niceByLevel[level];
}

void ApplyThreadPriority(pid_t threadId, TThreadPriority priority) {
    if (threadId <= 0) return;
    const int wanted = NiceValueOf(priority);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), wanted) == 0) return;
    if (errno != EACCES && errno != EPERM) return;
    // Not allowed that high: take the highest the soft RLIMIT_NICE grants (20 - limit), if that
    // is still better than where the thread is now.
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return;
    const int allowed = std::clamp(20 - static_cast<int>(limit.rlim_cur), -20, 19);
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (errno != 0) return;
    if (allowed < current) setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), allowed);
}

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}
