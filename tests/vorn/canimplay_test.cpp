#include "vorn/canimplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/animationfixtures.h"
#include "vorn/canimator_keyframed.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An animator of a given length that records what the play hands it.
class CRecordingAnimator : public CAnimator {
public:
    struct STime {
        CAttachedInfo* pGlobal;
        float fSeconds, fDelta;
        uint8_t bLoop, bBackward;
        float fWeight;  // s_fWeight while the time was set
        bool bPrevious;
        float fPrevious;  // the previous time handed over, when it was
    };
    struct SAnimate {
        SNodeTransform* pOut;
        CAttachedInfo* pInfo;
        float fWeight;
    };

    explicit CRecordingAnimator(float length) : CAnimator(1), m_fLength(length) {}
    CAttachedInfo* Attach(SObjectNode*) override { return nullptr; }
    void Animate(SNodeTransform* out, CAttachedInfo* info) override {
        m_aAnimates.push_back({out, info, SNodeTransform::s_fWeight});
    }
    void SetTime(CAttachedInfo* global, float seconds, float delta, uint8_t loop, uint8_t backward,
                 const float* previous) override {
        m_aTimes.push_back(
            {global, seconds, delta, loop, backward, SNodeTransform::s_fWeight, previous != nullptr, previous ? *previous : 0});
    }
    float GetLength() override { return m_fLength; }

    float m_fLength;
    std::vector<STime> m_aTimes;
    std::vector<SAnimate> m_aAnimates;
};

class AnimPlayTest : public CAnimationTest {
protected:
    void TearDown() override {
        SNodeTransform::s_fWeight = 1.0f;
        CAnimationTest::TearDown();
    }
    void Wait(float seconds) { m_cClock.Advance(static_cast<uint32_t>(std::lround(seconds * 1000))); }
    static float Now() { return g_pcFrameTimer->GetTime(); }
    static float TimeOf(CAnimPlay& play) {
        play.UpdateTime();
        return play.m_fTime;
    }

    CRecordingAnimator m_cTwoSeconds{2.0f};
};
using AnimPlayDeathTest = AnimPlayTest;

TEST_F(AnimPlayTest, ConstructionStartsNow) {
    Wait(3.5f);
    CAnimPlay play(&m_cTwoSeconds, 0.25f, -2.0f, 1, 0);
    EXPECT_EQ(play.m_nDirection, 0u);
    EXPECT_EQ(play.m_bLoop, 1);
    EXPECT_EQ(play.m_fStart, 3.5f);
    EXPECT_EQ(play.m_fSpeed, 1.0f);
    EXPECT_EQ(play.m_fPrevTime, -1.0f);
    EXPECT_EQ(play.m_fTime, 0.0f);
    EXPECT_EQ(play.GetWeight(), 0.25f);
    EXPECT_EQ(play.GetFade(), -2.0f);
    EXPECT_EQ(play.IsPaused(), 0);
    EXPECT_EQ(play.m_pGlobal, nullptr);
    EXPECT_EQ(play.m_pChannels->Count(), 0u);
    EXPECT_EQ(play.m_pAnimator, &m_cTwoSeconds);
}

TEST_F(AnimPlayTest, TimeFollowsTheClockByDirectionLoopAndSpeed) {
    const struct {
        uint32_t direction;
        uint8_t loop;
        float speed, wait, time;
    } cases[] = {
        {0, 0, 1, 1.25f, 1.25f}, {0, 0, 1, 2.0f, 2.0f}, {0, 0, 1, 2.5f, 2.0f},   // forward, held at the end
        {1, 0, 1, 0.0f, 2.0f},   {1, 0, 1, 0.5f, 1.5f}, {1, 0, 1, 3.0f, 0.0f},   // backward, held at 0
        {0, 1, 1, 2.5f, 0.5f},   {1, 1, 1, 2.5f, 1.5f}, {0, 1, 1, 4.25f, 0.25f},  // looping
        {1, 1, 1, 2.0f, 0.0f},   {1, 1, 1, 4.0f, 2.0f},  // backward, length - e of -2 is the length
        {0, 0, 2, 0.75f, 1.5f},  {1, 1, 2, 0.75f, 0.5f},                          // speed 2
        {2, 0, 1, 1.0f, 0.0f},   {7, 1, 1, 1.0f, 0.0f},                           // the clock stands still
    };
    for (const auto& c : cases) {
        CAnimPlay play(&m_cTwoSeconds, 1, 0, c.loop, c.direction);
        if (c.speed != 1) play.SetSpeed(c.speed);
        Wait(c.wait);
        EXPECT_EQ(TimeOf(play), c.time) << "direction " << c.direction << " loop " << int(c.loop) << " speed "
                                        << c.speed << " after " << c.wait;
    }
}

