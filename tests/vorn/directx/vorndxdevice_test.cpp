// The windowed start-up, device creation, reset and mode switches, and the window
// procedure.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "platform/window/keyboard.h"
#include "platform/window/windowscript.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/effectwriter.h"
#include "tests/support/patterns.h"
#include "vorn/cframetimer.h"
#include "vorn/cinput.h"
#include "vorn/cloadscreen.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"
#include "vorn/graphics.h"
#include "vorn/timer.h"

namespace {

// Runs the engine's DirectX start-up, device creation, reset, mode switches and window procedure
// against a scripted platform, then compares the recorded calls and the engine's globals with
// exact expectations. The start-up tests go through WinMain with a small game function that notes
// what it sees in a shared record; the others start the engine through the fixture and act on its
// globals directly. Scripts, forced results and posted messages must be in place before the
// operation that meets them. Traces are cleared just before the step under test, so that a
// comparison covers that step alone.
typedef std::vector<std::string> Trace;

// What a test game saw while it ran.
struct SGameRun {
    int calls = 0;
    uint32_t frameCount = 0;
    bool active = false;
    bool device = false;
    bool frameBegan = false;
    Trace frame;
};
// A global because WinMain takes the game as a plain function pointer, which can carry no state of
// its own. It outlives a test, so StartUpTest::SetUp puts it back to its defaults.
SGameRun s_sRun;

// Draws one frame and gives a result that nobody reads.
int32_t OneFrameGame() {
    ++s_sRun.calls;
    s_sRun.frameCount = g_nFrameCount;
    s_sRun.active = l_bActive != 0;
    s_sRun.device = g_sDx.pD3DDevice != nullptr;
    // Drops the calls of start-up and of the engine frame before the game, so that the copy taken
    // below holds just what grFrameStart and grFrameEnd do.
    PlatformD3DClearTrace();
    s_sRun.frameBegan = grFrameStart();
    if (s_sRun.frameBegan) grFrameEnd();
    s_sRun.frame = PlatformD3DTrace();
    // Differs from the 0 that the tests expect of WinMain, so a game result passed through by
    // mistake would show.
    return 7;
}

// Loads the effect "Simple.fx" twice and leaves the release to the shut-down.
int32_t EffectGame() {
    ++s_sRun.calls;
    // The two names differ in case alone. Neither result is kept, so the game itself gives nothing
    // back and the test can see what the shut-down does with the loaded effect.
    g_pcFxMan->LoadFx("Simple.fx");
    g_pcFxMan->LoadFx("SIMPLE.FX");
    return 0;
}

// Leaves the application and comes back, as a user switching away from the game.
int32_t SwitchingGame() {
    ++s_sRun.calls;
    // Posted, not sent: the message waits in the queue until EngineFrame pumps it. The active flag
    // is therefore read between the two frames, while the application is still in the background.
    PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 0, 0);
    EngineFrame();
    s_sRun.active = l_bActive != 0;
    PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 1, 0);
    EngineFrame();
    s_sRun.device = g_sDx.pD3DDevice != nullptr;
    return 0;
}

// A loading screen whose frame a test thread holds; only its lock matters here.
class CHeldLoadScreen : public CLoadScreen {
public:
    bool Step() override { return false; }
    void Draw() override {}
    // Clears the mark that Lock sets before it waits, so that the next thread's Lock
    // shows.
    void ForgetLock() { m_bLocked = 0; }
};

// Runs the operation on this thread while another thread holds a loading screen's frame.
// That thread calls seen at the moment the operation asks for the lock and then lets the
// frame end; false when the operation never asked.
bool AsksForTheFrameLock(const std::function<void()>& operation, const std::function<void()>& seen) {
    // The mark and the lock are separate things: Lock sets the mark before it waits, so a mark
    // seen while the frame thread holds the lock means that the operation has arrived and is
    // blocked. This lets the test look at the engine at that exact moment without timing guesses.
    CHeldLoadScreen screen;
    g_pcLoadScreen = &screen;
    std::atomic<bool> held{false}, done{false};
    bool asked = false;
    std::thread frame([&] {
        screen.Lock();
        screen.ForgetLock();
        // Set after the mark is cleared. If the operation could start earlier, ForgetLock might
        // wipe out the operation's own mark and the helper would report that it never asked.
        held = true;
        while (!screen.IsLocked() && !done) std::this_thread::yield();
        asked = screen.IsLocked();
        // Runs on the frame thread while the operation's thread is stuck in Lock, so seen can read
        // the device and the trace without them changing under it. It must not wait for the
        // operation, which goes on only after the Unlock below.
        if (asked) seen();
        screen.Unlock();
    });
    while (!held) std::this_thread::yield();
    operation();
    // Ends the frame thread's loop when the operation returned without asking for the lock;
    // without it the join below would wait forever.
    done = true;
    frame.join();
    // The screen is a local, so the global pointer has to go before this function returns. The
    // join comes first, which also makes the plain bool asked readable on this thread.
    g_pcLoadScreen = nullptr;
    return asked;
}

class StartUpTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        s_sRun = SGameRun();
    }
    static int32_t Run(int32_t (*game)(), const char* commandLine = "") {
        // WinMain takes a writable command line, so the literal is copied. For the empty default,
        // &line[0] still points at a valid terminating zero.
        std::string line = commandLine;
        return WinMain(nullptr, nullptr, &line[0], 0, game);
    }
};

