// Engine start and shutdown: the services between them, what a second start keeps, a
// shutdown while a loading screen runs, and a game that loads under a loading screen
// from the window start-up to the end with nothing left alive.
#include "vorn/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tests/support/dxfixtures.h"
#include "tests/support/effectwriter.h"
#include "tests/support/leakcheck.h"
#include "vorn/canimatorevents.h"
#include "vorn/cconsole.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cframetimer.h"
#include "vorn/cloadscreen.h"
#include "vorn/cmemprotect.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/graphics.h"
#include "vorn/timer.h"

namespace {

bool IsIdentity(const CMatrix4& m) {
    // Cells 0, 5, 10 and 15, the multiples of 5, are the diagonal of a 4 by 4 matrix. Exact
    // comparison works because 0 and 1 are stored exactly.
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// Fills the cells with 3 to 18, so none equals 0 or 1 and a matrix the engine start leaves
// untouched fails IsIdentity.
CMatrix4 Garbage() {
    CMatrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = 3.0f + i;
    return m;
}

void ExpectNoService() {
    EXPECT_EQ(g_pcFrameTimer, nullptr);
    EXPECT_EQ(g_pcConsole, nullptr);
    EXPECT_EQ(g_pcMemProtect, nullptr);
    EXPECT_EQ(g_pcFastLoadCache, nullptr);
    EXPECT_EQ(g_pcAnimatorEvents, nullptr);
}

// Waits in real time, while another thread works, for a condition that must come soon.
template <class F>
bool Eventually(F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// The engine's services as at program start but for the console, which the case owns.
class EngineStartTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        // The identity matrix and the mode are global and the cases overwrite them, so both are
        // saved here and put back in TearDown.
        m_mIdentity = IdentityMatrix();
        m_nMode = grGetMode();
        delete g_pcFrameTimer;
        g_pcFrameTimer = nullptr;
    }
    void TearDown() override {
        // Also runs after cases that have already shut down, so EngineShutdown must bear a second
        // call in a row. It comes before the base teardown, while the fixture is still in place.
        EngineShutdown();
        IdentityMatrix() = m_mIdentity;
        grSetMode(m_nMode);
        CEngineTest::TearDown();
    }

    CMatrix4 m_mIdentity;
    uint32_t m_nMode = 0;
};

TEST_F(EngineStartTest, TheServicesLiveFromTheStartToTheShutdown) {
    // The state is spoiled first: no console, garbage matrices, mode 0 and a clock 5 s further on.
    // The values found after EngineInit must therefore come from it.
    CConsole::DestroyInstance();
    IdentityMatrix() = Garbage();
    grSetMode(0);
    CMatrix4 garbage = Garbage();
    grSetWorldMatrix(&garbage);
    grSetViewMatrix(&garbage);
    m_cTime.Advance(5000);

    EngineInit();
    EXPECT_NE(g_pcFrameTimer, nullptr);
    EXPECT_NE(g_pcConsole, nullptr);
    EXPECT_NE(g_pcMemProtect, nullptr);
    EXPECT_NE(g_pcFastLoadCache, nullptr);
    ASSERT_NE(g_pcAnimatorEvents, nullptr);
    EXPECT_TRUE(g_pcAnimatorEvents->IsEmpty());
    EXPECT_TRUE(IsIdentity(IdentityMatrix()));
    EXPECT_EQ(grGetMode(), 1u);
    EXPECT_TRUE(IsIdentity(*grGetWorldMatrix()));
    EXPECT_TRUE(IsIdentity(*grGetWorldViewProjMatrix()));
    // The clock and game time start at the end of the start.
    EXPECT_EQ(TimerSeconds(), 0.0f);
    EXPECT_EQ(g_pcFrameTimer->GetTime(), 0.0f);
    // The cache's folder is made in the current directory.
    struct stat info;
    EXPECT_EQ(stat(Path("Cache").c_str(), &info), 0);

    EngineShutdown();
    ExpectNoService();
    EXPECT_EQ(grGetMode(), 1u);
}

TEST_F(EngineStartTest, AConsoleMadeBeforeTheStartIsKeptAndStillDestroyed) {
    CConsole* console = g_pcConsole;
    ASSERT_NE(console, nullptr);
    g_pcConsole->Printf("before");
    EngineInit();
    EXPECT_EQ(g_pcConsole, console);
    // Only the first six characters are compared, so text the start may print after them does not
    // matter.
    EXPECT_EQ(std::strncmp(g_pcConsole->GetText(), "before", 6), 0);
    EngineShutdown();
    EXPECT_EQ(g_pcConsole, nullptr);
}

TEST_F(EngineStartTest, ASecondStartKeepsEveryServiceWithWhatItHolds) {
    EngineInit();
    CFrameTimer* timer = g_pcFrameTimer;
    CConsole* console = g_pcConsole;
    CMemProtect* guard = g_pcMemProtect;
    CFastLoadCache* cache = g_pcFastLoadCache;
    CAnimatorEvents* events = g_pcAnimatorEvents;
    static const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The services get something to hold, because equal pointers alone could miss one that was
    // deleted and made again at the same address.
    guard->Register("engine.cpp", 1, block, sizeof(block));
    cache->Push("level");
    events->Push(42);
    m_cTime.Advance(2000);
    g_pcFrameTimer->Update();

    EngineInit();
    EXPECT_EQ(g_pcFrameTimer, timer);
    EXPECT_EQ(g_pcConsole, console);
    EXPECT_EQ(g_pcMemProtect, guard);
    EXPECT_EQ(g_pcFastLoadCache, cache);
    EXPECT_EQ(g_pcAnimatorEvents, events);
    EXPECT_EQ(guard->m_nCount, 1);
    EXPECT_EQ(cache->m_nTop, 0);
    ASSERT_FALSE(events->IsEmpty());
    EXPECT_EQ(events->Pop(), 42u);
    // The kept timer starts again.
    EXPECT_EQ(g_pcFrameTimer->GetTime(), 0.0f);
    cache->Pop();
}

TEST_F(EngineStartTest, StartAndShutdownTwiceLeakNothing) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        EngineInit();
        // An event left in the queue makes the shutdown free a service that is not empty. The
        // second cycle shows that a start still works after a shutdown.
        g_pcAnimatorEvents->Push(static_cast<uint32_t>(cycle));
        EngineShutdown();
        ExpectNoService();
    }
    ExpectNoLeaks();
}

