// The loading screen: its frame step under and outside its lock, the progress and start
// time a frame shows, its textures, and its end, on the engine's headless device.
#include "vorn/cloadscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dxfixtures.h"
#include "tests/support/effectwriter.h"
#include "vorn/cframetimer.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/graphics.h"

namespace {

// Drives CLoadScreen in two ways: most tests call Step() on their own thread, one frame at a time
// against the fixture's controllable clock, while others call Start() and let a second thread draw
// until Stop or Destroy. A recording subclass keeps what each Draw saw, and the tests compare that
// with the screen's counters, the trace of device calls and the time slept. The recorded vectors
// have no guard of their own, so with a running screen they are read only after Stop. Tests that
// involve Destroy or a registered screen go through the global g_pcLoadScreen, which the fixture
// clears at the end.
typedef std::vector<std::string> Trace;

// What the screen's Draw saw, frame by frame; the screen counts its deletion.
class CRecordingLoadScreen : public CLoadScreen {
public:
    explicit CRecordingLoadScreen(int* deleted = nullptr) : m_pDeleted(deleted) {}
    // Stop has to come first: once this body ends, the recording vectors and this Draw are gone,
    // and a drawing thread still running would use them.
    ~CRecordingLoadScreen() override {
        Stop();
        if (m_pDeleted) ++*m_pDeleted;
    }
    void Draw() override {
        // Step has already capped the progress by now, so this records the value shown, not the
        // value given.
        m_afProgress.push_back(m_fProgress);
        m_afTime.push_back(g_pcFrameTimer->GetTime());
        // Another thread cannot take the frame lock while a frame is drawn.
        bool free = true;
        // The attempt needs a thread of its own, because a critical section lets its owner enter
        // again and the drawing thread would succeed even while holding it. The join comes before
        // free is read, so a plain bool is enough.
        std::thread other([&] {
            free = PlatformTryEnterCriticalSection(m_pCriticalSection);
            if (free) PlatformLeaveCriticalSection(m_pCriticalSection);
        });
        other.join();
        // Sticky: a single frame drawn without the lock leaves this true for good.
        m_bLockFree = m_bLockFree || free;
        // Replaced on each frame, so it ends up as the device calls made up to the latest Draw.
        m_cTrace = PlatformD3DTrace();
    }

