// The build's threads: every task runs once, and the split follows the thread count.
#include "src/cpathworkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/threads.h"

namespace {

class PathWorkersTest : public testing::Test {
protected:
    void TearDown() override { SetPathBuildThreads(0); }
};

TEST_F(PathWorkersTest, EveryTaskRunsOnceWhateverTheThreadCount) {
    for (uint32_t nThreads : {1u, 2u, 7u, 64u}) {
        SetPathBuildThreads(nThreads);
        for (uint32_t nTasks : {0u, 1u, 5u, 300u}) {
            SCOPED_TRACE(std::to_string(nThreads) + " threads, " + std::to_string(nTasks) + " tasks");
            std::vector<std::atomic<int>> aRuns(nTasks);
            RunPathTasks(nTasks, [&](uint32_t i) { ++aRuns[i]; });
            for (uint32_t i = 0; i < nTasks; ++i) EXPECT_EQ(aRuns[i].load(), 1) << i;
        }
    }
}

// A task that runs tasks of its own, and a run on another thread beside one on this
// thread: the threads that serve one run at a time leave the others to their callers.
TEST_F(PathWorkersTest, RunsInsideATaskAndOnTwoThreadsAtOnceRunEveryTaskOnce) {
    SetPathBuildThreads(4);
    std::vector<std::atomic<int>> aOuter(16), aInner(16 * 16);
    RunPathTasks(16, [&](uint32_t i) {
        ++aOuter[i];
        RunPathTasks(16, [&](uint32_t j) { ++aInner[16 * i + j]; });
    });
    for (uint32_t i = 0; i < aOuter.size(); ++i) EXPECT_EQ(aOuter[i].load(), 1) << i;
    for (uint32_t i = 0; i < aInner.size(); ++i) EXPECT_EQ(aInner[i].load(), 1) << i;

    struct SRun {
        std::vector<std::atomic<int>> aRuns = std::vector<std::atomic<int>>(2000);
        static uint32_t Proc(void* parameter) {
            SRun* run = static_cast<SRun*>(parameter);
            for (int k = 0; k < 20; ++k) RunPathTasks(100, [&](uint32_t i) { ++run->aRuns[100 * k + i]; });
            return 0;
        }
    } other, mine;
    PlatformThread* thread = PlatformCreateThread(0, SRun::Proc, &other);
    ASSERT_NE(thread, nullptr);
    SRun::Proc(&mine);
    PlatformJoinThread(thread);
    for (const SRun* run : {&other, &mine})
        for (uint32_t i = 0; i < run->aRuns.size(); ++i) EXPECT_EQ(run->aRuns[i].load(), 1) << i;
}

TEST_F(PathWorkersTest, TaskCountFollowsTheThreadsAndTheWork) {
    SetPathBuildThreads(0);
    EXPECT_EQ(PathBuildThreads(), PlatformProcessorCount());
    // One thread: one task, however much work there is.
    SetPathBuildThreads(1);
    EXPECT_EQ(PathTaskCount(10000000, 4), 1u);
    // A set count splits even a little work, one item a task at the most.
    SetPathBuildThreads(3);
    EXPECT_EQ(PathTaskCount(1000000, 4), 12u);
    EXPECT_EQ(PathTaskCount(5, 4), 5u);
    EXPECT_EQ(PathTaskCount(0, 4), 1u);
    // The processors' count gives no task fewer than 32768 items.
    SetPathBuildThreads(0);
    const uint32_t n = PlatformProcessorCount();
    EXPECT_EQ(PathTaskCount(32767, 4), 1u);
    if (n > 1) {
        EXPECT_EQ(PathTaskCount(2 * 32768, 4), 2u);
        EXPECT_EQ(PathTaskCount(uint64_t(1) << 40, 4), 4 * n);
    }
}

}  // namespace
