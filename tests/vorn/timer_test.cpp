#include "vorn/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <limits>
#include <numeric>

#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "vorn/cframetimer.h"
#include "vorn/directx/vorndx.h"

namespace {

std::atomic<uint32_t> s_nFakeMs{0};
uint32_t FakeClock() { return s_nFakeMs; }

// The clock runs on a millisecond counter that the test moves; a fresh frame timer and a
// running clock started at `start` for each case.
class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        m_pSavedTimer = g_pcFrameTimer;
        g_pcFrameTimer = nullptr;
        g_bRefDevice = 0;
        g_nTimerFrozen = 0;
        PlatformSetClockOverride(FakeClock);
        Start(100000);
    }
    void TearDown() override {
        PlatformSetClockOverride(nullptr);
        g_nTimerFrozen = 0;
        g_bRefDevice = 0;
        delete g_pcFrameTimer;
        g_pcFrameTimer = m_pSavedTimer;
    }
    void Start(uint32_t ms) {
        s_nFakeMs = ms;
        CFrameTimer::InitInstance();
        TimerInit();
    }
    static void Advance(uint32_t ms) { s_nFakeMs += ms; }
    // One frame: the clock moves on, then the frame timer takes its reading.
    static void Frame(uint32_t ms) {
        Advance(ms);
        g_pcFrameTimer->Update();
    }
    CFrameTimer* m_pSavedTimer = nullptr;
};

TEST_F(ClockTest, SecondsSinceStartInMilliseconds) {
    EXPECT_EQ(TimerSeconds(), 0.0f);
    Advance(1500);
    EXPECT_EQ(TimerSeconds(), 1.5f);
    Advance(1);
    EXPECT_EQ(TimerSeconds(), static_cast<float>(1501 * 0.001));
}

TEST_F(ClockTest, CounterWrapDoesNotMakeTimeJump) {
    Start(0xFFFFFF00u);
    Advance(0x100);  // the counter reads 0
    EXPECT_EQ(s_nFakeMs.load(), 0u);
    EXPECT_EQ(TimerSeconds(), 0.256f);
    Advance(744);
    EXPECT_EQ(TimerSeconds(), 1.0f);

    // Frozen across the wrap, frozen at a reading of 0, thawed after it.
    Start(0xFFFFFFFFu - 999);
    Advance(1000);  // counter 0
    TimerFreeze();
    EXPECT_NE(g_nTimerFrozen.load(), 0u);
    Advance(5000);
    EXPECT_EQ(TimerSeconds(), 1.0f);
    TimerThaw();
    EXPECT_EQ(TimerSeconds(), 1.0f);
    Advance(250);
    EXPECT_EQ(TimerSeconds(), 1.25f);
}

TEST_F(ClockTest, FrozenClockStandsStillAndContinuesAfterThaw) {
    Advance(2000);
    TimerFreeze();
    Advance(300);
    TimerFreeze();  // freezing again keeps the first freeze time
    Advance(4700);
    EXPECT_EQ(TimerSeconds(), 2.0f);
    EXPECT_EQ(TimerSeconds(), 2.0f);
    TimerThaw();
    EXPECT_EQ(g_nTimerFrozen.load(), 0u);
    EXPECT_EQ(TimerSeconds(), 2.0f);
    TimerThaw();  // a running clock is left alone
    Advance(500);
    EXPECT_EQ(TimerSeconds(), 2.5f);
}

TEST_F(ClockTest, StartWhileFrozenReadsZeroUntilTheThaw) {
    Advance(3000);
    TimerFreeze();
    Advance(60000);  // the start-up goes on while the application is in the background
    TimerInit();
    EXPECT_NE(g_nTimerFrozen.load(), 0u);
    EXPECT_EQ(TimerSeconds(), 0.0f);
    Advance(2000);
    EXPECT_EQ(TimerSeconds(), 0.0f);
    EXPECT_EQ(g_pcFrameTimer->GetTime(), 0.0f);
    TimerThaw();
    EXPECT_EQ(TimerSeconds(), 0.0f);
    Advance(750);
    EXPECT_EQ(TimerSeconds(), 0.75f);

    // Started frozen at a counter reading of 0: still frozen, still 0.
    TimerFreeze();
    s_nFakeMs = 0;
    TimerInit();
    EXPECT_NE(g_nTimerFrozen.load(), 0u);
    Advance(100);
    EXPECT_EQ(TimerSeconds(), 0.0f);
    TimerThaw();
    Advance(40);
    EXPECT_EQ(TimerSeconds(), 0.04f);
}

