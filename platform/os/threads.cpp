/*
 * Runs threads on pthreads, turns priorities into per-thread nice values and wraps a recursive
 * mutex as a critical section. Creation hands one heap record to ThreadEntry, which publishes the
 * kernel id, wakes the creator, runs the procedure, stores its result and marks the record as
 * ended. Priority calls hold the record's lock while they use the id, so they do not act on a
 * thread already marked as ended. Joining waits for the thread, reads the exit code and deletes
 * the record, so a handle is joined once and not used afterwards.
 */
#include "platform/os/threads.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

struct PlatformThread {
    pthread_t hThread;
    PlatformThreadProc pfnProcedure;
    void* pParameter;
    uint32_t nExitCode;
    int nBaseNice;  // nice value of the creating thread; priority 0 keeps it
    // The new thread publishes its kernel id before it runs the procedure, so that its
    // priority can be set as soon as PlatformCreateThread returns.
    std::mutex cLock;
    std::condition_variable cStarted;
    // Zero until ThreadEntry stores the kernel id; the creator waits for a non-zero value, so the
    // field must be cleared before the thread starts.
    pid_t nTid;
    // Set, under cLock, when the procedure has returned. The kernel may give an ended
    // thread's id to a new thread, so priorities are applied only while this is clear.
    bool bExited;
};

struct PlatformCriticalSection {
    std::recursive_mutex cMutex;
};

namespace {

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void* ThreadEntry(void* argument) {
    PlatformThread* thread = static_cast<PlatformThread*>(argument);
    {
        std::lock_guard<std::mutex> lock(thread->cLock);
        thread->nTid = CurrentTid();
    }
    thread->cStarted.notify_all();
    // Written without the lock: the only reader is PlatformJoinThread, which reads it after
    // pthread_join has returned.
    thread->nExitCode = thread->pfnProcedure(thread->pParameter);
    // Taking the lock here holds the thread back, and so keeps its kernel id valid, while a
    // priority call is in progress.
    std::lock_guard<std::mutex> lock(thread->cLock);
    thread->bExited = true;
    return nullptr;
}

// Windows priority levels and the nice offsets that stand for them.
struct SPriorityLevel {
    int32_t nPriority;
    int nNice;
};
const SPriorityLevel l_asLevels[] = {
    {PLATFORM_THREAD_PRIORITY_IDLE, 19},        {PLATFORM_THREAD_PRIORITY_LOWEST, 10},
    {PLATFORM_THREAD_PRIORITY_BELOW_NORMAL, 5}, {PLATFORM_THREAD_PRIORITY_NORMAL, 0},
    {PLATFORM_THREAD_PRIORITY_ABOVE_NORMAL, -5}, {PLATFORM_THREAD_PRIORITY_HIGHEST, -10},
    {PLATFORM_THREAD_PRIORITY_TIME_CRITICAL, -20},
};

int NiceOffset(int32_t priority) {
    int offset = l_asLevels[0].nNice;
    // Levels are sorted upwards, so the last one not above the priority wins: 7 gets the -10 of
    // HIGHEST, and anything below -15 keeps 19.
    for (const SPriorityLevel& level : l_asLevels)
        if (priority >= level.nPriority) offset = level.nNice;
    return offset;
}

int ClampNice(int nice) { return nice < -20 ? -20 : (nice > 19 ? 19 : nice); }

size_t MinimumStack() {
    long minimum = sysconf(_SC_THREAD_STACK_MIN);
    return minimum > 0 ? static_cast<size_t>(minimum) : static_cast<size_t>(PTHREAD_STACK_MIN);
}

}  // namespace

PlatformThread* PlatformCreateThread(uint32_t stackSize, PlatformThreadProc procedure,
                                     void* parameter) {
    PlatformThread* thread = new PlatformThread;
    thread->pfnProcedure = procedure;
    thread->pParameter = parameter;
    thread->nExitCode = 0;
    thread->nTid = 0;
    thread->bExited = false;
    // getpriority can return -1 as a real nice value, so only errno, cleared first, tells a
    // failure.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
    thread->nBaseNice = errno ? 0 : nice;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete thread;
        return nullptr;
    }
    if (stackSize >= MinimumStack()) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // With 4096-byte pages, 20000 bytes become 5 pages, 20480 bytes.
        const size_t size = (static_cast<size_t>(stackSize) + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    const int result = pthread_create(&thread->hThread, &attributes, ThreadEntry, thread);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete thread;
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(thread->cLock);
    // The predicate covers a notification sent before the wait began as well as spurious wakeups.
    thread->cStarted.wait(lock, [thread] { return thread->nTid != 0; });
    return thread;
}

bool PlatformSetThreadPriority(PlatformThread* thread, int32_t priority) {
    if (!thread) return false;
    std::lock_guard<std::mutex> lock(thread->cLock);
    if (thread->bExited) return false;
    // From a base of 5, HIGHEST gives -5, while IDLE gives 24 and is clamped to 19.
    const int nice = ClampNice(thread->nBaseNice + NiceOffset(priority));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread->nTid), nice) == 0;
}

int32_t PlatformGetThreadPriority(PlatformThread* thread) {
    if (!thread) return PLATFORM_THREAD_PRIORITY_NORMAL;
    std::lock_guard<std::mutex> lock(thread->cLock);
    if (thread->bExited) return PLATFORM_THREAD_PRIORITY_NORMAL;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread->nTid));
    if (errno) return PLATFORM_THREAD_PRIORITY_NORMAL;
    // The level whose nice value is nearest; a clamped value still maps back.
    const int offset = nice - thread->nBaseNice;
    int32_t best = PLATFORM_THREAD_PRIORITY_NORMAL;
    int bestDistance = INT_MAX;
    for (const SPriorityLevel& level : l_asLevels) {
        const int target = ClampNice(thread->nBaseNice + level.nNice) - thread->nBaseNice;
        const int distance = target > offset ? target - offset : offset - target;
        // The strict comparison leaves ties to the lower level: with a base of 10, IDLE and LOWEST
        // both clamp to an offset of 9, which reads back as IDLE.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = level.nPriority;
        }
    }
    return best;
}

uint32_t PlatformJoinThread(PlatformThread* thread) {
    if (!thread) return 0;
    pthread_join(thread->hThread, nullptr);
    const uint32_t code = thread->nExitCode;
    delete thread;
    return code;
}

uint32_t PlatformProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first because it can be narrower than the set of online processors;
    // the online count serves only when the mask gives no answer.
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<uint32_t>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<uint32_t>(online) : 1;
}

PlatformCriticalSection* PlatformCreateCriticalSection() {
    return new PlatformCriticalSection;
}

void PlatformDeleteCriticalSection(PlatformCriticalSection* section) { delete section; }

void PlatformEnterCriticalSection(PlatformCriticalSection* section) { section->cMutex.lock(); }

bool PlatformTryEnterCriticalSection(PlatformCriticalSection* section) {
    return section->cMutex.try_lock();
}

void PlatformLeaveCriticalSection(PlatformCriticalSection* section) { section->cMutex.unlock(); }
