// Time that tests control: for its lifetime the platform clock reads a count of
// milliseconds that starts just below the 32-bit wrap, and every sleep adds its time to
// that count and returns at once, so code that waits in steps runs without waiting and
// the clock shows how long it would have waited.
#pragma once

#include <cstdint>

class CScopedFakeTime {
public:
    CScopedFakeTime();
    ~CScopedFakeTime();
    CScopedFakeTime(const CScopedFakeTime&) = delete;
    CScopedFakeTime& operator=(const CScopedFakeTime&) = delete;

    // The clock moves on without a sleep, as it does while a program runs.
    void Advance(uint32_t milliseconds);
    uint32_t Now() const;
    // Sleeps of at least 1 ms since the start and their milliseconds in all.
    uint32_t Sleeps() const;
    uint64_t Slept() const;
};