TEST_F(AnimPlayTest, DurationIsTheLengthAtTheSpeed) {
    CAnimPlay play(&m_cTwoSeconds, 1, 0, 0, 0);
    EXPECT_EQ(play.GetDuration(), 2.0f);
    play.SetSpeed(2);
    EXPECT_EQ(play.GetDuration(), 1.0f);
    play.SetDuration(4);
    EXPECT_EQ(play.GetSpeed(), 0.5f);
    EXPECT_EQ(play.GetDuration(), 4.0f);
}

TEST_F(AnimPlayTest, SettersMoveTheStartSoTheTimeGoesOn) {
    CAnimPlay play(&m_cTwoSeconds, 1, 0, 0, 0);
    Wait(0.5f);
    play.SetSpeed(2);  // 0.5 s at speed 1, then twice as fast
    Wait(0.25f);
    EXPECT_EQ(TimeOf(play), 1.0f);
    play.SetDirection(1);
    Wait(0.25f);
    EXPECT_EQ(TimeOf(play), 0.5f);

    // Paused, the time stands; unpaused it goes on from there. The real time since the
    // start grows all the while.
    const float elapsed = play.GetElapsed();
    play.SetPaused(1);
    Wait(5);
    EXPECT_EQ(TimeOf(play), 0.5f);
    EXPECT_EQ(play.GetElapsed(), elapsed + 5);
    play.SetPaused(1);  // no change
    play.SetPaused(0);
    Wait(0.125f);
    EXPECT_EQ(TimeOf(play), 0.25f);

    // The loop flag keeps the phase.
    play.SetDirection(0);
    EXPECT_EQ(play.GetPhase(), 0.125f);
    play.SetLoop(1);
    EXPECT_EQ(play.GetPhase(), 0.125f);
    EXPECT_EQ(play.IsLoop(), 1);
    play.SetPhase(0.5f);
    EXPECT_EQ(TimeOf(play), 1.0f);
    play.SetLoop(0);
    EXPECT_EQ(play.GetPhase(), 0.5f);
    Wait(0.25f);  // at speed 2
    EXPECT_EQ(play.GetPhase(), 0.75f);
}

TEST_F(AnimPlayTest, ElapsedAndRemainingPlaceTheClockWithinTheAnimation) {
    const struct {
        uint32_t direction;
        float elapsed;      // SetElapsed, or NaN for SetRemaining
        float remaining;
        float time, getElapsed, getRemaining;
    } cases[] = {
        {0, 0.5f, kNaN, 0.5f, 0.5f, 1.5f},
        {1, 0.5f, kNaN, 1.5f, 0.5f, 1.5f},
        {1, 5.0f, kNaN, 0.0f, 2.0f, 0.0f},   // clamped to the duration
        {1, -1.0f, kNaN, 2.0f, 0.0f, 2.0f},  // and to 0
        {0, kNaN, 0.5f, 1.5f, 1.5f, 0.5f},
        {0, kNaN, 3.0f, 0.0f, 0.0f, 2.0f},
        {0, kNaN, -3.0f, 2.0f, 2.0f, 0.0f},
        {1, kNaN, 0.5f, 1.5f, 0.5f, 1.5f},   // backward, the start is put x before now
    };
    for (const auto& c : cases) {
        CAnimPlay play(&m_cTwoSeconds, 1, 0, 0, c.direction);
        Wait(10);
        if (!std::isnan(c.elapsed))
            play.SetElapsed(c.elapsed);
        else
            play.SetRemaining(c.remaining);
        const std::string what = "direction " + std::to_string(c.direction) + " elapsed " + std::to_string(c.elapsed) +
                                 " remaining " + std::to_string(c.remaining);
        EXPECT_EQ(play.m_fTime, c.time) << what;
        EXPECT_EQ(play.GetElapsed(), c.getElapsed) << what;
        EXPECT_EQ(play.GetRemaining(), c.getRemaining) << what;
    }
}

