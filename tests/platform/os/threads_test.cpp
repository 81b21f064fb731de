/*
 * Tests threads, processor count, priorities and critical sections against the real scheduler.
 * Each thread function gets a pointer to data owned by the test and returns a number that
 * PlatformJoinThread hands back. The join comes before the test reads that data or lets it go out
 * of scope, since the threads work on the creator's stack. Changes that would affect the whole
 * process, such as binding it to one processor, are made in a forked child.
 */
#include "platform/os/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/os/clock.h"

namespace {

// Carries the measured size from the new thread back to StackOf.
struct SStackProbe {
    size_t nStackSize = 0;
};

uint32_t ProbeStack(void* parameter) {
    pthread_attr_t attributes;
    // Asks for the attributes of the running thread, which hold the stack it really got and not
    // the size requested.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 1;
    pthread_attr_getstacksize(&attributes, &static_cast<SStackProbe*>(parameter)->nStackSize);
    pthread_attr_destroy(&attributes);
    return 42;
}

// The probe lives in this frame, which is fine because the join below waits for the thread to
// finish with it. The result 42 shows that the measurement succeeded, as a failed one returns 1.
size_t StackOf(uint32_t requested) {
    SStackProbe probe;
    PlatformThread* thread = PlatformCreateThread(requested, ProbeStack, &probe);
    EXPECT_NE(thread, nullptr);
    if (!thread) return 0;
    EXPECT_EQ(PlatformJoinThread(thread), 42u);
    return probe.nStackSize;
}

TEST(PlatformThreadsTest, StackBelowTheMinimumGivesTheDefault) {
    const size_t standard = StackOf(0);
    ASSERT_GT(standard, 0u);
    // 4096 bytes is below every POSIX minimum: the thread still starts, with the default.
    EXPECT_EQ(StackOf(4096), standard);
    EXPECT_EQ(StackOf(1), standard);
    // A size above the minimum is used (rounded up to whole pages).
    const size_t big = 2 * standard + 1;
    EXPECT_GE(StackOf(static_cast<uint32_t>(big)), big);
}

TEST(PlatformThreadsTest, ProcessorCountIsThatOfTheProcessorsThisProcessMayUse) {
    const uint32_t n = PlatformProcessorCount();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_CONF)));
    // A process bound to one processor counts one.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        cpu_set_t set;
        sched_getaffinity(0, sizeof(set), &set);
        // Starts from a processor already allowed, since processor 0 may lie outside the set and
        // binding to it would then fail.
        int first = 0;
        while (!CPU_ISSET(first, &set)) ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        // Status 2 means that the binding failed and 1 that the count was wrong. _exit ends the
        // child without running the test program's own cleanup a second time.
        if (sched_setaffinity(0, sizeof(set), &set) != 0) _exit(2);
        _exit(PlatformProcessorCount() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

std::atomic<int> s_nRelease{0};
// Keeps the thread alive while its priority is changed and read, and polls the atomic flag with
// short sleeps.
uint32_t WaitForRelease(void*) {
    while (!s_nRelease) PlatformSleep(1);
    return 7;
}

TEST(PlatformThreadsTest, LowerPrioritiesApplyToTheRunningThread) {
    s_nRelease = 0;
    PlatformThread* thread = PlatformCreateThread(0, WaitForRelease, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(PlatformGetThreadPriority(thread), PLATFORM_THREAD_PRIORITY_NORMAL);
    // The steps only go down, because raising a thread again may need privileges on Linux.
    EXPECT_TRUE(PlatformSetThreadPriority(thread, PLATFORM_THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(PlatformGetThreadPriority(thread), PLATFORM_THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(PlatformSetThreadPriority(thread, PLATFORM_THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(PlatformGetThreadPriority(thread), PLATFORM_THREAD_PRIORITY_LOWEST);
    // Must come before the join, which would otherwise wait forever.
    s_nRelease = 1;
    EXPECT_EQ(PlatformJoinThread(thread), 7u);
}

TEST(PlatformCriticalSectionTest, RecursiveOwnerAndTryEnterFromOtherThread) {
    PlatformCriticalSection* section = PlatformCreateCriticalSection();
    ASSERT_NE(section, nullptr);
    struct SContext {
        PlatformCriticalSection* pSection;
        bool bEntered;
    } context{section, true};
    // Captures nothing, so it converts to the plain function pointer that a thread takes. Its data
    // comes in through the parameter.
    auto tryEnter = [](void* parameter) -> uint32_t {
        SContext* c = static_cast<SContext*>(parameter);
        c->bEntered = PlatformTryEnterCriticalSection(c->pSection);
        // Left on the same thread that entered, so the section is free again when the thread ends.
        if (c->bEntered) PlatformLeaveCriticalSection(c->pSection);
        return 0;
    };

    PlatformEnterCriticalSection(section);
    EXPECT_TRUE(PlatformTryEnterCriticalSection(section));  // the owner enters again
    // Two enters need two leaves. After this one the owner still holds the section, so the other
    // thread must fail to enter.
    PlatformLeaveCriticalSection(section);
    PlatformJoinThread(PlatformCreateThread(0, tryEnter, &context));
    EXPECT_FALSE(context.bEntered);  // still held once

    PlatformLeaveCriticalSection(section);
    PlatformJoinThread(PlatformCreateThread(0, tryEnter, &context));
    EXPECT_TRUE(context.bEntered);
    PlatformDeleteCriticalSection(section);
}

TEST(PlatformCriticalSectionTest, KeepsThreadsApart) {
    struct SShared {
        PlatformCriticalSection* pSection;
        long nCount;  // plain on purpose: only the lock protects it
    } shared{PlatformCreateCriticalSection(), 0};
    ASSERT_NE(shared.pSection, nullptr);
    auto add = [](void* parameter) -> uint32_t {
        SShared* s = static_cast<SShared*>(parameter);
        for (int i = 0; i < 20000; ++i) {
            PlatformEnterCriticalSection(s->pSection);
            // Reading and writing in separate steps makes a lost update likely if two threads are
            // ever inside together.
            long value = s->nCount;
            s->nCount = value + 1;
            PlatformLeaveCriticalSection(s->pSection);
        }
        return 0;
    };
    std::vector<PlatformThread*> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(PlatformCreateThread(0, add, &shared));
    for (PlatformThread* thread : threads) {
        ASSERT_NE(thread, nullptr);
        PlatformJoinThread(thread);
    }
    // Four threads times 20000 steps; any update lost to another thread would make it smaller.
    EXPECT_EQ(shared.nCount, 80000);
    PlatformDeleteCriticalSection(shared.pSection);
}

}  // namespace