TEST_F(StartUpTest, TheGameRunsOnceAfterOneEngineFrameOnAnActiveWindowedDevice) {
    // The counter's start value is not assumed. The game must see exactly one more, because one
    // engine frame runs before it is called.
    const uint32_t frames = g_nFrameCount;
    EXPECT_EQ(Run(OneFrameGame), 0);
    EXPECT_EQ(s_sRun.calls, 1);
    EXPECT_EQ(s_sRun.frameCount, frames + 1);
    EXPECT_TRUE(s_sRun.active);
    EXPECT_TRUE(s_sRun.device);
    ASSERT_TRUE(s_sRun.frameBegan);
    // The whole list is compared in order, so adding, dropping or moving a call in grFrameStart or
    // grFrameEnd means changing it here as well.
    EXPECT_EQ(s_sRun.frame, (Trace{"BeginScene()", "Clear(0, 3, 0, 0, 0)", "SetRenderState(22, 1)",
                                   "SetRenderState(7, 1)", "SetRenderState(23, 7)", "SetRenderState(136, 1)",
                                   "SetRenderState(27, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)",
                                   "SetSamplerState(0, 6, 2)", "SetSamplerState(0, 5, 2)", "SetRenderState(15, 0)",
                                   "EndScene()", "Present()"}));

    // One device, made on the first try with the window's client as its back buffer.
    const std::vector<SPlatformD3DCreateDeviceCall> calls = PlatformD3DCreateDeviceCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The first vertex-processing kind in the order that TriesFollowTheCapsAndTheLevels spells
    // out; the single call above shows that no fallback was needed.
    EXPECT_EQ(calls[0].behaviorFlags, 0x54u);
    EXPECT_EQ(calls[0].type, D3DDEVTYPE_HAL);
    const D3DPRESENT_PARAMETERS& pp = calls[0].presentParameters;
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferHeight, 600u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.hDeviceWindow, g_sDx.hWnd);
    EXPECT_EQ(calls[0].focusWindow, g_sDx.hWnd);

    // Everything is taken down but the window, which stays as the game left it.
    EXPECT_EQ(g_sDx.pD3DDevice, nullptr);
    EXPECT_EQ(g_sDx.pD3D, nullptr);
    EXPECT_EQ(g_sDx.pAdapters, nullptr);
    EXPECT_EQ(g_pcFxMan, nullptr);
    EXPECT_EQ(g_pcDeviceResources, nullptr);
    ExpectNoDirectXObject();
    SPlatformWindowInfo info;
    ASSERT_TRUE(PlatformWindowInfo(g_sDx.hWnd, &info));
    EXPECT_EQ(info.className, "The name of the game");
    EXPECT_EQ(info.style, 0x10CF0000u);
    EXPECT_EQ(info.client.right, 800);
    EXPECT_EQ(info.client.bottom, 600);
    EXPECT_EQ(info.cursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(info.icon, nullptr);
    EXPECT_EQ(info.procedure, &dxWndProc);
    EXPECT_EQ(g_sDx.hFocusWnd, g_sDx.hWnd);
    EXPECT_EQ(g_sDx.dwWindowStyle, 0x10CF0000u);
    // The shut-down's pause is never resumed.
    EXPECT_EQ(l_nPauseCount, 1);
    EXPECT_FALSE(l_bActive);
    // The frame timer is the engine's to delete.
    EXPECT_NE(g_pcFrameTimer, nullptr);
}

TEST_F(StartUpTest, AfterTheGameOnlyTheEffectPoolLives) {
    // The file has to exist before WinMain runs, since the game loads it from inside that call.
    WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    EXPECT_EQ(Run(EffectGame), 0);
    EXPECT_EQ(s_sRun.calls, 1);
    ExpectNoDirectXObject();
    // Counted separately because the check above passes while the pool is still alive.
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECTPOOL), 1);
    EXPECT_NE(pFxPool, nullptr);
}

TEST_F(StartUpTest, TheWindowClassTakesTheModulesIcon) {
    const uint8_t icon[4] = {0, 0, 1, 0};
    // Added before the run because the window class takes its icon during start-up.
    PlatformAddResource(MAKEINTRESOURCEA(102), RT_GROUP_ICON, icon, sizeof(icon));
    Run(OneFrameGame);
    SPlatformWindowInfo info;
    ASSERT_TRUE(PlatformWindowInfo(g_sDx.hWnd, &info));
    EXPECT_NE(info.icon, nullptr);
    EXPECT_EQ(info.icon, LoadIconA(nullptr, MAKEINTRESOURCEA(102)));
    // Taken out again, as the first start-up test expects a window class without an icon.
    EXPECT_TRUE(PlatformRemoveResource(MAKEINTRESOURCEA(102), RT_GROUP_ICON));
}

TEST_F(StartUpTest, AQuitBeforeTheFirstFrameSkipsTheGame) {
    // The quit message is already queued when WinMain starts, so the engine frame that precedes
    // the game picks it up. The shut-down still runs, and the window stays because a quit message
    // does not destroy it.
    PostQuitMessage(0);
    EXPECT_EQ(Run(OneFrameGame), 0);
    EXPECT_EQ(s_sRun.calls, 0);
    EXPECT_TRUE(IsWindow(g_sDx.hWnd));
    ExpectNoDirectXObject();
}

TEST_F(StartUpTest, TheMultisampleLevelComesFromTheCommandLine) {
    Run(OneFrameGame, "-windowed -multisample 4");
    const std::vector<SPlatformD3DCreateDeviceCall> calls = PlatformD3DCreateDeviceCalls();
    // One call means that the level from the command line was tried first and accepted; a refused
    // level would have added a call for the next lower one.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].presentParameters.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
}

