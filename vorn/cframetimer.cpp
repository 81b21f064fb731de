/*
 * Derives game time from clock readings: the mean of the ring, less a base that moves forward
 * during a pause.
 */
#include "vorn/cframetimer.h"

#include "vorn/directx/vorndx.h"
#include "vorn/timer.h"

CFrameTimer* g_pcFrameTimer = nullptr;

CFrameTimer::CFrameTimer() : m_bPaused(0), m_fTime(0.0f), m_fDelta(0.0f) { Reset(); }

CFrameTimer::~CFrameTimer() {}

void CFrameTimer::InitInstance() {
    if (!g_pcFrameTimer) {
        g_pcFrameTimer = new CFrameTimer;
    }
    g_pcFrameTimer->Reset();
}

void CFrameTimer::Reset() {
    const float now = TimerSeconds();
    for (float& sample : m_afSamples) sample = now;
    m_fSum = now * static_cast<float>(s_nSamples);
    m_nIndex = 0;
    m_fPauseBase = now;
    m_fTime = 0.0f;
    m_fDelta = 0.0f;
}

void CFrameTimer::Update() {
    const float raw = TimerSeconds();
    // The sum is kept running rather than summed over the ring each frame.
    m_fSum -= m_afSamples[m_nIndex];
    m_afSamples[m_nIndex] = raw;
    m_nIndex = (m_nIndex + 1) % s_nSamples;
    m_fSum += raw;

    // With the mean, a step is a sixteenth of the time since the reading just dropped, so a 160 ms
    // hitch spreads as 10 ms over 16 updates.
    const float now = g_bRefDevice ? raw : m_fSum / static_cast<float>(s_nSamples);
    if (m_bPaused) {
        m_fDelta = 0.0f;
        // Moving the base holds time still: now 12 and time 5 give base 7, so now 13 after
        // resuming gives 6.
        m_fPauseBase = now - m_fTime;
    } else {
        const float previous = m_fTime;
        const float time = now - m_fPauseBase;
        m_fTime = time;
        m_fDelta = time - previous;
    }
}