TEST_F(ClockTest, SleepWithoutAPositiveTimeOnlyYields) {
    // Negative, NaN and sub-millisecond times return at once; a time that reached the
    // unsigned sleep as a negative count would hold this test for weeks (the suite's
    // timeout then fails it).
    const float times[] = {-0.001f, -1.0f, -1e30f, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0009f, 0.001f};
    for (float seconds : times) SleepSeconds(seconds);
}

TEST_F(ClockTest, FrameCounter) {
    g_nFrameCount = 41;
    ++g_nFrameCount;
    EXPECT_EQ(FrameCounterGet(), 42u);
    FrameCounterReset();
    EXPECT_EQ(FrameCounterGet(), 0u);
}

TEST_F(ClockTest, InitInstanceKeepsTheTimerAndResetsIt) {
    CFrameTimer* timer = g_pcFrameTimer;
    ASSERT_NE(timer, nullptr);
    Frame(16);
    Frame(16);
    EXPECT_GT(timer->GetTime(), 0.0f);
    CFrameTimer::InitInstance();
    EXPECT_EQ(g_pcFrameTimer, timer);
    EXPECT_EQ(timer->GetTime(), 0.0f);
    EXPECT_EQ(timer->GetDelta(), 0.0f);
}

TEST_F(ClockTest, OneFrameAfterResetMovesASixteenthOfTheStep) {
    Advance(5000);
    g_pcFrameTimer->Reset();
    Frame(16);
    // One new sample of 16 in the mean: 16 ms / 16.
    EXPECT_NEAR(g_pcFrameTimer->GetTime(), 0.001f, 1e-6f);
    EXPECT_NEAR(g_pcFrameTimer->GetDelta(), 0.001f, 1e-6f);
    Frame(16);
    EXPECT_NEAR(g_pcFrameTimer->GetTime(), 0.003f, 1e-6f);
    EXPECT_NEAR(g_pcFrameTimer->GetDelta(), 0.002f, 1e-6f);
}

TEST_F(ClockTest, ReferenceDeviceUsesRawReadings) {
    g_bRefDevice = 1;
    Frame(16);
    EXPECT_NEAR(g_pcFrameTimer->GetTime(), 0.016f, 1e-6f);
    EXPECT_NEAR(g_pcFrameTimer->GetDelta(), 0.016f, 1e-6f);
}

// The running sum against the mean of the last 16 readings, over uneven frames.
TEST_F(ClockTest, SmoothedTimeIsTheMeanOfTheLastSixteenReadings) {
    PlatformSRand(7);
    std::deque<double> window(16, 0.0);
    double previous = 0.0;
    for (int frame = 0; frame < 500; ++frame) {
        const uint32_t step = frame % 50 == 49 ? 400 : 1 + PlatformRand() % 40;
        Frame(step);
        window.pop_front();
        window.push_back(TimerSeconds());
        const double mean = std::accumulate(window.begin(), window.end(), 0.0) / 16.0;
        ASSERT_NEAR(g_pcFrameTimer->GetTime(), mean, 1e-4) << "frame " << frame;
        ASSERT_NEAR(g_pcFrameTimer->GetDelta(), mean - previous, 1e-4) << "frame " << frame;
        previous = mean;
    }
}

