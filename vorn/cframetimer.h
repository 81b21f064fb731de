// The frame timer: game time smoothed over the clock readings of the last 16 frames,
// with a per-frame step and a pause during which game time stands still.
#pragma once

#include <atomic>
#include <cstdint>

class CFrameTimer {
public:
    CFrameTimer();
    ~CFrameTimer();
    CFrameTimer(const CFrameTimer&) = delete;
    CFrameTimer& operator=(const CFrameTimer&) = delete;

    // Creates g_pcFrameTimer when it is null, then resets it.
    static void InitInstance();

    // Game time and step back to 0; every sample becomes the current clock time.
    void Reset();
    // Once per frame: takes a clock reading and advances the game time.
    void Update();

    void Pause() { m_bPaused = 1; }
    void Resume() { m_bPaused = 0; }
    bool IsPaused() const { return m_bPaused != 0; }

    float GetTime() const { return m_fTime; }
    float GetDelta() const { return m_fDelta; }

    static const uint32_t s_nSamples = 16;

private:
    // The loading-screen thread updates the timer through its frames while the main
    // thread reads game time and pauses it, so these three are atomics. The ring and
    // its sum belong to the updating thread.
    std::atomic<uint8_t> m_bPaused;
    std::atomic<float> m_fTime;
    std::atomic<float> m_fDelta;
    float m_fPauseBase;
    float m_afSamples[s_nSamples];
    uint32_t m_nIndex;
    float m_fSum;
};

extern CFrameTimer* g_pcFrameTimer;