TEST_F(StartUpTest, AFullscreenOnlySystemSurvivesLeavingTheGame) {
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    // The last field tells windowed from fullscreen support, so this adapter offers no windowed
    // mode at all. Start-up then falls back to fullscreen although nothing on the command line
    // asks for it, and leaving the game finds no windowed mode to switch to.
    script.adapters[0].support = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false}};
    PlatformD3DSetScript(script);
    EXPECT_EQ(Run(SwitchingGame), 0);
    EXPECT_FALSE(s_sRun.active);
    EXPECT_TRUE(s_sRun.device);
    // Made fullscreen at the start and again on the return; no windowed device between.
    const std::vector<SPlatformD3DCreateDeviceCall> calls = PlatformD3DCreateDeviceCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const SPlatformD3DCreateDeviceCall& call : calls) {
        EXPECT_EQ(call.presentParameters.Windowed, FALSE);
        EXPECT_EQ(call.presentParameters.BackBufferWidth, 1024u);
        EXPECT_EQ(call.presentParameters.BackBufferHeight, 768u);
    }
}

// Googletest runs suites whose names end in DeathTest before the others, which keeps the death
// tests ahead of tests that may have started threads.
class StartUpDeathTest : public StartUpTest {};

TEST_F(StartUpDeathTest, StartUpFailuresAreReported) {
    // EXPECT_DEATH runs its statement in a child process, so what a dying start-up leaves behind
    // never reaches this one. Settings made out here do stay, and so the window failure is
    // switched off again before the next case.
    EXPECT_DEATH(Run(nullptr), ReportPattern("No game entry for WinMain"));
    PlatformSetCreateWindowFails(true);
    EXPECT_DEATH(Run(OneFrameGame), ReportPattern("Failed to create window"));
    PlatformSetCreateWindowFails(false);
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    script.adapters[0].support = {};
    PlatformD3DSetScript(script);
    EXPECT_DEATH(Run(OneFrameGame), ReportPattern("Failed to find suitable DirectX mode!"));
    // The adapter still has no supported mode, yet the report must name Direct3D: the object is
    // created before any mode is looked for.
    script.bCreateFails = true;
    PlatformD3DSetScript(script);
    EXPECT_DEATH(Run(OneFrameGame), ReportPattern("Failed to create Direct3D"));
}

// Device creation: the vertex-processing kinds in order, each over the multisample
// levels from the command line's down to none.
class DeviceTriesTest : public CEngineTest {};

TEST_F(DeviceTriesTest, TriesFollowTheCapsAndTheLevels) {
    // One row is one engine start: the adapter's abilities, the tries made to fail, the wanted
    // level and the exact list of flags and sample types expected. The list ends with the try that
    // succeeded.
    struct SCase {
        const char* what;
        DWORD vertexShaderVersion;
        std::vector<D3DMULTISAMPLE_TYPE> samples;
        // CreateDevice fails on these calls.
        std::vector<uint32_t> failingCalls;
        int32_t level;
        std::vector<std::pair<DWORD, D3DMULTISAMPLE_TYPE>> tries;
    };
    const DWORD vs20 = D3DVS_VERSION(2, 0);
    const D3DMULTISAMPLE_TYPE none = D3DMULTISAMPLE_NONE;
    // Each kind is tried from the wanted level down to 0, and levels 1 and 0 both mean no
    // multisampling. Level 2 thus gives three tries per kind: 2 samples, none, none. In the last
    // row calls 1 to 5 fail, which uses up the three of 0x54 and two of 0x44, and the sixth
    // succeeds. The kinds run 0x54, 0x44, 0x84, 0x24; with vertex shader 1.0 the list starts
    // straight at 0x24, while 1.1 is enough for the first.
    const std::vector<SCase> cases = {
        {"level 4 on 2 samples", vs20, {D3DMULTISAMPLE_2_SAMPLES}, {}, 4,
         {{0x54, D3DMULTISAMPLE_4_SAMPLES}, {0x54, D3DMULTISAMPLE_3_SAMPLES}, {0x54, D3DMULTISAMPLE_2_SAMPLES}}},
        {"vertex shader 1.0", D3DVS_VERSION(1, 0), {}, {}, 0, {{0x24, none}}},
        {"vertex shader 1.1", D3DVS_VERSION(1, 1), {}, {}, 0, {{0x54, none}}},
        {"level 1 is none", vs20, {D3DMULTISAMPLE_2_SAMPLES}, {}, 1, {{0x54, none}}},
        {"level 2 down to 1", vs20, {}, {}, 2, {{0x54, D3DMULTISAMPLE_2_SAMPLES}, {0x54, none}}},
        {"no pure device", vs20, {}, {1}, 0, {{0x54, none}, {0x44, none}}},
        {"software only", vs20, {}, {1, 2, 3}, 0, {{0x54, none}, {0x44, none}, {0x84, none}, {0x24, none}}},
        {"each level of each kind", vs20, {}, {1, 2, 3, 4, 5}, 2,
         {{0x54, D3DMULTISAMPLE_2_SAMPLES}, {0x54, none}, {0x54, none}, {0x44, D3DMULTISAMPLE_2_SAMPLES},
          {0x44, none}, {0x44, none}}},
    };
    for (const SCase& c : cases) {
        // All rows share one test, and the list of create calls is compared whole, so the calls of
        // the row before must be gone first. The script, forced results and level follow it and
        // precede Start, which uses them.
        ResetDirectXState();
        SPlatformD3DScript script = PlatformD3DDefaultScript();
        script.adapters[0].caps.VertexShaderVersion = c.vertexShaderVersion;
        script.adapters[0].multiSampleTypes = c.samples;
        PlatformD3DSetScript(script);
        // The last argument counts calls from 1: a row with {1} fails the first try and lets the
        // second through.
        for (uint32_t call : c.failingCalls) PlatformD3DForceResult("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE, call);
        g_sDx.nMultiSample = c.level;
        Start();
        std::vector<std::pair<DWORD, D3DMULTISAMPLE_TYPE>> tries;
        for (const SPlatformD3DCreateDeviceCall& call : PlatformD3DCreateDeviceCalls())
            tries.push_back({call.behaviorFlags, call.presentParameters.MultiSampleType});
        EXPECT_EQ(tries, c.tries) << c.what;
        EXPECT_NE(g_sDx.pD3DDevice, nullptr) << c.what;
        // More than one live device would mean that a try before the last had left its own behind.
        EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DEVICE), 1) << c.what;
        // The next row starts an engine of its own, so the device, adapter list and window of this
        // one are removed and their pointers cleared.
        dxShutdown();
        delete g_sDx.pAdapters;
        g_sDx.pAdapters = nullptr;
        DestroyWindow(g_sDx.hWnd);
        g_sDx.hWnd = nullptr;
    }
}