TEST_F(AnimPlayTest, ValuesThatAreNotFiniteChangeNothing) {
    CAnimPlay play(&m_cTwoSeconds, kNaN, kInf, 1, 0);
    EXPECT_EQ(play.GetWeight(), 0.0f);
    EXPECT_EQ(play.GetFade(), 0.0f);
    Wait(0.5f);
    play.UpdateTime();
    const float start = play.m_fStart;
    for (const float bad : {kNaN, kInf, -kInf}) {
        play.SetPhase(bad);
        play.SetElapsed(bad);
        play.SetRemaining(bad);
        EXPECT_EQ(play.m_fStart, start);
        EXPECT_EQ(play.m_fTime, 0.5f);
        play.SetWeight(0.5f);
        play.SetWeight(bad);
        EXPECT_EQ(play.GetWeight(), 0.0f);
        play.SetFade(0.5f);
        play.SetFade(bad);
        EXPECT_EQ(play.GetFade(), 0.0f);
    }
    play.SetWeight(-0.5f);
    EXPECT_EQ(play.GetWeight(), -0.5f);
}

TEST_F(AnimPlayTest, AnAnimationOfLengthZeroStaysAtItsFirstFrame) {
    CRecordingAnimator none(0.0f);
    for (const uint8_t loop : {0, 1}) {
        for (const uint32_t direction : {0u, 1u}) {
            CAnimPlay play(&none, 1, 0, loop, direction);
            Wait(1);
            EXPECT_EQ(TimeOf(play), 0.0f);
            EXPECT_EQ(play.GetPhase(), 0.0f);
            EXPECT_EQ(play.GetDuration(), 0.0f);
            play.SetPhase(0.5f);
            EXPECT_EQ(play.m_fTime, 0.0f);
            play.SetLoop(!loop);
            play.SetSpeed(3);
            play.SetElapsed(1);
            play.SetRemaining(1);
            play.Apply();
            EXPECT_EQ(play.m_fTime, 0.0f);
            EXPECT_TRUE(std::isfinite(play.m_fStart));
        }
    }
}

TEST_F(AnimPlayDeathTest, RatesOfAlmostNothingAreReported) {
    CAnimPlay play(&m_cTwoSeconds, 1, 0, 0, 0);
    for (const float bad : {0.0f, 0.0001f, -1.0f, kNaN, kInf})
        EXPECT_DEATH(play.SetSpeed(bad), "> Value should be >0 *\n") << bad;
    for (const float bad : {0.0f, 0.0001f, -1.0f, kNaN})
        EXPECT_DEATH(play.SetDuration(bad), "> Value should be >0 *\n") << bad;
    CRecordingAnimator none(0.0f);
    CAnimPlay still(&none, 1, 0, 0, 0);
    EXPECT_DEATH(still.SetDuration(1), "> Value should be >0 *\n");
    play.SetSpeed(0.00011f);
    EXPECT_EQ(play.GetSpeed(), 0.00011f);
}

TEST_F(AnimPlayDeathTest, PlaysNeedTheFrameTimerAndAnAnimator) {
    EXPECT_DEATH(CAnimPlay(nullptr, 1, 0, 0, 0), "> Failed animator!=NULL *\n");
    CAnimPlay play(&m_cTwoSeconds, 1, 0, 0, 0);
    CFrameTimer* timer = g_pcFrameTimer;
    g_pcFrameTimer = nullptr;
    EXPECT_DEATH(CAnimPlay(&m_cTwoSeconds, 1, 0, 0, 0), "> Failed g_pcFrameTimer!=NULL *\n");
    EXPECT_DEATH(play.Apply(), "> Failed g_pcFrameTimer!=NULL *\n");
    g_pcFrameTimer = timer;
}