// A screen that counts its frames and says whether its thread still runs.
class CCountingLoadScreen : public CLoadScreen {
public:
    // Stops the thread while this class is still whole. Once the base destructor runs, a virtual
    // call to Draw no longer leads here, and the thread could make one at that moment.
    ~CCountingLoadScreen() override { Stop(); }
    void Draw() override { grClear(true, false); }
    bool ThreadEnded() const { return m_bFinished != 0 && !m_bRunning; }
};

TEST_F(EngineStartTest, AShutdownStopsTheRunningScreenAndLeavesItToTheGame) {
    Start();
    EngineInit();
    CCountingLoadScreen* screen = new CCountingLoadScreen;
    g_pcLoadScreen = screen;
    screen->Start();
    // Two drawn frames prove that the thread is running, so the shutdown meets it at work rather
    // than before its first frame.
    ASSERT_TRUE(Eventually([&] { return screen->m_nFramesDrawn >= 2; }));
    EngineShutdown();
    EXPECT_TRUE(screen->ThreadEnded());
    EXPECT_EQ(g_pcLoadScreen, screen);
    ExpectNoService();
    CLoadScreen::Destroy();
    EXPECT_EQ(g_pcLoadScreen, nullptr);
}

// What the test game saw.
struct SLoadingRun {
    uint32_t framesDrawn = 0;
    bool logoHandle = false;
    int effectsBuilt = 0;
    int texturesLoaded = 0;
    bool servicesGone = false;
};
// LoadingGame takes no arguments and returns only a number, so it reports to the test through this
// global.
SLoadingRun s_sLoading;

// The game's loading screen: a cleared frame with its logo bound, until the level is in.
class CGameLoadScreen : public CLoadScreen {
public:
    ~CGameLoadScreen() override { Stop(); }
    void Draw() override {
        grClear(true, true);
        CTexture* logo = m_pTextures->Next(nullptr)->m_Item;
        if (logo->GetHandle()) m_bLogoHandle = true;
    }
    // Written by the screen's thread and read by the loading thread, hence atomic.
    std::atomic<bool> m_bLogoHandle{false};
};

// Six requests go through three names, so each effect is asked for twice, at k and k + 3, and
// released as often at the end.
const char* const l_astrLevelEffects[] = {"Simple.fx", "SimpleDiffuse.fx", "Tex1.fx"};
const int l_nLevelTextures = 6;