    std::vector<float> m_afProgress;
    std::vector<float> m_afTime;
    bool m_bLockFree = false;
    Trace m_cTrace;
    int* m_pDeleted;
};

// A screen whose Draw deletes it, as a game must not.
class CSelfDestroyingLoadScreen : public CLoadScreen {
public:
    // Destroy works through g_pcLoadScreen, so the test has to register this screen there before
    // stepping it.
    void Draw() override { Destroy(); }
};

class LoadScreenTest : public CTextureTest {
protected:
    void SetUp() override {
        CTextureTest::SetUp();
        CFrameTimer::InitInstance();
        WriteBmp("load.bmp", BmpPattern(8, 8));
    }
    void TearDown() override {
        // Only forgets the pointer; a test that registers a screen also deletes it, directly or
        // through Destroy.
        g_pcLoadScreen = nullptr;
        CTextureTest::TearDown();
    }
    // Runs the operation while another thread holds the screen's frame lock.
    static void WhileHeldElsewhere(CLoadScreen& screen, const std::function<void()>& operation) {
        // held makes sure the lock is taken before the operation starts, and done keeps it taken
        // until the operation returns. Lock and Unlock both run in the holder, since a critical
        // section must be left by the thread that entered it.
        std::atomic<bool> held{false}, done{false};
        std::thread holder([&] {
            screen.Lock();
            held = true;
            while (!done) std::this_thread::yield();
            screen.Unlock();
        });
        while (!held) std::this_thread::yield();
        operation();
        done = true;
        holder.join();
    }
};

// The sleeps are of 0.02 and 1/60 seconds, the first just below 20 ms as a float.
TEST_F(LoadScreenTest, AFrameIsDrawnWholeUnderTheLockAndFollowedByASleepOf19ms) {
    CRecordingLoadScreen screen;
    EXPECT_EQ(std::string(screen.GetName()), "LoadScreen");
    EXPECT_EQ(screen.m_nFramesDrawn, 0u);
    const uint64_t slept = m_cTime.Slept();
    EXPECT_TRUE(screen.Step());
    ASSERT_EQ(screen.m_afProgress.size(), 1u);
    EXPECT_FALSE(screen.m_bLockFree);
    EXPECT_EQ(screen.m_nFramesDrawn, 1u);
    EXPECT_EQ(m_cTime.Slept() - slept, 19u);
    // Draw runs inside the frame: after its defaults, before its end.
    ASSERT_FALSE(screen.m_cTrace.empty());
    EXPECT_EQ(screen.m_cTrace.front(), "BeginScene()");
    const Trace all = PlatformD3DTrace();
    EXPECT_EQ(all.back(), "Present()");
    // The two calls after Draw are the end of the scene and Present.
    EXPECT_EQ(all.size(), screen.m_cTrace.size() + 2);
    // The lock is free again for the main thread.
    screen.Lock();
    EXPECT_TRUE(screen.IsLocked());
    screen.Unlock();
    EXPECT_FALSE(screen.IsLocked());
}

// Failing to get the lock is no reason to end the loop: each of the three steps still returns
// true, yields once and neither sleeps nor touches the device.
TEST_F(LoadScreenTest, AStepWhileAnotherThreadHoldsTheLockDrawsNothingAndOnlyYields) {
    CRecordingLoadScreen screen;
    const uint32_t sleeps = m_cTime.Sleeps();
    uint32_t yields = 0;
    WhileHeldElsewhere(screen, [&] {
        const uint32_t before = m_cTime.Yields();
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(screen.Step());
        yields = m_cTime.Yields() - before;
    });
    EXPECT_EQ(yields, 3u);
    EXPECT_TRUE(screen.m_afProgress.empty());
    EXPECT_EQ(screen.m_nFramesDrawn, 0u);
    EXPECT_EQ(PlatformD3DTrace(), Trace());
    EXPECT_EQ(m_cTime.Sleeps(), sleeps);
}

TEST_F(LoadScreenTest, ARefusedFrameSleeps16msAndLeavesTheLock) {
    CRecordingLoadScreen screen;
    grBeginRenderBlock();
    const uint64_t slept = m_cTime.Slept();
    EXPECT_TRUE(screen.Step());
    grEndRenderBlock();
    // 1/60 of a second is 16.67 ms, cut to whole milliseconds.
    EXPECT_EQ(m_cTime.Slept() - slept, 16u);
    EXPECT_TRUE(screen.m_afProgress.empty());
    EXPECT_EQ(screen.m_nFramesDrawn, 0u);
    // Tried from another thread because this one could re-enter the lock even if Step had left it
    // held.
    std::thread other([&] {
        EXPECT_TRUE(PlatformTryEnterCriticalSection(screen.m_pCriticalSection));
        PlatformLeaveCriticalSection(screen.m_pCriticalSection);
    });
    other.join();
}

// The cap is written back to m_fProgress, not just applied to the frame. There is no lower bound,
// so -0.25 passes unchanged, while 1.0000001f, the next float above 1, is already cut to 1.
TEST_F(LoadScreenTest, OnlyAProgressAbove1IsShownAs1) {
    struct SCase {
        float given, shown;
    } cases[] = {{1.5f, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {-0.25f, -0.25f}, {1.0000001f, 1.0f}};
    for (const SCase& c : cases) {
        CRecordingLoadScreen screen;
        screen.m_fProgress = c.given;
        screen.Step();
        ASSERT_EQ(screen.m_afProgress.size(), 1u) << c.given;
        EXPECT_EQ(screen.m_afProgress[0], c.shown) << c.given;
        EXPECT_EQ(screen.m_fProgress, c.shown) << c.given;
    }
}

// The step refused after 500 ms must not set the start time. The first frame drawn comes 1000 ms
// later and sets it, and the second one leaves it alone.
TEST_F(LoadScreenTest, TheStartTimeIsTheGameTimeOfTheFirstFrameDrawn) {
    CRecordingLoadScreen screen;
    m_cTime.Advance(500);
    grBeginRenderBlock();
    screen.Step();
    grEndRenderBlock();
    m_cTime.Advance(1000);
    screen.Step();
    m_cTime.Advance(1000);
    screen.Step();
    ASSERT_EQ(screen.m_afTime.size(), 2u);
    EXPECT_GT(screen.m_afTime[0], 0.0f);
    EXPECT_GT(screen.m_afTime[1], screen.m_afTime[0]);
    EXPECT_EQ(screen.m_fStartTime, screen.m_afTime[0]);
    EXPECT_EQ(screen.m_nFramesDrawn, 2u);
}

// Names match whatever their case, so three loads give two device textures but three list entries,
// with load.bmp counted twice. The destructor must release once per entry; releasing once per
// texture would leave load.bmp at one reference and still findable.
TEST_F(LoadScreenTest, TexturesAreHeldNewestFirstAndEachReferenceIsReleased) {
    WriteBmp("other.bmp", BmpPattern(4, 4));
    const int32_t textures = PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE);
    {
        CRecordingLoadScreen screen;
        CTexture* first = screen.LoadTexture("load.bmp");
        CTexture* second = screen.LoadTexture("LOAD.BMP");
        CTexture* other = screen.LoadTexture("other.bmp");
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->m_nRefCount, 2);
        std::vector<CTexture*> held;
        // Next(nullptr) gives the head of the list, and a null result ends the walk.
        for (auto* node = screen.m_pTextures->Next(nullptr); node; node = screen.m_pTextures->Next(node))
            held.push_back(node->m_Item);
        EXPECT_EQ(held, (std::vector<CTexture*>{other, second, first}));
        EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), textures + 2);
    }
    EXPECT_EQ(g_pcTexMan->FindTexture("load.bmp"), nullptr);
    EXPECT_EQ(g_pcTexMan->FindTexture("other.bmp"), nullptr);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), textures);
}