TEST_F(DeviceTriesTest, ADeviceThatCameWithAnotherResultIsLetGo) {
    // S_FALSE counts as success for the SUCCEEDED macro, and the call does hand out a device. The
    // engine accepts nothing but its expected result, so it must release that device before trying
    // again: two calls, one device alive.
    PlatformD3DForceResult("IDirect3D9::CreateDevice", S_FALSE);
    Start();
    EXPECT_EQ(PlatformD3DCreateDeviceCalls().size(), 2u);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DEVICE), 1);
}

class DeviceTriesDeathTest : public DeviceTriesTest {};

TEST_F(DeviceTriesDeathTest, NoDeviceFromAnyTryIsReported) {
    // Each forced result serves one call. Four are enough because without multisampling each of
    // the four kinds is tried once.
    for (int call = 0; call < 4; ++call) PlatformD3DForceResult("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_DEATH(Start(), CheckResultPattern("hr", D3DERR_NOTAVAILABLE));
    // The four forced creation failures are still pending in this process, since the first start
    // used them up in its child. The caps are read before any creation, so their failure is the
    // one reported.
    PlatformD3DForceResult("IDirect3D9::GetDeviceCaps", D3DERR_INVALIDCALL);
    EXPECT_DEATH(Start(), CheckResultPattern("g_sDx.pD3D->GetDeviceCaps(adapter->nr,adapter->devType,&caps)",
                                             D3DERR_INVALIDCALL));
}

// A lost device: waited out in 100 ms steps, its resources freed before the reset and
// made again after it.
class LostDeviceTest : public CEngineTest {
protected:
    // The buffer is the witness for freeing and remaking: its 6 bytes and usage 0x142 return in
    // the traces as CreateVertexBuffer(6, 8, 322, 0). The trace is cleared last, so that the first
    // creation does not count as a remade one.
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
        m_pBuffer = g_pcDeviceResources->AddVertexBuffer(l_aBytes, 0x142, sizeof(l_aBytes));
        PlatformD3DClearTrace();
    }
    // Asks for the handle anew on each call, because a reset replaces the Direct3D buffer beneath
    // the same resource object. If the lookup fails, the result is empty and the comparison fails
    // too.
    std::vector<uint8_t> BufferBytes() {
        SPlatformD3DBufferInfo info = {};
        EXPECT_TRUE(PlatformD3DBufferInfo(m_pBuffer->GetHandle(), &info));
        return info.bytes;
    }
    static const uint8_t l_aBytes[6];
    CResource_VertexBuffer* m_pBuffer = nullptr;
};
const uint8_t LostDeviceTest::l_aBytes[6] = {1, 2, 3, 4, 5, 6};

TEST_F(LostDeviceTest, TheFrameEndWaitsOutTheLossAndResetsWithEveryResource) {
    // Three polls answer that the device is lost and the fourth that it can be reset, which gives
    // four TestCooperativeLevel calls but three sleeps.
    PlatformD3DLoseDevice(g_sDx.pD3DDevice, 3);
    ASSERT_TRUE(grFrameStart());
    grFrameEnd();
    const Trace trace = PlatformD3DTrace();
    // Skips the drawing calls at the front of the frame. EndScene is followed directly by the
    // first poll, so the exact list also shows that no Present is traced for the lost frame.
    const Trace tail(trace.end() - 8, trace.end());
    EXPECT_EQ(tail, (Trace{"EndScene()", "TestCooperativeLevel()", "TestCooperativeLevel()", "TestCooperativeLevel()",
                           "TestCooperativeLevel()", "Reset(800, 600, 21, 1)", "CreateVertexBuffer(6, 8, 322, 0)",
                           "SetViewport(0, 0, 800, 600, 0, 1)"}));
    EXPECT_EQ(m_cTime.Sleeps(), 3u);
    EXPECT_EQ(BufferBytes(), std::vector<uint8_t>(l_aBytes, l_aBytes + 6));
    EXPECT_EQ(l_nPauseCount, 0);
    EXPECT_TRUE(l_bActive);
    // The wait pauses the engine, so the pause count, the active flag and the timer must all be
    // back where they were.
    EXPECT_EQ(g_nTimerFrozen.load(), 0u);
}

