// A platform clock that tests move by hand: for its lifetime PlatformTimeGetTime reads
// the object's count of milliseconds, which starts just below the 32-bit wrap. With
// instant sleeps, every sleep adds its time to that count and returns at once, so code
// that waits in steps runs without waiting and the clock shows how long it would have
// waited.
#pragma once

#include <cstdint>

class CScopedFakeClock {
public:
    explicit CScopedFakeClock(bool bInstantSleeps = false);
    ~CScopedFakeClock();
    CScopedFakeClock(const CScopedFakeClock&) = delete;
    CScopedFakeClock& operator=(const CScopedFakeClock&) = delete;

    void Advance(uint32_t milliseconds);
    uint32_t Now() const;
    // With instant sleeps: the sleeps of at least 1 ms so far, and their milliseconds.
    uint32_t Sleeps() const;
    uint64_t Slept() const;
    // With instant sleeps: the sleeps of 0 ms so far, which only give up the processor.
    uint32_t Yields() const;

private:
    const bool m_bInstantSleeps;
};
