// The system's millisecond clock and sleeping.
//
// PlatformTimeGetTime is a 32-bit millisecond counter that starts at an arbitrary value
// and wraps after about 49.7 days, so callers take differences of two readings in
// unsigned 32-bit arithmetic. Tests replace the counter through PlatformSetClockOverride
// so that anything built on the clock runs on a time they control.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock, truncated to 32 bits (wraps around).
uint32_t PlatformTimeGetTime();

// Asks for a timer and sleep resolution of the given number of milliseconds. POSIX
// clocks and sleeps are already finer than 1 ms, so there is nothing to change.
void PlatformTimeBeginPeriod(uint32_t milliseconds);

// Sleeps at least the given number of milliseconds; 0 gives the processor to another
// thread. Sleeps in real time, whatever the clock override says, unless a sleep
// override is set.
void PlatformSleep(uint32_t milliseconds);

// A replacement for the millisecond counter; null puts the system clock back.
// The function may be called from any thread.
typedef uint32_t (*PlatformClockFunction)();
void PlatformSetClockOverride(PlatformClockFunction function);

// A replacement for sleeping, called by PlatformSleep in its place (it may advance an
// overridden clock), so that tests of code that waits in steps do not wait; null puts
// real sleeping back. The function may be called from any thread.
typedef void (*PlatformSleepFunction)(uint32_t milliseconds);
void PlatformSetSleepOverride(PlatformSleepFunction function);