TEST_F(LostDeviceTest, AResetLostAgainWaitsAgainWithoutASecondPause) {
    PlatformD3DForceResult("IDirect3DDevice9::Reset", D3DERR_DEVICELOST);
    dxResetDevice();
    // A forced result leaves no entry in the trace, so the lost Reset shows only as the second
    // poll. The buffer is made once, after the Reset that worked.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"TestCooperativeLevel()", "TestCooperativeLevel()", "Reset(800, 600, 21, 1)",
                                         "CreateVertexBuffer(6, 8, 322, 0)", "SetViewport(0, 0, 800, 600, 0, 1)"}));
    EXPECT_EQ(l_nPauseCount, 0);
    EXPECT_TRUE(l_bActive);
}

TEST_F(LostDeviceTest, AResetThatKeepsFindingTheDeviceLostWaitsPumpingMessages) {
    // The device says it can be reset, yet every Reset finds it lost again.
    for (int i = 0; i < 100; ++i) PlatformD3DForceResult("IDirect3DDevice9::Reset", D3DERR_DEVICELOST);
    PlatformPostMessageAtPeek(g_sDx.hWnd, WM_CLOSE, 0, 0, 3);
    dxResetDevice();
    // A sleep and a pump after each lost Reset; the third pump brought the close.
    EXPECT_TRUE(l_bQuit);
    EXPECT_EQ(m_cTime.Sleeps(), 3u);
    EXPECT_EQ(l_nPauseCount, 0);
    EXPECT_EQ(g_nTimerFrozen.load(), 0u);
    // The close destroyed the window, so the stale handle is dropped.
    g_sDx.hWnd = nullptr;
}

TEST_F(LostDeviceTest, ASwitchMadeWhileAResetWaitsAgainLeavesNothingInTheWay) {
    dxSetFullscreen();
    PlatformD3DClearTrace();
    // The first Reset finds the device lost; while the reset waits again the user leaves
    // the game, which makes the device windowed with its resources.
    PlatformD3DForceResult("IDirect3DDevice9::Reset", D3DERR_DEVICELOST);
    // The first poll passes and leads to the lost Reset; the second is forced to say lost, which
    // keeps the engine waiting long enough to pump the deactivation posted below. The switch then
    // makes the buffer again in mid-reset. Direct3D 9 refuses a Reset while such default-pool
    // buffers exist, so they have to be freed once more before the final Reset.
    PlatformD3DForceResult("IDirect3DDevice9::TestCooperativeLevel", D3DERR_DEVICELOST, 2);
    PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 0, 0);
    dxResetDevice();
    EXPECT_EQ(g_sDx.sPresentParams.Windowed, TRUE);
    const Trace trace = PlatformD3DTrace();
    EXPECT_EQ(Trace(trace.end() - 3, trace.end()),
              (Trace{"Reset(800, 600, 21, 1)", "CreateVertexBuffer(6, 8, 322, 0)", "SetViewport(0, 0, 800, 600, 0, 1)"}));
    EXPECT_EQ(BufferBytes(), std::vector<uint8_t>(l_aBytes, l_aBytes + 6));
    // The deactivation's pause stays.
    EXPECT_EQ(l_nPauseCount, 1);
    EXPECT_FALSE(l_bActive);
}

TEST_F(LostDeviceTest, AResetAskedForDuringTheWaitIsLeftToTheOneWaiting) {
    // Two lost answers give the wait time to pump the message before the device is ready. The
    // request from inside then just updates the size, which the waiting reset uses: 1000 x 700
    // instead of 800 x 600.
    PlatformD3DLoseDevice(g_sDx.pD3DDevice, 2);
    // While the device is lost, a drag of the frame ends (its start was not seen) with a
    // new size, which asks for a reset of its own from inside the wait.
    PlatformResizeWindow(g_sDx.hWnd, 1000, 700);
    PostMessageA(g_sDx.hWnd, WM_EXITSIZEMOVE, 0, 0);
    dxResetDevice();
    int resets = 0;
    // rfind from position 0 matches at the start of the string alone, and the comparison adds 0 or
    // 1.
    for (const std::string& call : PlatformD3DTrace()) resets += call.rfind("Reset(", 0) == 0;
    EXPECT_EQ(resets, 1);
    const Trace trace = PlatformD3DTrace();
    EXPECT_EQ(Trace(trace.end() - 3, trace.end()), (Trace{"Reset(1000, 700, 21, 1)", "CreateVertexBuffer(6, 8, 322, 0)",
                                                          "SetViewport(0, 0, 1000, 700, 0, 1)"}));
    EXPECT_EQ(m_cTime.Sleeps(), 2u);
    // The drag's end came without its beginning, so it must not push the count below zero.
    EXPECT_EQ(l_nPauseCount, 0);
}

TEST_F(LostDeviceTest, TheResetWaitsForTheLoadingScreensFrame) {
    // With 0 the device counts as lost but can be reset at the first poll, so there is no sleep
    // before the reset asks for the frame lock.
    PlatformD3DLoseDevice(g_sDx.pD3DDevice, 0);
    Trace before;
    bool handle = false;
    EXPECT_TRUE(AsksForTheFrameLock([] { dxResetDevice(); },
                                    [&] {
                                        before = PlatformD3DTrace();
                                        handle = m_pBuffer->GetHandle() != nullptr;
                                    }));
    // Nothing was freed or reset while the frame was drawn.
    EXPECT_EQ(before, (Trace{"TestCooperativeLevel()"}));
    EXPECT_TRUE(handle);
    EXPECT_EQ(PlatformD3DTrace().back(), "SetViewport(0, 0, 800, 600, 0, 1)");
}

