/*
 * Reads the time and sleeps, each through a function that can be swapped while the program runs.
 * Both entry points first look for their override and turn to the system only when it is null. The
 * two overrides are independent: setting one leaves the other on the system.
 */
#include "platform/os/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<PlatformClockFunction> l_pfnClockOverride{nullptr};
std::atomic<PlatformSleepFunction> l_pfnSleepOverride{nullptr};
}

uint32_t PlatformTimeGetTime() {
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps it
    // meanwhile.
    PlatformClockFunction function = l_pfnClockOverride.load(std::memory_order_acquire);
    if (function) return function();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Drops the high bits, which makes the counter wrap.
    return static_cast<uint32_t>(ms);
}

void PlatformTimeBeginPeriod(uint32_t milliseconds) { (void)milliseconds; }

void PlatformSleep(uint32_t milliseconds) {
    PlatformSleepFunction function = l_pfnSleepOverride.load(std::memory_order_acquire);
    if (function) {
        function(milliseconds);
        return;
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left;
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec must stay below one second.
    left.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    left.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    // A signal cuts nanosleep short; sleep on for the time that is left.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void PlatformSetClockOverride(PlatformClockFunction function) {
    l_pfnClockOverride.store(function, std::memory_order_release);
}

void PlatformSetSleepOverride(PlatformSleepFunction function) {
    l_pfnSleepOverride.store(function, std::memory_order_release);
}
