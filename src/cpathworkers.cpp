#include "src/cpathworkers.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/os/threads.h"

namespace {

std::atomic<uint32_t> l_nThreads{0};

// The tasks of one RunPathTasks, taken one at a time by every thread that runs them.
struct STaskQueue {
    const std::function<void(uint32_t)>* m_pTask;
    uint32_t m_nTasks;
    std::atomic<uint32_t> m_nNext;
};

uint32_t RunTasks(void* parameter) {
    STaskQueue* queue = static_cast<STaskQueue*>(parameter);
    for (uint32_t i; (i = queue->m_nNext.fetch_add(1)) < queue->m_nTasks;) (*queue->m_pTask)(i);
    return 0;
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
    STaskQueue queue{&task, nTasks, {0}};
    const uint32_t nThreads = PathBuildThreads();
    std::vector<PlatformThread*> aThreads;
    // A thread the system refuses leaves its share to the others.
    for (uint32_t k = 1; k < nThreads && k < nTasks; ++k)
        if (PlatformThread* thread = PlatformCreateThread(0, RunTasks, &queue)) aThreads.push_back(thread);
    RunTasks(&queue);
    for (PlatformThread* thread : aThreads) PlatformJoinThread(thread);
}