TEST_F(LostDeviceTest, AWindowClosedDuringTheWaitEndsItWithoutAReset) {
    PlatformD3DLoseDevice(g_sDx.pD3DDevice, 1000);
    // The close comes at the second peek, long before the 1000 lost answers run out; hence two
    // sleeps and a wait that ends by quitting.
    PlatformPostMessageAtPeek(g_sDx.hWnd, WM_CLOSE, 0, 0, 2);
    dxResetDevice();
    EXPECT_TRUE(l_bQuit);
    EXPECT_EQ(m_cTime.Sleeps(), 2u);
    for (const std::string& call : PlatformD3DTrace()) EXPECT_EQ(call, "TestCooperativeLevel()");
    // Nothing was freed yet, and nothing stays paused.
    EXPECT_NE(m_pBuffer->GetHandle(), nullptr);
    EXPECT_EQ(l_nPauseCount, 0);
    g_sDx.hWnd = nullptr;
}

TEST_F(LostDeviceTest, OnlyTheMainThreadResets) {
    PlatformD3DLoseDevice(g_sDx.pD3DDevice, 0);
    // Direct3D 9 wants Reset on the thread that created the device, so a call from elsewhere must
    // return without touching the device or freeing resources.
    std::thread loading([] { dxResetDevice(); });
    loading.join();
    EXPECT_TRUE(PlatformD3DTrace().empty());
    EXPECT_NE(m_pBuffer->GetHandle(), nullptr);
    // The main thread's next frame end finds the device lost and resets it.
    ASSERT_TRUE(grFrameStart());
    grFrameEnd();
    const Trace trace = PlatformD3DTrace();
    EXPECT_EQ(trace.back(), "SetViewport(0, 0, 800, 600, 0, 1)");
}

TEST_F(LostDeviceTest, TheViewportIsTheBackBufferEvenAfterAResizeWhilePaused) {
    PlatformResizeWindow(g_sDx.hWnd, 1000, 700);
    PostMessageA(g_sDx.hWnd, WM_ENTERSIZEMOVE, 0, 0);
    PostMessageA(g_sDx.hWnd, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(Pump());
    // The drag's pause kept the back buffer; the size follows the client all the same.
    EXPECT_EQ(l_nBackBufferWidth, 1000);
    // The two sizes now differ: 1000 from the client, 800 in the device. The viewport must follow
    // the device's, as one of 1000 x 700 would reach past the 800 x 600 back buffer.
    EXPECT_EQ(g_sDx.sPresentParams.BackBufferWidth, 800u);
    EXPECT_TRUE(PlatformD3DTrace().empty());
    PlatformD3DLoseDevice(g_sDx.pD3DDevice, 0);
    dxResetDevice();
    EXPECT_EQ(PlatformD3DTrace().back(), "SetViewport(0, 0, 800, 600, 0, 1)");
}

TEST_F(LostDeviceTest, AnUnpausedResizeResetsTheBackBuffer) {
    PlatformResizeWindow(g_sDx.hWnd, 1000, 700);
    // No drag and no loss are involved: the changed client size alone leads to a Reset.
    dxOnWindowMoved();
    EXPECT_EQ(g_sDx.sPresentParams.BackBufferWidth, 1000u);
    EXPECT_EQ(PlatformD3DTrace().back(), "SetViewport(0, 0, 1000, 700, 0, 1)");
    // An empty client changes nothing.
    PlatformD3DClearTrace();
    PlatformResizeWindow(g_sDx.hWnd, 0, 0);
    dxOnWindowMoved();
    EXPECT_EQ(l_nBackBufferWidth, 1000);
    EXPECT_EQ(g_sDx.rcClient.right, 1000);
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

class LostDeviceDeathTest : public LostDeviceTest {};

TEST_F(LostDeviceDeathTest, OtherResetFailuresAreReported) {
    PlatformD3DForceResult("IDirect3DDevice9::Reset", D3DERR_DRIVERINTERNALERROR);
    // A lost device is waited out, while another error code ends the program. The pattern contains
    // the text of the checked expression, so rewording that call in the engine means changing it
    // here too.
    EXPECT_DEATH(dxResetDevice(), CheckResultPattern("g_sDx.pD3DDevice->Reset(&g_sDx.sPresentParams)",
                                                     D3DERR_DRIVERINTERNALERROR));
}

TEST_F(LostDeviceDeathTest, AFailedViewportIsReported) {
    // The Reset itself succeeds, so the failure comes from the last step of the device's return.
    PlatformD3DForceResult("IDirect3DDevice9::SetViewport", D3DERR_INVALIDCALL);
    EXPECT_DEATH(dxResetDevice(), CheckResultPattern("g_sDx.pD3DDevice->SetViewport(&vp)", D3DERR_INVALIDCALL));
}

// Switches between windowed and fullscreen use.
class SwitchTest : public CEngineTest {};

TEST_F(SwitchTest, LeavingAFullscreenGameGivesASmallWindowAndComingBackFullscreen) {
    Start();
    dxSetFullscreen();
    SPlatformWindowInfo info;
    ASSERT_TRUE(PlatformWindowInfo(g_sDx.hWnd, &info));
    EXPECT_EQ(info.style, 0x90080000u);
    EXPECT_EQ(info.cursor, nullptr);
    EXPECT_EQ(g_sDx.sPresentParams.Windowed, FALSE);
    EXPECT_EQ(g_sDx.sPresentParams.BackBufferWidth, 1024u);
    EXPECT_EQ(l_nBackBufferWidth, 1024);

    // Leaving has to give up the fullscreen device without forgetting that fullscreen was asked
    // for; bWindowed keeps the wish while sPresentParams.Windowed tells what the device is now.
    PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 0, 0);
    ASSERT_TRUE(Pump());
    // Windowed at the top left, 640 x 480 outside; the back buffer keeps the client
    // read before the move; the wish for fullscreen stays.
    ASSERT_TRUE(PlatformWindowInfo(g_sDx.hWnd, &info));
    EXPECT_EQ(info.style, 0x10CF0000u);
    EXPECT_EQ(info.cursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(info.window.left, 0);
    EXPECT_EQ(info.window.top, 0);
    EXPECT_EQ(info.window.right, 640);
    EXPECT_EQ(info.window.bottom, 480);
    EXPECT_EQ(g_sDx.sPresentParams.Windowed, TRUE);
    EXPECT_EQ(g_sDx.sPresentParams.BackBufferWidth, 800u);
    EXPECT_EQ(g_sDx.bWindowed, 0);
    EXPECT_FALSE(l_bActive);

    PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(g_sDx.sPresentParams.Windowed, FALSE);
    EXPECT_TRUE(l_bActive);
    EXPECT_EQ(l_nPauseCount, 0);
    // Each change of mode makes a new device: windowed at the start, fullscreen, windowed on
    // leaving and fullscreen on the return.
    EXPECT_EQ(PlatformD3DCreateDeviceCalls().size(), 4u);
}

TEST_F(SwitchTest, ASwitchWaitsForTheLoadingScreensFrame) {
    Start();
    IDirect3DDevice9* const device = g_sDx.pD3DDevice;
    IDirect3DDevice9* during = nullptr;
    size_t tries = 0;
    EXPECT_TRUE(AsksForTheFrameLock([] { dxSetFullscreen(); },
                                    [&] {
                                        during = g_sDx.pD3DDevice;
                                        tries = PlatformD3DCreateDeviceCalls().size();
                                    }));
    // The windowed device was still there while the frame was drawn.
    EXPECT_EQ(during, device);
    // Start's own call is the single one so far; the switch adds its call after it gets the lock.
    EXPECT_EQ(tries, 1u);
    EXPECT_EQ(g_sDx.sPresentParams.Windowed, FALSE);
    EXPECT_EQ(PlatformD3DCreateDeviceCalls().size(), 2u);
}

TEST_F(SwitchTest, ASwitchWithoutAChoiceDoesNothing) {
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    // Windowed support alone, the reverse of the fullscreen-only start-up test, so the switch
    // finds no mode to change to.
    script.adapters[0].support = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true}};
    PlatformD3DSetScript(script);
    Start();
    IDirect3DDevice9* device = g_sDx.pD3DDevice;
    dxSetFullscreen();
    EXPECT_EQ(g_sDx.pD3DDevice, device);
    EXPECT_EQ(g_sDx.bWindowed, 1);
    // The count backs up the pointer check above, since a new device could happen to get the old
    // one's address.
    EXPECT_EQ(PlatformD3DCreateDeviceCalls().size(), 1u);
}

