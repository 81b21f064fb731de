#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<uint32_t> s_nFakeMs{0};
uint32_t FakeClock() { return s_nFakeMs; }

TEST(PlatformClockTest, OverrideReplacesTheCounterUntilCleared) {
    s_nFakeMs = 0xFFFFFFF0u;
    PlatformSetClockOverride(FakeClock);
    EXPECT_EQ(PlatformTimeGetTime(), 0xFFFFFFF0u);
    s_nFakeMs = 5;
    EXPECT_EQ(PlatformTimeGetTime(), 5u);
    PlatformSetClockOverride(nullptr);

    // The system counter again: two readings a moment apart, far from the fake values.
    const uint32_t a = PlatformTimeGetTime();
    const uint32_t b = PlatformTimeGetTime();
    EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
}

TEST(PlatformClockTest, SleepLastsAtLeastItsTime) {
    PlatformTimeBeginPeriod(1);
    const uint32_t before = PlatformTimeGetTime();
    PlatformSleep(20);
    const uint32_t slept = PlatformTimeGetTime() - before;
    // Both readings are truncated to whole milliseconds.
    EXPECT_GE(slept, 19u);
    PlatformSleep(0);  // yields and returns
}

std::atomic<uint32_t> s_nSlept{0};
void FakeSleep(uint32_t milliseconds) { s_nSlept += milliseconds; }

TEST(PlatformClockTest, SleepOverrideTakesTheSleepsUntilCleared) {
    s_nSlept = 0;
    PlatformSetSleepOverride(FakeSleep);
    const uint32_t before = PlatformTimeGetTime();
    PlatformSleep(60000);
    PlatformSleep(0);
    PlatformSleep(7);
    const uint32_t during = PlatformTimeGetTime() - before;
    PlatformSetSleepOverride(nullptr);
    EXPECT_EQ(s_nSlept, 60007u);
    // A minute of overridden sleep took no real time.
    EXPECT_LT(during, 30000u);

    PlatformSleep(1);
    EXPECT_EQ(s_nSlept, 60007u);
}

}  // namespace