TEST_F(AnimPlayTest, ApplyHandsTheAnimatorItsTimeAndStep) {
    SObjectNode a, b;
    CAttachedInfo* infoA = new CAttachedInfo;
    CAttachedInfo* infoB = new CAttachedInfo;
    CAttachedInfo* global = new CAttachedInfo;
    CAnimPlay play(&m_cTwoSeconds, 0.75f, 0, 1, 0);
    play.m_pChannels->AddTail({&a, infoA});
    play.m_pChannels->AddTail({&b, infoB});
    play.m_pGlobal = global;

    play.Apply();  // the first: no previous time, even at time 0
    Wait(0.5f);
    play.Apply();
    play.SetDirection(2);
    Wait(0.5f);
    play.Apply();  // standing still at 0.5
    play.SetDirection(0);
    Wait(1.625f);
    play.Apply();  // forward across the loop's end: 0.5 to 0.125
    play.SetDirection(1);
    Wait(0.25f);
    play.Apply();  // backward across it: 0.125 to 1.875
    play.SetPhase(0.5f);
    play.Apply();  // after a jump: no previous time
    play.SetLoop(0);
    play.SetSpeed(2);
    play.SetPaused(1);
    play.SetPaused(0);
    Wait(0.25f);
    play.Apply();  // none of those is a jump: backward 1 to 0.5
    // The direction changing after the time went on: the step is the way it went.
    play.SetLoop(1);
    play.SetDirection(0);
    Wait(0.25f);
    play.SetDirection(1);
    play.Apply();  // forward 0.5 to 1
    Wait(0.5f);
    play.Apply();  // backward 1 to 0
    Wait(0.125f);
    play.SetDirection(0);
    play.Apply();  // backward across the loop's end, 0 to 1.75

    const struct {
        float seconds, delta;
        uint8_t loop, backward;
    } expected[] = {
        {0.0f, -1.0f, 1, 0}, {0.5f, 0.5f, 1, 0}, {0.5f, 0.0f, 1, 0}, {0.125f, 1.625f, 1, 0},
        {1.875f, 0.25f, 1, 1}, {1.0f, -1.0f, 1, 0}, {0.5f, 0.5f, 0, 1}, {1.0f, 0.5f, 1, 0},
        {0.0f, 1.0f, 1, 1}, {1.75f, 0.25f, 1, 1},
    };
    const auto& times = m_cTwoSeconds.m_aTimes;
    ASSERT_EQ(times.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i].pGlobal, global) << i;
        EXPECT_EQ(times[i].fSeconds, expected[i].seconds) << i;
        EXPECT_EQ(times[i].fDelta, expected[i].delta) << i;
        EXPECT_EQ(times[i].bLoop, expected[i].loop) << i;
        EXPECT_EQ(times[i].bBackward, expected[i].backward) << i;
        // Each step is handed the time it was reckoned from; without a previous time none.
        EXPECT_EQ(times[i].bPrevious, expected[i].delta >= 0) << i;
        if (times[i].bPrevious && i > 0) {
            EXPECT_EQ(times[i].fPrevious, times[i - 1].fSeconds) << i;
        }
    }
    EXPECT_EQ(play.m_fPrevTime, 1.75f);
    // Each Apply animates every channel in order with the play's weight.
    const auto& animates = m_cTwoSeconds.m_aAnimates;
    ASSERT_EQ(animates.size(), 2 * times.size());
    for (size_t i = 0; i < animates.size(); i += 2) {
        EXPECT_EQ(animates[i].pOut, &a.m_sTransform);
        EXPECT_EQ(animates[i].pInfo, infoA);
        EXPECT_EQ(animates[i + 1].pOut, &b.m_sTransform);
        EXPECT_EQ(animates[i + 1].pInfo, infoB);
        EXPECT_EQ(animates[i].fWeight, 0.75f);
    }
    EXPECT_EQ(SNodeTransform::s_fWeight, 0.75f);
}  // the play deletes the three attachments (the sanitizers watch)