// The window procedure, one message at a time on a started engine.
class WindowProcedureTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
    }
    // Calls the procedure directly and not through the queue, so the effects and the result are
    // there as soon as it returns.
    static LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return dxWndProc(g_sDx.hWnd, message, wParam, lParam);
    }
};

// Globals because the hook is a plain function. The result decides whether the engine goes on with
// the message, and the test sets it before each use.
LRESULT s_nHookResult = 0;
UINT s_nHookSaw = 0;
LRESULT Hook(HWND, UINT message, WPARAM, LPARAM) {
    s_nHookSaw = message;
    return s_nHookResult;
}

TEST_F(WindowProcedureTest, MessagesSetKeysMouseAndPauses) {
    struct SCase {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // A key and the down state it has afterwards; -1 for none.
        int key;
        uint8_t down;
        bool handledByDefault;
        int32_t pauseCount;
    };
    // The rows run in order on one engine and build on each other: the drag's beginning leaves a
    // pause of 1, which its end takes back to 0. System keys, screen saver and monitor power are
    // swallowed, so they reach neither the key table nor the default procedure. The monitor power
    // row adds 2 because Windows uses the low four bits of the command itself, and they must be
    // masked off before comparing.
    const SCase cases[] = {
        {"key down", WM_KEYDOWN, 'A', 0, 'A', 1, true, 0},
        {"key up", WM_KEYUP, 'A', 0, 'A', 0, true, 0},
        {"key past the table", WM_KEYDOWN, 256, 0, -1, 0, true, 0},
        {"system key", WM_SYSKEYDOWN, VK_MENU, 0, VK_MENU, 0, false, 0},
        {"system key up", WM_SYSKEYUP, VK_F4, 0, VK_F4, 0, false, 0},
        {"system character", WM_SYSCHAR, ' ', 0, ' ', 0, false, 0},
        {"left button", WM_LBUTTONDOWN, 0, 0, VK_LBUTTON, 1, true, 0},
        {"right button", WM_RBUTTONDOWN, 0, 0, VK_RBUTTON, 1, true, 0},
        {"right button up", WM_RBUTTONUP, 0, 0, VK_RBUTTON, 0, true, 0},
        {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, -1, 0, false, 0},
        {"monitor power, system bits", WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0, -1, 0, false, 0},
        {"other command", WM_SYSCOMMAND, 0xF060, 0, -1, 0, true, 0},
        {"activation again", WM_ACTIVATEAPP, 1, 0, -1, 0, true, 0},
        {"drag begins", WM_ENTERSIZEMOVE, 0, 0, -1, 0, true, 1},
        {"drag ends", WM_EXITSIZEMOVE, 0, 0, -1, 0, true, 0},
        {"other message", 0x0400, 0, 0, -1, 0, true, 0},
    };
    for (const SCase& c : cases) {
        // The platform's counter keeps running, so the difference is compared. The result cannot
        // tell the cases apart, being 0 for both.
        const uint32_t defaults = PlatformDefWindowProcCount();
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam), 0) << c.what;
        if (c.key >= 0) {
            EXPECT_EQ(l_arrKeyDown[c.key], c.down) << c.what;
        }
        EXPECT_EQ(PlatformDefWindowProcCount() - defaults, c.handledByDefault ? 1u : 0u) << c.what;
        EXPECT_EQ(l_nPauseCount, c.pauseCount) << c.what;
        EXPECT_EQ(l_bActive != 0, c.pauseCount == 0) << c.what;
    }
    // Key 256 cut down to a byte would be 0, so this entry shows whether the row past the table
    // wrapped round.
    EXPECT_EQ(l_arrKeyDown[0], 0);
}

