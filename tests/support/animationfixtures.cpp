/*
 * Each constructor saves the global it replaces, and its destructor destroys the replacement
 * before putting the saved pointer back. The timer reads a static counter through the platform's
 * clock override.
 */
#include "tests/support/animationfixtures.h"

#include <atomic>

#include "platform/os/clock.h"
#include "vorn/directx/vorndx.h"
#include "vorn/timer.h"

namespace {

std::atomic<uint32_t> s_nClockMs{0};
uint32_t GameClock() { return s_nClockMs; }

}  // namespace

CScopedAnimatorEvents::CScopedAnimatorEvents() : m_pSaved(g_pcAnimatorEvents) {
    g_pcAnimatorEvents = nullptr;
    CAnimatorEvents::Create();
}

CScopedAnimatorEvents::~CScopedAnimatorEvents() {
    CAnimatorEvents::Destroy();
    g_pcAnimatorEvents = m_pSaved;
}

std::vector<uint32_t> CScopedAnimatorEvents::Drain() {
    std::vector<uint32_t> values;
    while (!g_pcAnimatorEvents->IsEmpty()) values.push_back(g_pcAnimatorEvents->Pop());
    return values;
}

CScopedGameClock::CScopedGameClock() : m_pSavedTimer(g_pcFrameTimer), m_bSavedRefDevice(g_bRefDevice) {
    g_pcFrameTimer = nullptr;
    g_bRefDevice = 1;
    s_nClockMs = 50000;
    // Set before the timer is created, so that any reading taken during its setup is 50000, not
    // real time.
    PlatformSetClockOverride(GameClock);
    CFrameTimer::InitInstance();
    TimerInit();
}

CScopedGameClock::~CScopedGameClock() {
    PlatformSetClockOverride(nullptr);
    delete g_pcFrameTimer;
    g_pcFrameTimer = m_pSavedTimer;
    g_bRefDevice = m_bSavedRefDevice;
}

void CScopedGameClock::Advance(uint32_t milliseconds) {
    // The counter moves first, since Update has to see the new time.
    s_nClockMs += milliseconds;
    g_pcFrameTimer->Update();
}
