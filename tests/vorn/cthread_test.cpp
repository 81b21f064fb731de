#include "vorn/cthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/threads.h"

namespace {

// Counts its steps; ends on its own after `limit` steps (0: never). Stops in its own
// destructor, since Step uses its members.
class CCountingThread : public CThread {
public:
    explicit CCountingThread(uint32_t limit = 0, uint32_t stackSize = 4096)
        : CThread(stackSize), m_nLimit(limit) {}
    ~CCountingThread() override { Stop(); }

    bool Step() override {
        const uint32_t steps = ++m_nSteps;
        PlatformSleep(1);
        return m_nLimit == 0 || steps < m_nLimit;
    }

    bool Running() const { return m_bRunning != 0; }
    bool Finished() const { return m_bFinished != 0; }
    PlatformThread* Handle() const { return m_hThread; }

    std::atomic<uint32_t> m_nSteps{0};
    uint32_t m_nLimit;
};

// Waits until the counter passes `steps`; a stuck thread fails the test instead of
// hanging it.
bool WaitForSteps(const CCountingThread& thread, uint32_t steps) {
    for (int i = 0; i < 10000 && thread.m_nSteps < steps; ++i) PlatformSleep(1);
    return thread.m_nSteps >= steps;
}

TEST(ThreadTest, FreshObjectIsIdle) {
    CCountingThread thread;
    EXPECT_FALSE(thread.Running());
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.Handle(), nullptr);
    EXPECT_EQ(std::string(thread.GetName()), "");
    thread.Stop();  // stopping an idle object returns at once
    EXPECT_EQ(thread.m_nSteps, 0u);
}

TEST(ThreadTest, StartsStepsAndStops) {
    CCountingThread thread;
    thread.Start();
    EXPECT_TRUE(thread.Running());
    EXPECT_FALSE(thread.Finished());
    EXPECT_NE(thread.Handle(), nullptr);
    ASSERT_TRUE(WaitForSteps(thread, 5));

    thread.Stop();
    EXPECT_FALSE(thread.Running());
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.Handle(), nullptr);  // joined
    const uint32_t steps = thread.m_nSteps;
    PlatformSleep(20);
    EXPECT_EQ(thread.m_nSteps, steps);

    // It can be started again.
    thread.Start();
    ASSERT_TRUE(WaitForSteps(thread, steps + 3));
    thread.Stop();
}

TEST(ThreadTest, StepReturningFalseEndsTheThreadWithRunningSet) {
    CCountingThread thread(1);
    thread.Start();
    for (int i = 0; i < 10000 && !thread.Finished(); ++i) PlatformSleep(1);
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(thread.Running());
    EXPECT_EQ(thread.m_nSteps, 1u);
    thread.Stop();
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(thread.Handle(), nullptr);
}

TEST(ThreadTest, EachThreadRunsItsOwnObject) {
    CCountingThread first, second;
    first.Start();
    second.Start();
    ASSERT_TRUE(WaitForSteps(first, 3));
    ASSERT_TRUE(WaitForSteps(second, 3));
    first.Stop();
    const uint32_t steps = second.m_nSteps;
    ASSERT_TRUE(WaitForSteps(second, steps + 3));
    second.Stop();
}

TEST(ThreadTest, SecondStartEndsTheFirstThread) {
    CCountingThread thread;
    thread.Start();
    PlatformThread* first = thread.Handle();
    thread.Start();
    EXPECT_NE(thread.Handle(), nullptr);
    EXPECT_TRUE(thread.Running());
    EXPECT_NE(first, nullptr);
    thread.Stop();
    const uint32_t steps = thread.m_nSteps;
    PlatformSleep(20);
    EXPECT_EQ(thread.m_nSteps, steps);  // no thread of the first start is left stepping
}

TEST(ThreadTest, NameKeepsThirtyOneCharacters) {
    CCountingThread thread;
    const std::string forty(40, 'n');
    thread.SetName(forty.c_str());
    EXPECT_EQ(std::string(thread.GetName()), forty.substr(0, 31));
    thread.SetName("LoadScreen");
    EXPECT_EQ(std::string(thread.GetName()), "LoadScreen");
    // The rest of the name is zero-filled.
    const char* name = thread.GetName();
    for (int i = 10; i < 32; ++i) EXPECT_EQ(name[i], 0) << i;
}

TEST(ThreadTest, PriorityIsAppliedAtStartAndWhileRunning) {
    CCountingThread thread;
    thread.SetPriority(PLATFORM_THREAD_PRIORITY_BELOW_NORMAL);
    thread.Start();
    EXPECT_EQ(PlatformGetThreadPriority(thread.Handle()), PLATFORM_THREAD_PRIORITY_BELOW_NORMAL);
    thread.SetPriority(PLATFORM_THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(PlatformGetThreadPriority(thread.Handle()), PLATFORM_THREAD_PRIORITY_LOWEST);
    thread.Stop();
}

#if VORN_ASSERTS
// Waits inside its first step until released, so that the base destructor can be run
// while the thread is busy without the thread calling Step again.
class CBlockingThread : public CThread {
public:
    CBlockingThread() : CThread(0) {}
    bool Step() override {
        m_bEntered = 1;
        while (!m_bRelease) PlatformSleep(1);
        return true;
    }
    std::atomic<uint8_t> m_bEntered{0};
    std::atomic<uint8_t> m_bRelease{0};
};

TEST(ThreadDeathTest, DestroyingARunningOrUnstoppedThreadIsReported) {
    auto destroyRunning = [] {
        CBlockingThread* thread = new CBlockingThread;
        thread->Start();
        while (!thread->m_bEntered) PlatformSleep(1);
        thread->CThread::~CThread();
    };
    EXPECT_DEATH(destroyRunning(), "> Thread is running! *\n");
    // A thread that ended on its own was not stopped.
    auto destroyUnstopped = [] {
        CCountingThread* thread = new CCountingThread(1);
        thread->Start();
        while (!thread->Finished()) PlatformSleep(1);
        thread->CThread::~CThread();
    };
    EXPECT_DEATH(destroyUnstopped(), "> Thread is running! *\n");
}
#endif

// A thread whose Step touches nothing of a subclass, so the base destructor alone can stop
// and join it.
class CPlainThread : public CThread {
public:
    CPlainThread() : CThread(0) {}
    bool Step() override { return false; }
    bool Finished() const { return m_bFinished != 0; }
};

#if !VORN_ASSERTS
TEST(ThreadTest, DestructorStopsAndJoinsAnUnstoppedThread) {
    CPlainThread* thread = new CPlainThread;
    thread->Start();
    while (!thread->Finished()) PlatformSleep(1);
    delete thread;  // joins the ended thread; the sanitizers see a leak or race otherwise
}
#else
TEST(ThreadTest, StoppedThreadIsDestroyedQuietly) {
    CPlainThread* thread = new CPlainThread;
    thread->Start();
    thread->Stop();
    delete thread;
}
#endif

}  // namespace