// If LoadTexture cleared the mark on its way out, the caller would still own the lock while
// IsLocked denied it.
TEST_F(LoadScreenTest, ATextureLoadedUnderTheCallersLockKeepsItsMark) {
    CRecordingLoadScreen screen;
    screen.Lock();
    screen.LoadTexture("load.bmp");
    EXPECT_TRUE(screen.IsLocked());
    screen.Unlock();
}

TEST_F(LoadScreenTest, AScreenWhoseManagerHasGoneReleasesNothing) {
    CRecordingLoadScreen* screen = new CRecordingLoadScreen;
    screen->LoadTexture("load.bmp");
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    // The texture's device object stays with the device resources.
    const int32_t textures = PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE);
    delete screen;
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), textures);
    // Shows that the equality above compared a texture that was really there, not zero with zero.
    EXPECT_GT(textures, 0);
}

TEST_F(LoadScreenTest, DestroyStopsAndDeletesTheRunningScreen) {
    // With no screen registered, Destroy does nothing.
    CLoadScreen::Destroy();
    EXPECT_EQ(g_pcLoadScreen, nullptr);

    int deleted = 0;
    CRecordingLoadScreen* screen = new CRecordingLoadScreen(&deleted);
    g_pcLoadScreen = screen;
    screen->Start();
    while (screen->m_nFramesDrawn < 2) std::this_thread::yield();
    CLoadScreen::Destroy();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(g_pcLoadScreen, nullptr);
    // Nothing draws any more, and effects are made without a lock.
    PlatformD3DClearTrace();
    WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    CFx* fx = g_pcFxMan->LoadFx("Simple.fx");
    EXPECT_EQ(PlatformD3DTrace().back(), "Simple.fx: SetTechnique(T0)");
    Trace trace = PlatformD3DTrace();
    // The trace was cleared after Destroy, so a single BeginScene here would mean that the drawing
    // thread outlived its screen.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "BeginScene()"), 0);
    g_pcFxMan->ReleaseFx(fx);
}

// The destructor may clear the global only when it points to the screen being deleted; otherwise a
// short-lived second screen would unregister the current one.
TEST_F(LoadScreenTest, DeletingTheRunningScreenClearsItsPointerAndNoOther) {
    CRecordingLoadScreen* running = new CRecordingLoadScreen;
    g_pcLoadScreen = running;
    delete new CRecordingLoadScreen;
    EXPECT_EQ(g_pcLoadScreen, running);
    delete running;
    EXPECT_EQ(g_pcLoadScreen, nullptr);
}

