#include "src/cpathworkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/os/threads.h"

namespace {

std::atomic<uint32_t> l_nThreads{0};

// The threads that help RunPathTasks: started once and kept for the process, since a
// thread takes long to start on a busy machine (the platform waits until it runs), and
// the build would wait for that at every pass. The helpers wait for a run of tasks, take
// its tasks one at a time beside the calling thread, and wait again.
class CHelpers {
public:
    // Runs the tasks, with the helpers below nThreads - 1; false when another run is under
    // way (one that a task of it started, or one on another thread).
    bool Run(uint32_t nTasks, const std::function<void(uint32_t)>& task, uint32_t nThreads) {
        if (m_bBusy.exchange(true)) return false;
        std::unique_lock<std::mutex> lock(m_cLock);
        m_pTask = &task;
        m_nTasks = nTasks;
        m_nNext = 0;
        m_nDone = 0;
        m_nUsed = std::min(nThreads - 1, nTasks ? nTasks - 1 : 0);
        m_nWanted = std::max(m_nWanted, m_nUsed);
        m_cWork.notify_all();
        // The first missing helper is started here and starts others (see Work); meanwhile
        // this thread takes tasks like the helpers.
        if (m_nStarted < m_nWanted) StartOne(lock);
        TakeTasks(lock);
        m_cDone.wait(lock, [this] { return m_nDone == m_nTasks; });
        m_pTask = nullptr;
        lock.unlock();
        m_bBusy.store(false);
        return true;
    }

private:
    static uint32_t Work(void* parameter) {
        static_cast<CHelpers*>(parameter)->Work();
        return 0;
    }

    // A helper: it starts two more helpers while some are wanted, so that they start side
    // by side rather than one after another, then runs tasks for good.
    void Work() {
        std::unique_lock<std::mutex> lock(m_cLock);
        const uint32_t nIndex = m_nJoined++;
        for (int k = 0; k < 2 && m_nStarted < m_nWanted; ++k) StartOne(lock);
        for (;;) {
            m_cWork.wait(lock, [&] { return m_pTask && m_nNext < m_nTasks && nIndex < m_nUsed; });
            TakeTasks(lock);
        }
    }

    // Takes the tasks left one at a time until none is; the lock is held on entry and exit.
    void TakeTasks(std::unique_lock<std::mutex>& lock) {
        while (m_nNext < m_nTasks) {
            const uint32_t i = m_nNext++;
            const std::function<void(uint32_t)>& task = *m_pTask;
            lock.unlock();
            task(i);
            lock.lock();
            if (++m_nDone == m_nTasks) m_cDone.notify_all();
        }
    }

    // Starts one more helper; the lock is held on entry and exit, and released while the
    // thread starts. A thread that the system refuses leaves its share to the others.
    void StartOne(std::unique_lock<std::mutex>& lock) {
        ++m_nStarted;
        lock.unlock();
        PlatformThread* thread = PlatformCreateThread(0, Work, this);
        lock.lock();
        if (thread) m_aThreads.push_back(thread);
    }

    std::atomic<bool> m_bBusy{false};
    // Everything below is under the lock.
    std::mutex m_cLock;
    std::condition_variable m_cWork, m_cDone;
    const std::function<void(uint32_t)>* m_pTask = nullptr;
    uint32_t m_nTasks = 0, m_nNext = 0, m_nDone = 0;
    // Helpers that take part in this run (those whose index is below it), that are
    // wanted, that have been started or are starting, and that run (each took the next
    // index).
    uint32_t m_nUsed = 0, m_nWanted = 0, m_nStarted = 0, m_nJoined = 0;
    // The helpers' handles, never joined: they serve as long as the process runs.
    std::vector<PlatformThread*> m_aThreads;
};

void RunInline(uint32_t nTasks, const std::function<void(uint32_t)>& task) {
    for (uint32_t i = 0; i < nTasks; ++i) task(i);
}

}  // namespace

uint32_t PathBuildThreads() {
    const uint32_t n = l_nThreads.load();
    return n ? n : PlatformProcessorCount();
}

void SetPathBuildThreads(uint32_t nThreads) {
    l_nThreads.store(nThreads);
}

uint32_t PathTaskCount(uint64_t nItems, uint32_t nPerThread) {
    const uint64_t nMinItems = 32768;
    const uint32_t nThreads = PathBuildThreads();
    if (nThreads == 1) return 1;
    uint64_t n = static_cast<uint64_t>(nThreads) * nPerThread;
    if (l_nThreads.load() == 0) n = std::min(n, nItems / nMinItems);
    return static_cast<uint32_t>(std::max<uint64_t>(1, std::min(n, nItems)));
}

void RunPathTasks(uint32_t nTasks, const std::function<void(uint32_t)>& task) {
    const uint32_t nThreads = PathBuildThreads();
    if (nThreads == 1 || nTasks < 2) return RunInline(nTasks, task);
    // Kept for the process: the helpers wait on it for good.
    static CHelpers* const s_pHelpers = new CHelpers;
    if (!s_pHelpers->Run(nTasks, task, nThreads)) RunInline(nTasks, task);
}