// Every event reaches the ring once each time the play's time passes its frame: a
// play of a keyframed animator with an event at every frame, driven by generated steps
// (directions, loop, speeds, pauses, jumps, changes before and after the clock moved),
// against a model of the passages. The steps and speeds are powers of two, so that model
// and play compute the same times.
TEST_F(AnimPlayTest, EveryFramePassedFiresItsEventOnce) {
    const int kFrames = 16, kFps = 8;
    const double kLength = 2.0;
    SBanAnimation a;
    a.nFrames = kFrames;
    a.nFps = kFps;
    for (uint32_t f = 0; f <= static_cast<uint32_t>(kFrames); ++f) a.aEvents.push_back({f, f});
    WriteAnimation(a);
    CAnimator_Keyframed anim("anim.ban");

    std::mt19937 random(99);
    for (int run = 0; run < 500; ++run) {
        // x is the time as the clock runs it from where a setter last placed it, before
        // a looping play takes it onto the loop.
        struct {
            double t = 0, x = 0, speed = 1;
            uint32_t direction = 0;
            bool loop = false, paused = false, jumped = false;
            std::vector<uint32_t> passed;
        } m;
        m.direction = random() % 2;
        m.loop = random() % 2;
        m.t = m.direction == 1 && !m.loop ? kLength : 0;
        CAnimPlay play(&anim, 1, 0, m.loop, m.direction);
        auto frameOf = [&](int f) { return static_cast<uint32_t>(m.loop ? ((f % kFrames) + kFrames) % kFrames : f); };
        // The clock read back onto the loop: a negative whole number of loops stands at the
        // length itself, as FModPositive gives it.
        auto take = [&] {
            if (m.paused || m.direction > 1 || !m.loop) return;
            const double r = std::fmod(m.x, kLength);
            m.t = m.x < 0 ? r + kLength : r;
        };
        // A setter moves the start so that the clock goes on from the present time.
        auto place = [&] { m.x = m.t; };
        // The clock moves on: the frames the time passes in the play's present state.
        auto advance = [&](uint32_t ms) {
            m_cClock.Advance(ms);
            if (m.paused || m.direction > 1) return;
            const double s = ms / 1000.0 * m.speed, before = m.t;
            double after;
            if (m.direction == 0) {
                after = m.loop ? before + s : std::min(before + s, kLength);
                for (int f = static_cast<int>(std::floor(before * kFps)) + 1; f <= std::floor(after * kFps); ++f)
                    m.passed.push_back(frameOf(f));
            } else {
                after = m.loop ? before - s : std::max(before - s, 0.0);
                for (int f = static_cast<int>(std::floor(after * kFps)); f < std::floor(before * kFps); ++f)
                    m.passed.push_back(frameOf(f));
            }
            m.x = m.loop ? m.x + (after - before) : after;
            if (m.loop) take();
            else m.t = after;
        };
        // A change of the play; the first three also come after the clock moved (a step
        // in which the loop flag changes after the time moved has no one passage).
        auto change = [&](unsigned what) {
            switch (what) {
                case 0: {
                    const double speeds[] = {0.5, 1, 2, 4};
                    m.speed = speeds[random() % 4];
                    take();
                    place();
                    play.SetSpeed(static_cast<float>(m.speed));
                    break;
                }
                case 1:
                    take();
                    m.direction = random() % 3;
                    place();
                    play.SetDirection(m.direction);
                    break;
                case 2:
                    // A restart as the render object does it: from the start of its direction
                    // (a clock that stands still keeps its time).
                    m.paused = false;
                    m.jumped = true;
                    if (m.direction < 2) {
                        m.x = m.direction == 1 ? kLength : 0;
                        m.t = m.direction == 1 && !m.loop ? kLength : 0;
                    }
                    play.m_bPaused = 0;
                    play.m_fStart = Now();
                    play.m_bTimeJumped = 1;
                    break;
                case 3:
                    take();
                    m.loop = !m.loop;
                    place();
                    play.SetLoop(m.loop);
                    break;
                case 4:
                    m.paused = !m.paused;
                    if (!m.paused) place();
                    play.SetPaused(m.paused);
                    break;
                case 5: {
                    const double phase = static_cast<double>(random() % 4) / 4;
                    m.jumped = true;
                    m.t = phase * kLength;
                    place();
                    play.SetPhase(static_cast<float>(phase));
                    break;
                }
                default: break;
            }
        };
        // A render object applies a new play in the update that adds it: the first frame fires.
        play.Apply();
        ASSERT_EQ(CScopedAnimatorEvents::Drain(), std::vector<uint32_t>{frameOf(static_cast<int>(m.t * kFps))});
        m.jumped = false;
        for (int step = 0; step < 80; ++step) {
            const unsigned what = random() % 12;
            const bool late = what < 3 && random() % 2;
            if (!late) change(what);
            advance(125 * static_cast<uint32_t>(random() % 4));
            if (late) change(what);
            if (m.paused) continue;  // render objects do not apply paused plays
            take();  // the update reads the clock

            std::vector<uint32_t> expected = m.jumped ? std::vector<uint32_t>{frameOf(static_cast<int>(std::floor(m.t * kFps)))}
                                                      : m.passed;
            std::sort(expected.begin(), expected.end());
            m.passed.clear();
            m.jumped = false;

            play.Apply();
            const std::string what_ = "run " + std::to_string(run) + " step " + std::to_string(step);
            ASSERT_EQ(play.m_fTime, static_cast<float>(m.t)) << what_;
            std::vector<uint32_t> fired = CScopedAnimatorEvents::Drain();
            std::sort(fired.begin(), fired.end());
            ASSERT_EQ(fired, expected) << what_ << " at " << m.t << " direction " << m.direction << " loop " << m.loop;
        }
    }
}

