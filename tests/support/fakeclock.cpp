/*
 * Keeps the fake time and the sleep counts in globals, because the platform takes plain functions
 * as overrides. All CScopedFakeClock objects share them: each construction resets them and each
 * destruction removes the override, so lifetimes must not overlap.
 */
#include "tests/support/fakeclock.h"

#include <atomic>
#include <thread>

#include "platform/os/clock.h"

namespace {
// Starts near the wrap so that everything on the clock counts in unsigned differences.
const uint32_t l_nStart = 0xFFFFF000u;
std::atomic<uint32_t> l_nNow{l_nStart};
std::atomic<uint32_t> l_nSleeps{0};
std::atomic<uint64_t> l_nSlept{0};
std::atomic<uint32_t> l_nYields{0};

uint32_t FakeNow() { return l_nNow; }

// Sleeps of 5, 5 and 0 ms move the clock by 10 and leave 2 sleeps, 10 ms slept and 1 yield.
void InstantSleep(uint32_t milliseconds) {
    if (milliseconds > 0) {
        l_nNow += milliseconds;
        ++l_nSleeps;
        l_nSlept += milliseconds;
    } else {
        ++l_nYields;
    }
    // Other threads still get their turn.
    std::this_thread::yield();
}
}  // namespace

CScopedFakeClock::CScopedFakeClock(bool bInstantSleeps) : m_bInstantSleeps(bInstantSleeps) {
    l_nNow = l_nStart;
    l_nSleeps = 0;
    l_nSlept = 0;
    l_nYields = 0;
    PlatformSetClockOverride(FakeNow);
    if (m_bInstantSleeps) PlatformSetSleepOverride(InstantSleep);
}

CScopedFakeClock::~CScopedFakeClock() {
    if (m_bInstantSleeps) PlatformSetSleepOverride(nullptr);
    PlatformSetClockOverride(nullptr);
}

// From the start value, 4096 ms bring the count to exactly 0.
void CScopedFakeClock::Advance(uint32_t milliseconds) { l_nNow += milliseconds; }

uint32_t CScopedFakeClock::Now() const { return l_nNow; }

uint32_t CScopedFakeClock::Sleeps() const { return l_nSleeps; }

uint64_t CScopedFakeClock::Slept() const { return l_nSlept; }

uint32_t CScopedFakeClock::Yields() const { return l_nYields; }
