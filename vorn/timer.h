// The engine clock: seconds since TimerInit from the system's millisecond counter, a
// clock that stands still while frozen, a frame counter and a sleep.
//
// The millisecond counter is 32 bits wide and wraps; every difference of two readings is
// taken in unsigned 32-bit arithmetic, so a wrap never makes the clock jump.
#pragma once

#include <atomic>
#include <cstdint>

// The counter's value at TimerInit, moved forward when a frozen clock thaws. Only its low
// 32 bits take part in the arithmetic.
extern std::atomic<uint64_t> g_nTimerStart;
// The counter's value when the clock was frozen; 0 while it runs.
extern std::atomic<uint64_t> g_nTimerFrozen;
// Incremented once per engine frame.
extern std::atomic<uint32_t> g_nFrameCount;

// 1 ms timer resolution, clock start, then a reset of g_pcFrameTimer (which must exist).
// A frozen clock stays frozen and reads 0 until it thaws.
void TimerInit();
// Seconds since the clock started, not counting time spent frozen.
float TimerSeconds();
// Sleeps (int)(seconds * 1000) milliseconds.
void SleepSeconds(float seconds);

void FrameCounterReset();
uint32_t FrameCounterGet();

// Freezing and thawing, for the application's pause and resume: freezing a frozen clock
// and thawing a running one do nothing.
void TimerFreeze();
void TimerThaw();
