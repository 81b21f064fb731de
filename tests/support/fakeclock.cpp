#include "tests/support/fakeclock.h"

#include <atomic>

#include "platform/os/clock.h"

namespace {
// Starts near the wrap so that everything on the clock counts in unsigned differences.
const uint32_t l_nStart = 0xFFFFF000u;
std::atomic<uint32_t> l_nNow{l_nStart};
uint32_t FakeNow() { return l_nNow; }
}  // namespace

CScopedFakeClock::CScopedFakeClock() {
    l_nNow = l_nStart;
    PlatformSetClockOverride(FakeNow);
}

CScopedFakeClock::~CScopedFakeClock() { PlatformSetClockOverride(nullptr); }

void CScopedFakeClock::Advance(uint32_t milliseconds) { l_nNow += milliseconds; }

uint32_t CScopedFakeClock::Now() const { return l_nNow; }