TEST_F(WindowProcedureTest, TheMouseMapsTheBackBufferToMinusOneToOne) {
    // The low half is x and the high half y, each mapped as 2 * position / size - 1: 400 of 800
    // gives 0 and 150 of 600 gives -0.5.
    Send(WM_MOUSEMOVE, 0, 400 | (150 << 16));
    EXPECT_EQ(g_cInput.m_fMouseX, 0.0f);
    EXPECT_EQ(g_cInput.m_fMouseY, -0.5f);
    Send(WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(g_cInput.m_fMouseX, -1.0f);
    EXPECT_EQ(g_cInput.m_fMouseY, -1.0f);
    // Unsigned halves, y not flipped.
    Send(WM_MOUSEMOVE, 0, static_cast<LPARAM>(0xFFFF0320u));
    EXPECT_EQ(g_cInput.m_fMouseX, 1.0f);
    // The high half 0xFFFF is read as 65535 and gives about 217.45; taken as a signed -1 it would
    // land just below -1. The low half 0x0320 is 800, the right edge.
    EXPECT_EQ(g_cInput.m_fMouseY, 2.0f * 65535.0f / 600.0f - 1.0f);
    // Without a back buffer an axis keeps its value.
    l_nBackBufferWidth = 0;
    // With the width at 0 the division for x is skipped and the 1.0 from before stays, while y
    // still moves: 300 of 600 gives 0.
    Send(WM_MOUSEMOVE, 0, 400 | (300 << 16));
    EXPECT_EQ(g_cInput.m_fMouseX, 1.0f);
    EXPECT_EQ(g_cInput.m_fMouseY, 0.0f);
}

TEST_F(WindowProcedureTest, AHookSeesMessagesFirstAndZeroEndsTheirHandling) {
    dxSetWndProcHook(Hook);
    s_nHookResult = 0;
    const uint32_t defaults = PlatformDefWindowProcCount();
    // A hook result of 0 ends the handling: the key stays up and the default procedure is not
    // called. With 1, further down, the same message reaches the key table.
    EXPECT_EQ(Send(WM_KEYDOWN, 'B'), 0);
    EXPECT_EQ(s_nHookSaw, WM_KEYDOWN);
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('B')], 0);
    EXPECT_EQ(PlatformDefWindowProcCount(), defaults);
    s_nHookResult = 1;
    Send(WM_KEYDOWN, 'B');
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('B')], 1);
    dxSetWndProcHook(nullptr);
    s_nHookSaw = 0;
    Send(WM_KEYUP, 'B');
    EXPECT_EQ(s_nHookSaw, 0u);
}

TEST_F(WindowProcedureTest, TheFirstHiddenCursorIsTheOneRestored) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Windowed, the cursor is left alone.
    Send(WM_SETCURSOR);
    EXPECT_EQ(PlatformCurrentCursor(), arrow);
    g_sDx.bWindowed = 0;
    Send(WM_SETCURSOR);
    // By now the current cursor is already null. Saving it again would overwrite the arrow, and
    // the window's destruction would have nothing to restore.
    Send(WM_SETCURSOR);
    EXPECT_EQ(PlatformCurrentCursor(), nullptr);
    EXPECT_EQ(g_sDx.hSavedCursor, arrow);
    ASSERT_TRUE(DestroyWindow(g_sDx.hWnd));
    g_sDx.hWnd = nullptr;
    EXPECT_EQ(PlatformCurrentCursor(), arrow);
    // Destroying the window ends the message loop, which Pump reports as false.
    EXPECT_FALSE(Pump());
}

TEST_F(WindowProcedureTest, DestroyingWithoutASavedCursorLeavesTheCursor) {
    // With the cursor already null and none saved, destruction must not put an arrow or any other
    // cursor in its place.
    SetCursor(nullptr);
    ASSERT_TRUE(DestroyWindow(g_sDx.hWnd));
    g_sDx.hWnd = nullptr;
    EXPECT_EQ(PlatformCurrentCursor(), nullptr);
    EXPECT_FALSE(Pump());
}

}  // namespace