// The same passages on steps of any length in milliseconds and speeds that are not powers
// of two, where the play's times and steps round: a frame fired at the end of one step is
// not fired again by the next, and none is skipped. Each step's frames continue, in the
// direction the time went, from the frame that fired last.
TEST_F(AnimPlayTest, FramesOnTheEdgeOfTwoRoundedStepsFireOnce) {
    const struct {
        uint16_t frames, fps;
    } animations[] = {{8, 15}, {16, 30}, {13, 24}, {31, 60}};
    const float speeds[] = {0.37f, 0.8f, 1.0f, 1.3f, 2.9f};
    std::mt19937 random(2024);
    int runs = 0;
    for (const auto& an : animations) {
        SBanAnimation a;
        a.nFrames = an.frames;
        a.nFps = an.fps;
        for (uint32_t f = 0; f <= an.frames; ++f) a.aEvents.push_back({f, f});
        WriteAnimation(a);
        CAnimator_Keyframed anim("anim.ban");
        for (const uint8_t loop : {1, 0}) {
            for (int run = 0; run < 8; ++run, ++runs) {
                CAnimPlay play(&anim, 1, 0, loop, random() % 2);
                play.SetSpeed(speeds[random() % 5]);
                play.Apply();
                const std::vector<uint32_t> first = CScopedAnimatorEvents::Drain();
                ASSERT_EQ(first.size(), 1u);
                int64_t last = first[0];
                for (int step = 0; step < 4000; ++step) {
                    // Turning round or changing the speed before the clock moves on: the
                    // next frame fired is the next one in the new direction.
                    if (random() % 50 == 0) play.SetDirection(play.GetDirection() ^ 1);
                    if (random() % 50 == 0) play.SetSpeed(speeds[random() % 5]);
                    m_cClock.Advance(1 + random() % 120);
                    play.Apply();
                    const bool back = play.GetDirection() == 1;
                    // How far along the way the time went each frame fired lies from the last.
                    const int64_t n = an.frames;
                    auto along = [&](int64_t f) {
                        const int64_t d = back ? last - f : f - last;
                        return loop ? ((d % n) + n) % n : d;
                    };
                    std::vector<uint32_t> fired = CScopedAnimatorEvents::Drain();
                    std::sort(fired.begin(), fired.end(),
                              [&](uint32_t x, uint32_t y) { return along(x) < along(y); });
                    for (size_t i = 0; i < fired.size(); ++i)
                        ASSERT_EQ(along(fired[i]), static_cast<int64_t>(i) + 1)
                            << "frames " << n << " fps " << an.fps << " loop " << int(loop) << " run " << run
                            << " step " << step << ": fired " << fired[i] << " after " << last << " at "
                            << play.m_fTime;
                    if (!fired.empty()) last = fired.back();
                }
            }
        }
    }
    EXPECT_EQ(runs, 64);
}

