/*
 * Backs CScopedFakeTime with global counters that the clock and sleep overrides read and advance.
 * The constructor resets them before it installs the overrides, and one object has to be gone
 * before the next is made.
 */
#include "tests/support/faketime.h"

#include <atomic>
#include <thread>

#include "platform/os/clock.h"

namespace {

// 4096 ms below the wrap, so code under test soon meets it.
const uint32_t l_nStart = 0xFFFFF000u;
std::atomic<uint32_t> l_nNow{l_nStart};
std::atomic<uint32_t> l_nSleeps{0};
std::atomic<uint64_t> l_nSlept{0};

uint32_t FakeClock() { return l_nNow; }

// A sleep of 0 ms only yields and isn't counted.
void FakeSleep(uint32_t milliseconds) {
    if (milliseconds > 0) {
        l_nNow += milliseconds;
        ++l_nSleeps;
        l_nSlept += milliseconds;
    }
    // Other threads still get their turn.
    std::this_thread::yield();
}

}  // namespace

CScopedFakeTime::CScopedFakeTime() {
    l_nNow = l_nStart;
    l_nSleeps = 0;
    l_nSlept = 0;
    PlatformSetClockOverride(FakeClock);
    PlatformSetSleepOverride(FakeSleep);
}

CScopedFakeTime::~CScopedFakeTime() {
    PlatformSetSleepOverride(nullptr);
    PlatformSetClockOverride(nullptr);
}

void CScopedFakeTime::Advance(uint32_t milliseconds) { l_nNow += milliseconds; }

uint32_t CScopedFakeTime::Now() const { return l_nNow; }

uint32_t CScopedFakeTime::Sleeps() const { return l_nSleeps; }

uint64_t CScopedFakeTime::Slept() const { return l_nSlept; }
