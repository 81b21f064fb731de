#include "vorn/timer.h"

#include <mutex>

#include "platform/os/clock.h"
#include "vorn/cframetimer.h"
#include "vorn/failreport.h"

std::atomic<uint64_t> g_nTimerStart{0};
std::atomic<uint64_t> g_nTimerFrozen{0};
std::atomic<uint32_t> g_nFrameCount{0};

namespace {
// The loading-screen thread reads the clock while the main thread may freeze or thaw it;
// start and frozen time change together under this lock so that no reader sees one
// without the other.
std::mutex l_cClockLock;

// 0 means "running", so a counter that reads 0 is recorded as 2^32: its low 32 bits are
// the same reading.
uint64_t FrozenAt(uint32_t now) {
    return now ? static_cast<uint64_t>(now) : (static_cast<uint64_t>(1) << 32);
}
}  // namespace

void TimerInit() {
    PlatformTimeBeginPeriod(1);
    {
        std::lock_guard<std::mutex> lock(l_cClockLock);
        const uint32_t now = PlatformTimeGetTime();
        g_nTimerStart = now;
        // A clock started while it is frozen (the application lost the focus during the
        // start-up) reads 0 until it thaws; an older freeze time would lie before the new
        // start and read as a difference of nearly 2^32 ms.
        if (g_nTimerFrozen != 0) g_nTimerFrozen = FrozenAt(now);
    }
    FailAssert(g_pcFrameTimer);
    if (g_pcFrameTimer) g_pcFrameTimer->Reset();
}

float TimerSeconds() {
    uint32_t elapsed;
    {
        std::lock_guard<std::mutex> lock(l_cClockLock);
        const uint64_t frozen = g_nTimerFrozen;
        const uint32_t reference = frozen ? static_cast<uint32_t>(frozen) : PlatformTimeGetTime();
        elapsed = reference - static_cast<uint32_t>(g_nTimerStart);
    }
    return static_cast<float>(static_cast<double>(elapsed) * 0.001);
}

void SleepSeconds(float seconds) {
    // Truncated toward zero; negative, NaN and out-of-range times do not reach the cast.
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds >= 1.0)) {
        PlatformSleep(0);
        return;
    }
    PlatformSleep(milliseconds < 2147483647.0 ? static_cast<uint32_t>(static_cast<int>(milliseconds))
                                              : 2147483647u);
}

void FrameCounterReset() { g_nFrameCount = 0; }

uint32_t FrameCounterGet() { return g_nFrameCount; }

void TimerFreeze() {
    std::lock_guard<std::mutex> lock(l_cClockLock);
    if (g_nTimerFrozen != 0) return;
    g_nTimerFrozen = FrozenAt(PlatformTimeGetTime());
}

void TimerThaw() {
    std::lock_guard<std::mutex> lock(l_cClockLock);
    const uint64_t frozen = g_nTimerFrozen;
    if (frozen == 0) return;
    const uint32_t stood = PlatformTimeGetTime() - static_cast<uint32_t>(frozen);
    g_nTimerStart = static_cast<uint32_t>(static_cast<uint32_t>(g_nTimerStart) + stood);
    g_nTimerFrozen = 0;
}