// Setters that keep the time (speed, direction, unpausing) move the start, and the time
// read back from the new start can differ from the kept one by a rounding hair, also
// against the play's direction. Read right after, before the clock has moved, that is a
// hair's step, not a whole loop the other way round: it fires a frame only when the hair
// crosses the frame's edge.
TEST_F(AnimPlayTest, ATimeKeptBySettersIsNoLoop) {
    SBanAnimation a;
    a.nFrames = 16;
    a.nFps = 30;
    for (uint32_t f = 0; f <= 16; ++f) a.aEvents.push_back({f, f});
    WriteAnimation(a);
    CAnimator_Keyframed anim("anim.ban");
    const float speeds[] = {0.37f, 0.8f, 1.3f, 2.9f};
    std::mt19937 random(5);
    for (const uint32_t direction : {0u, 1u}) {
        CAnimPlay play(&anim, 1, 0, 1, direction);
        play.Apply();
        for (int step = 0; step < 2000; ++step) {
            m_cClock.Advance(1 + random() % 90);
            play.Apply();
            CScopedAnimatorEvents::Drain();
            const float time = play.m_fTime;
            play.SetSpeed(speeds[random() % 4]);
            play.SetDirection(direction);
            play.SetPaused(1);
            play.SetPaused(0);
            play.GetPhase();
            play.Apply();
            ASSERT_NEAR(play.m_fTime, time, 1e-4f) << "step " << step;
            const int64_t from = static_cast<int64_t>(std::floor(time * 30.0f));
            const int64_t to = static_cast<int64_t>(std::floor(play.m_fTime * 30.0f));
            std::vector<uint32_t> crossed;
            if (to > from) crossed = {static_cast<uint32_t>(to)};
            if (to < from) crossed = {static_cast<uint32_t>(from - 1)};
            ASSERT_EQ(CScopedAnimatorEvents::Drain(), crossed)
                << "direction " << direction << " step " << step << " at " << time << " then " << play.m_fTime;
        }
    }
}

// A wait of more than a whole loop between two updates passes every frame: each fires
// once, starting where the time stood, in the way the play runs.
TEST_F(AnimPlayTest, AWaitOfSeveralLoopsFiresEveryFrameOnce) {
    SBanAnimation a;
    a.nFrames = 8;
    a.nFps = 8;
    for (uint32_t f = 0; f < 8; ++f) a.aEvents.push_back({f, f});
    WriteAnimation(a);
    CAnimator_Keyframed anim("anim.ban");
    const struct {
        uint32_t direction;
        uint32_t wait;
        std::vector<uint32_t> frames;
    } cases[] = {
        {0, 2375, {3, 4, 5, 6, 7, 0, 1, 2}},  // 0.25 to 2.625: 2.375 loops
        {1, 2375, {0, 1, 2, 3, 4, 5, 6, 7}},  // 0.75 down to 0.375
        {0, 1000, {3, 4, 5, 6, 7, 0, 1, 2}},  // exactly one loop: back where it stood
        {0, 375, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        CAnimPlay play(&anim, 1, 0, 1, c.direction);
        m_cClock.Advance(250);
        play.Apply();
        CScopedAnimatorEvents::Drain();
        m_cClock.Advance(c.wait);
        play.Apply();
        EXPECT_EQ(CScopedAnimatorEvents::Drain(), c.frames) << "direction " << c.direction << " wait " << c.wait;
    }
}

}  // namespace