// The frame timer's float arithmetic step by step, as a plain model: running sum with the
// oldest sample taken out before the new one goes in, mean by 16, pause base and time in
// single precision. Hours into the game the rounding of each step shows, so any other
// order of the operations (or summing the ring afresh) gives different bits.
TEST_F(ClockTest, UpdateRoundsExactlyAsTheStepsAreWritten) {
    struct SModel {
        float afSamples[16];
        uint32_t nIndex = 0;
        float fSum = 0, fTime = 0, fDelta = 0, fPauseBase = 0;
        bool bPaused = false;
        void Reset(float now) {
            for (float& sample : afSamples) sample = now;
            fSum = now * 16.0f;
            nIndex = 0;
            fPauseBase = now;
            fTime = fDelta = 0.0f;
        }
        void Update(float raw, bool refDevice) {
            fSum -= afSamples[nIndex];
            afSamples[nIndex] = raw;
            nIndex = (nIndex + 1) % 16;
            fSum += raw;
            const float now = refDevice ? raw : fSum / 16.0f;
            if (bPaused) {
                fDelta = 0.0f;
                fPauseBase = now - fTime;
            } else {
                const float previous = fTime;
                fTime = now - fPauseBase;
                fDelta = fTime - previous;
            }
        }
    } model;
    const uint32_t start = s_nFakeMs;
    auto raw = [start] { return static_cast<float>((s_nFakeMs - start) * 0.001); };

    Advance(3u * 3600u * 1000u + 123u);
    g_pcFrameTimer->Reset();
    model.Reset(raw());
    PlatformSRand(11);
    for (int frame = 0; frame < 2000; ++frame) {
        if (frame % 300 == 100) {
            g_pcFrameTimer->Pause();
            model.bPaused = true;
        } else if (frame % 300 == 180) {
            g_pcFrameTimer->Resume();
            model.bPaused = false;
        }
        g_bRefDevice = frame >= 1500 && frame < 1600;
        Advance(1 + PlatformRand() % 45);
        g_pcFrameTimer->Update();
        model.Update(raw(), g_bRefDevice != 0);
        ASSERT_EQ(g_pcFrameTimer->GetTime(), model.fTime) << "frame " << frame;
        ASSERT_EQ(g_pcFrameTimer->GetDelta(), model.fDelta) << "frame " << frame;
    }
}

TEST_F(ClockTest, PauseHoldsGameTimeAndResumesWithoutAJump) {
    for (int i = 0; i < 40; ++i) Frame(16);
    g_pcFrameTimer->Pause();
    EXPECT_TRUE(g_pcFrameTimer->IsPaused());
    Frame(16);
    const float held = g_pcFrameTimer->GetTime();
    // Five seconds of frames while paused.
    for (int i = 0; i < 5000 / 16; ++i) {
        Frame(16);
        ASSERT_EQ(g_pcFrameTimer->GetTime(), held);
        ASSERT_EQ(g_pcFrameTimer->GetDelta(), 0.0f);
    }
    g_pcFrameTimer->Resume();
    EXPECT_FALSE(g_pcFrameTimer->IsPaused());
    Frame(16);
    EXPECT_NEAR(g_pcFrameTimer->GetDelta(), 0.016f, 1e-4f);
    EXPECT_NEAR(g_pcFrameTimer->GetTime(), held + 0.016f, 1e-4f);
}

TEST_F(ClockTest, FrozenClockGivesZeroSteps) {
    for (int i = 0; i < 20; ++i) Frame(16);
    const float time = g_pcFrameTimer->GetTime();
    TimerFreeze();
    for (int i = 0; i < 20; ++i) Frame(16);
    // The ring fills with the frozen reading and the mean catches up with it.
    const float caughtUp = g_pcFrameTimer->GetTime();
    EXPECT_GT(caughtUp, time);
    Frame(1000);
    EXPECT_EQ(g_pcFrameTimer->GetDelta(), 0.0f);
    TimerThaw();
    Frame(16);
    EXPECT_NEAR(g_pcFrameTimer->GetTime(), caughtUp + 0.001f, 1e-4f);
}

#if VORN_ASSERTS
TEST(ClockDeathTest, InitWithoutFrameTimerIsReported) {
    CFrameTimer* saved = g_pcFrameTimer;
    g_pcFrameTimer = nullptr;
    EXPECT_DEATH(TimerInit(), "> Failed g_pcFrameTimer *\n");
    g_pcFrameTimer = saved;
}
#else
TEST(ClockReleaseTest, InitWithoutFrameTimerStartsTheClockOnly) {
    CFrameTimer* saved = g_pcFrameTimer;
    g_pcFrameTimer = nullptr;
    s_nFakeMs = 777;
    PlatformSetClockOverride(FakeClock);
    TimerInit();
    EXPECT_EQ(TimerSeconds(), 0.0f);
    EXPECT_EQ(g_pcFrameTimer, nullptr);
    PlatformSetClockOverride(nullptr);
    g_pcFrameTimer = saved;
}
#endif

}  // namespace