TEST_F(LoadScreenTest, TheMainThreadBuildsEffectsWhileTheScreenDraws) {
    const char* names[] = {"Simple.fx", "SimpleDiffuse.fx", "Tex1.fx"};
    WriteEffect(names[0], FxSource(FxEngineEffect(FX_SIMPLE)));
    WriteEffect(names[1], FxSource(FxEngineEffect(FX_SIMPLEDIFFUSE)));
    WriteEffect(names[2], FxSource(FxEngineEffect(FX_TEX1)));
    CRecordingLoadScreen* screen = new CRecordingLoadScreen;
    g_pcLoadScreen = screen;
    screen->LoadTexture("load.bmp");
    screen->Start();
    // Each round compiles the effects again and chooses their techniques under the lock.
    for (int round = 0; round < 20; ++round) {
        std::vector<CFx*> effects;
        for (const char* name : names) effects.push_back(g_pcFxMan->LoadFx(name));
        for (CFx* fx : effects) {
            EXPECT_NE(fx->GetHandle(), nullptr);
            g_pcFxMan->ReleaseFx(fx);
        }
        screen->m_fProgress = (round + 1) / 20.0f;
    }
    // Two frames after the loading the screen shows it whole.
    const uint32_t drawn = screen->m_nFramesDrawn;
    while (screen->m_nFramesDrawn < drawn + 2) std::this_thread::yield();
    // A frame under way when the count was read may have taken an older progress, and it accounts
    // for the first of the two. The second began after the final 20 / 20.0f = 1.0 was set. Stop
    // then ends the thread before the vector is read.
    screen->Stop();
    EXPECT_EQ(screen->m_afProgress.back(), 1.0f);
    CLoadScreen::Destroy();
    // Every frame began and ended whole, none inside another.
    int open = 0;
    // open goes from 0 to 1 and back for each frame. A nested begin would find 1 before its
    // increment, and a stray end would give -1.
    for (const std::string& call : PlatformD3DTrace()) {
        if (call == "BeginScene()") {
            EXPECT_EQ(open++, 0);
        }
        if (call == "EndScene()") {
            EXPECT_EQ(--open, 0);
        }
    }
    EXPECT_EQ(open, 0);
}

// While time is paused the thread keeps stepping but its frames are refused. The five loads would
// stall here if a refused frame kept the lock.
TEST_F(LoadScreenTest, AnInactiveApplicationKeepsTheScreenFromDrawingAndTheLockFree) {
    dxPauseTime();
    CRecordingLoadScreen* screen = new CRecordingLoadScreen;
    g_pcLoadScreen = screen;
    screen->Start();
    WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    for (int k = 0; k < 5; ++k) {
        CFx* fx = g_pcFxMan->LoadFx("Simple.fx");
        EXPECT_NE(fx->GetHandle(), nullptr);
        g_pcFxMan->ReleaseFx(fx);
    }
    EXPECT_EQ(screen->m_nFramesDrawn, 0u);
    CLoadScreen::Destroy();
    dxResumeTime();
}

using LoadScreenDeathTest = LoadScreenTest;

TEST_F(LoadScreenDeathTest, ATextureWithoutATextureManagerIsReported) {
    CRecordingLoadScreen screen;
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    EXPECT_DEATH(screen.LoadTexture("load.bmp"), "cloadscreen\\.cpp:[0-9]+> *\n");
}

TEST_F(LoadScreenDeathTest, AScreenThatEndsItselfFromItsFrameIsReported) {
    CSelfDestroyingLoadScreen* screen = new CSelfDestroyingLoadScreen;
    g_pcLoadScreen = screen;
    // The death test steps the screen in a child process, so this process's copy is untouched and
    // is deleted below. The check on l_pcStepping stops a screen from being freed while its own
    // Step is still on the stack.
    EXPECT_DEATH(screen->Step(), ReportPattern("Failed l_pcStepping!=this"));
    g_pcLoadScreen = nullptr;
    delete screen;
}

}  // namespace
