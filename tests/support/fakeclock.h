// A platform clock that tests move by hand: for its lifetime PlatformTimeGetTime reads
// the object's count of milliseconds, which starts just below the 32-bit wrap.
#pragma once

#include <cstdint>

class CScopedFakeClock {
public:
    CScopedFakeClock();
    ~CScopedFakeClock();
    CScopedFakeClock(const CScopedFakeClock&) = delete;
    CScopedFakeClock& operator=(const CScopedFakeClock&) = delete;

    void Advance(uint32_t milliseconds);
    uint32_t Now() const;
};