// Starts the engine, shows a loading screen while it loads a level's effects and
// textures, then takes everything down again.
int32_t LoadingGame() {
    EngineInit();
    g_pcTexMan = new CTextureManager("");
    CGameLoadScreen* screen = new CGameLoadScreen;
    g_pcLoadScreen = screen;
    // Must come before Start: Draw, on the screen's own thread, takes the first texture of the
    // screen's list and expects it to be there.
    screen->LoadTexture("logo.bmp");
    screen->Start();

    std::vector<CFx*> effects;
    std::vector<CTexture*> textures;
    for (int k = 0; k < l_nLevelTextures; ++k) {
        effects.push_back(g_pcFxMan->LoadFx(l_astrLevelEffects[k % 3]));
        textures.push_back(g_pcTexMan->RequestTexture(("level" + std::to_string(k) + ".bmp").c_str()));
        screen->m_fProgress = (k + 1.0f) / l_nLevelTextures;
    }
    for (CFx* fx : effects)
        if (fx->GetHandle()) ++s_sLoading.effectsBuilt;
    for (CTexture* tex : textures)
        if (tex->GetHandle()) ++s_sLoading.texturesLoaded;
    // Loading may take less time than three frames, so the game waits for them. The result is not
    // looked at here; a timeout shows in the test as framesDrawn below 3.
    Eventually([&] { return screen->m_nFramesDrawn >= 3; });
    // Read before Destroy, after which the screen must not be used.
    s_sLoading.framesDrawn = screen->m_nFramesDrawn;
    s_sLoading.logoHandle = screen->m_bLogoHandle;
    // The drawing thread has to end before the effects, textures and managers are taken down.
    CLoadScreen::Destroy();

    for (CFx* fx : effects) g_pcFxMan->ReleaseFx(fx);
    for (CTexture* tex : textures) g_pcTexMan->ReleaseTexture(tex);
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    EngineShutdown();
    // Taken inside the game, so it shows the state right after EngineShutdown, before WinMain goes
    // on with its own end.
    s_sLoading.servicesGone = !g_pcFrameTimer && !g_pcConsole && !g_pcMemProtect && !g_pcFastLoadCache &&
                              !g_pcAnimatorEvents && !g_pcLoadScreen;
    return 0;
}

TEST_F(EngineStartTest, AGameLoadsUnderALoadingScreenAndEndsWithNothingAlive) {
    s_sLoading = SLoadingRun();
    WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    WriteEffect("SimpleDiffuse.fx", FxSource(FxEngineEffect(FX_SIMPLEDIFFUSE)));
    WriteEffect("Tex1.fx", FxSource(FxEngineEffect(FX_TEX1)));
    ASSERT_TRUE(WriteBmpFile(Path("logo.bmp"), BmpPattern(16, 16)));
    // The names match those LoadingGame asks for. The shift by k % 3 makes the second dimension 8,
    // 16, 32 and again 8, 16, 32.
    for (int k = 0; k < l_nLevelTextures; ++k)
        ASSERT_TRUE(WriteBmpFile(Path("level" + std::to_string(k) + ".bmp"), BmpPattern(8, 8 << (k % 3))));

    std::string line;
    EXPECT_EQ(WinMain(nullptr, nullptr, &line[0], 0, LoadingGame), 0);
    EXPECT_GE(s_sLoading.framesDrawn, 3u);
    EXPECT_TRUE(s_sLoading.logoHandle);
    EXPECT_EQ(s_sLoading.effectsBuilt, l_nLevelTextures);
    EXPECT_EQ(s_sLoading.texturesLoaded, l_nLevelTextures);
    EXPECT_TRUE(s_sLoading.servicesGone);
    ExpectNoService();
    EXPECT_EQ(g_pcLoadScreen, nullptr);
    EXPECT_EQ(g_pcFxMan, nullptr);
    EXPECT_EQ(g_pcDeviceResources, nullptr);
    EXPECT_EQ(g_sDx.pD3DDevice, nullptr);
    ExpectNoDirectXObject();
    // Every frame the screen drew began and ended whole.
    int open = 0, frames = 0;
    // The counter may only go 0, 1, 0: open++ compares the value before a begin, --open the value
    // after an end. A second BeginScene() in a row would show 1, and a stray EndScene() would show
    // -1.
    for (const std::string& call : PlatformD3DTrace()) {
        if (call == "BeginScene()") {
            EXPECT_EQ(open++, 0);
            ++frames;
        }
        if (call == "EndScene()") {
            EXPECT_EQ(--open, 0);
        }
    }
    EXPECT_EQ(open, 0);
    EXPECT_GE(frames, 3);
    ExpectNoLeaks();
}

}  // namespace
