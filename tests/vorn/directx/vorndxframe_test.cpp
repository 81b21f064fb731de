// Pauses of game time, the message pump, the engine frame update and the device frame.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/window/keyboard.h"
#include "platform/window/windowscript.h"
#include "tests/support/dxfixtures.h"
#include "vorn/cframetimer.h"
#include "vorn/cinput.h"
#include "vorn/cloadscreen.h"
#include "vorn/directx/vorndx.h"
#include "vorn/timer.h"

namespace {

typedef std::vector<std::string> Trace;

// The frame defaults, in their order.
const Trace l_aDefaults = {"Clear(0, 3, 0, 0, 0)",   "SetRenderState(22, 1)",    "SetRenderState(7, 1)",
                           "SetRenderState(23, 7)",  "SetRenderState(136, 1)",   "SetRenderState(27, 1)",
                           "SetRenderState(19, 5)",  "SetRenderState(20, 6)",    "SetSamplerState(0, 6, 2)",
                           "SetSamplerState(0, 5, 2)"};

Trace Concat(Trace a, const Trace& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Caption() {
    SPlatformWindowInfo info;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // compile only in void functions.
    EXPECT_TRUE(PlatformWindowInfo(g_sDx.hWnd, &info));
    return info.caption;
}

// A loading screen that draws nothing; only its presence and lock matter here.
class CIdleLoadScreen : public CLoadScreen {
public:
    bool Step() override { return false; }
    void Draw() override {}
};

class FrameTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
    }
    // A frame's end, after a scene that began.
    static void EndFrame() {
        // dxFrameEnd ends a scene, so one must be open. Beginning it on the device itself, not
        // through dxFrameStart, leaves out the engine frame update, its message pump and the
        // default states.
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
        dxFrameEnd();
    }
    // Takes the activation away through the window's own messages, then empties the trace so that
    // a test sees only the device calls made from here on.
    void Deactivate() {
        PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 0, 0);
        ASSERT_TRUE(Pump());
        ASSERT_FALSE(l_bActive);
        PlatformD3DClearTrace();
    }
};

// Each row starts at count 1. A resume lowers the count but not below 0, and the engine is active
// only at 0, yet a resume thaws the clock at any count: RPPR goes 1, 0, 1, 2, 1 and ends inactive
// with the clock running.
TEST(PauseTest, PausesNestAndEveryResumeLetsTheClockRun) {
    struct SCase {
        const char* steps;  // P pause, R resume, from the load values
        int32_t count;
        bool active;
        bool frozen;
    };
    const SCase cases[] = {
        {"", 1, false, false},   {"R", 0, true, false},    {"RR", 0, true, false},
        {"RP", 1, false, true},  {"RPPR", 1, false, false}, {"RPPRR", 0, true, false},
        {"P", 2, false, true},
    };
    for (const SCase& c : cases) {
        dxResetModuleVariables();
        TimerThaw();
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'P')
                dxPauseTime();
            else
                dxResumeTime();
        }
        EXPECT_EQ(l_nPauseCount, c.count) << c.steps;
        EXPECT_EQ(l_bActive != 0, c.active) << c.steps;
        EXPECT_EQ(g_nTimerFrozen != 0, c.frozen) << c.steps;
    }
    TimerThaw();
    dxResetModuleVariables();
}

TEST_F(FrameTest, AnActivationUndoesEveryPause) {
    // Start-up left the count at 0, so three pauses make 3. One activation then sets it to 0
    // instead of taking one off.
    for (int i = 0; i < 3; ++i) dxPauseTime();
    // The window's last activation was at its creation.
    l_nLastActivate = 0;
    EXPECT_EQ(l_nPauseCount, 3);
    PostMessageA(g_sDx.hWnd, WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(l_nPauseCount, 0);
    EXPECT_TRUE(l_bActive);
}

TEST_F(FrameTest, DraggingTheWindowStopsTheClock) {
    PostMessageA(g_sDx.hWnd, WM_ENTERSIZEMOVE, 0, 0);
    ASSERT_TRUE(Pump());
    const float before = TimerSeconds();
    // Time that passes during the drag is dropped, not made up later: these 5000 ms add nothing,
    // and the 1000 ms after the drag add one second.
    m_cTime.Advance(5000);
    EXPECT_EQ(TimerSeconds(), before);
    PostMessageA(g_sDx.hWnd, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(Pump());
    m_cTime.Advance(1000);
    EXPECT_FLOAT_EQ(TimerSeconds(), before + 1.0f);
}

TEST_F(FrameTest, AFrameBeginsTheSceneAndSetsTheDefaults) {
    ASSERT_TRUE(dxFrameStart());
    dxFrameEnd();
    // The whole trace is compared, so this also shows that the frame update inside dxFrameStart
    // adds no device call of its own.
    EXPECT_EQ(PlatformD3DTrace(), Concat(Concat({"BeginScene()"}, l_aDefaults), {"EndScene()", "Present()"}));
}

TEST_F(FrameTest, TheDefaultsAreSetEvenWhenTheSceneDoesNotBegin) {
    // A call with a forced failure leaves no entry in the trace, so the expected trace is the
    // defaults without BeginScene().
    PlatformD3DForceResult("IDirect3DDevice9::BeginScene", D3DERR_INVALIDCALL);
    dxFreezeClock();
    EXPECT_FALSE(dxFrameStart());
    EXPECT_EQ(PlatformD3DTrace(), l_aDefaults);
    // Only a scene that began thaws the clock.
    EXPECT_NE(g_nTimerFrozen.load(), 0u);
}

TEST_F(FrameTest, AnInactiveFrameBeginWaitsForTheActivationWithoutAJump) {
    Deactivate();
    const float before = TimerSeconds();
    const uint32_t frames = g_nFrameCount;
    // The activation enters the queue at the fifth peek. An update on an empty queue peeks once,
    // so four updates find nothing, and each is followed by a sleep of 100 ms.
    PlatformPostMessageAtPeek(g_sDx.hWnd, WM_ACTIVATEAPP, 1, 0, 5);
    ASSERT_TRUE(dxFrameStart());
    // A sleep after each of five frame updates, the fifth of which brought the
    // activation, and one more update after the wait. Game time moved on by the last
    // sleep only, which came after the activation.
    EXPECT_EQ(m_cTime.Sleeps(), 5u);
    EXPECT_EQ(m_cTime.Slept(), 500u);
    EXPECT_EQ(g_nFrameCount, frames + 6);
    EXPECT_NEAR(TimerSeconds() - before, 0.1f, 0.001f);
    EXPECT_EQ(PlatformD3DTrace().front(), "BeginScene()");
    dxFrameEnd();
}

TEST_F(FrameTest, ClosingTheWindowWhileInactiveEndsTheWait) {
    Deactivate();
    PostMessageA(g_sDx.hWnd, WM_CLOSE, 0, 0);
    // The quit has to end the wait with false; otherwise dxFrameStart would go on waiting, as no
    // activation can reach a closed window.
    EXPECT_FALSE(dxFrameStart());
    EXPECT_EQ(m_cTime.Sleeps(), 1u);
    EXPECT_TRUE(PlatformD3DTrace().empty());
    EXPECT_FALSE(IsWindow(g_sDx.hWnd));
    g_sDx.hWnd = nullptr;
    // From now on every frame update reports the quit, and still counts and reads keys.
    const uint32_t frames = g_nFrameCount;
    PlatformSetKeyDown('K', true);
    EXPECT_FALSE(EngineFrame());
    EXPECT_EQ(g_nFrameCount, frames + 1);
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('K')], 1);
}

TEST_F(FrameTest, AnInactiveFrameOnAnotherThreadIsRefusedAtOnce) {
    Deactivate();
    const uint32_t frames = g_nFrameCount;
    // Starts as true so that only dxFrameStart can make it false. Window messages reach only the
    // thread that made the window, so a wait on the loading thread would never see the activation.
    bool began = true;
    std::thread loading([&] { began = dxFrameStart(); });
    loading.join();
    EXPECT_FALSE(began);
    EXPECT_EQ(m_cTime.Sleeps(), 0u);
    EXPECT_EQ(g_nFrameCount, frames);
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

TEST_F(FrameTest, PresentOnlyWhileActiveAndOnlyALostDeviceIsReset) {
    struct SCase {
        const char* what;
        bool active;
        HRESULT present;
        bool reset;
    };
    // A reset follows only the lost device and the driver error. E_FAIL is a failure but leads to
    // no reset, and S_FALSE differs from D3D_OK but still counts as success.
    const SCase cases[] = {
        {"active", true, D3D_OK, false},
        {"inactive", false, D3D_OK, false},
        {"lost", true, D3DERR_DEVICELOST, true},
        {"driver error", true, D3DERR_DRIVERINTERNALERROR, true},
        {"other failure", true, E_FAIL, false},
        {"other success", true, S_FALSE, false},
    };
    for (const SCase& c : cases) {
        l_bActive = c.active ? 1 : 0;
        if (c.present != D3D_OK) PlatformD3DForceResult("IDirect3DDevice9::Present", c.present);
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
        // Cleared after BeginScene(), so entry 0 is EndScene() and entry 1, if the frame was
        // presented, is Present().
        PlatformD3DClearTrace();
        dxFrameEnd();
        const Trace trace = PlatformD3DTrace();
        const bool presented = trace.size() > 1 && trace[1] == "Present()";
        EXPECT_EQ(presented, c.active && SUCCEEDED(c.present)) << c.what;
        bool reset = false;
        for (const std::string& call : trace) reset = reset || call.rfind("Reset(", 0) == 0;
        EXPECT_EQ(reset, c.reset) << c.what;
    }
    l_bActive = 1;
}

TEST_F(FrameTest, TheCaptionShowsTheRateEverySixteenthFrame) {
    g_pcFrameTimer = new CFrameTimer;
    // Frames 1 to 15 leave the caption alone; the sixteenth writes it and sets l_nFpsFrame back to
    // 0.
    for (int frame = 1; frame <= 15; ++frame) EndFrame();
    EXPECT_EQ(Caption(), "The name of the game");
    EndFrame();
    // A step of 0 s shows at most 100000 frames a second.
    EXPECT_EQ(Caption(), "100000.00 fps");
    EXPECT_EQ(l_nFpsFrame, 0u);

    // Switched off, the caption stays and the count stands still; so with a loading screen.
    SetWindowTextA(g_sDx.hWnd, "kept");
    g_bShowFps = 0;
    // Twenty frames are more than the sixteen a new caption takes, so a count that still ran would
    // have replaced the text.
    for (int frame = 0; frame < 20; ++frame) EndFrame();
    g_bShowFps = 1;
    CIdleLoadScreen screen;
    g_pcLoadScreen = &screen;
    for (int frame = 0; frame < 20; ++frame) EndFrame();
    // The screen lives on the stack, so the global pointer is cleared before the screen goes out
    // of scope.
    g_pcLoadScreen = nullptr;
    EXPECT_EQ(Caption(), "kept");
    EXPECT_EQ(l_nFpsFrame, 0u);
}

TEST_F(FrameTest, TheRateIsTheInverseOfTheSmoothedStep) {
    g_pcFrameTimer = new CFrameTimer;
    // Sixteen frames 20 ms apart fill the timer's window with that step.
    for (int frame = 0; frame < 32; ++frame) {
        m_cTime.Advance(20);
        g_pcFrameTimer->Update();
    }
    // With the count at 15 the next frame is the sixteenth and writes the caption: 1 / 0.020 s =
    // 50.
    l_nFpsFrame = 15;
    EndFrame();
    EXPECT_EQ(Caption(), "50.00 fps");
}

TEST_F(FrameTest, EngineFrameCountsReadsKeysAndPumps) {
    const uint32_t frames = g_nFrameCount;
    PlatformSetKeyDown(VK_SPACE, true);
    // W arrives as a message only and is not set down on the platform's keyboard. That makes the
    // order visible: the message reaches l_arrKeyDown, while g_cInput has already done its reading
    // for this frame.
    PostMessageA(g_sDx.hWnd, WM_KEYDOWN, 'W', 0);
    EXPECT_TRUE(EngineFrame());
    EXPECT_EQ(g_nFrameCount, frames + 1);
    EXPECT_TRUE(g_cInput.IsDown(VK_SPACE));
    // The message came after the keyboard was read.
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('W')], 1);
    EXPECT_FALSE(g_cInput.WasPressed('W'));
    PlatformSetKeyDown(VK_SPACE, false);
}

TEST_F(FrameTest, MessagesAfterTheQuitStayQueued) {
    PostMessageA(g_sDx.hWnd, WM_KEYDOWN, 'A', 0);
    PostMessageA(nullptr, WM_QUIT, 0, 0);
    PostMessageA(g_sDx.hWnd, WM_KEYDOWN, 'B', 0);
    // The pump works in posting order and stops at the quit: A is dispatched, the quit is taken, B
    // is left in the queue.
    EXPECT_FALSE(Pump());
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('A')], 1);
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('B')], 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('B'));
    // The quit is kept: the pump takes nothing more.
    EXPECT_FALSE(Pump());
    EXPECT_EQ(l_arrKeyDown[static_cast<uint8_t>('B')], 0);
}

// gtest runs suites whose names end in DeathTest before the others; the fixture itself is
// unchanged.
class FrameDeathTest : public FrameTest {};

TEST_F(FrameDeathTest, FailedDefaultsQuoteTheirCalls) {
    struct SCase {
        const char* method;
        // Which call of the method fails, counted from 1: call 4 of SetRenderState is the fourth
        // one in l_aDefaults, state 136.
        uint32_t call;
        const char* text;
    };
    const SCase cases[] = {
        {"IDirect3DDevice9::Clear", 1,
         "dev->Clear(0,NULL,D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER ,D3DXCOLOR(0.0f,0.0f,0.0f,0.0f), 0.0f, 0)"},
        {"IDirect3DDevice9::SetRenderState", 1, "dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)"},
        {"IDirect3DDevice9::SetRenderState", 4, "dev->SetRenderState(D3DRS_CLIPPING ,TRUE)"},
        {"IDirect3DDevice9::SetRenderState", 7, "dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)"},
        {"IDirect3DDevice9::SetSamplerState", 2, "dev->SetSamplerState(0,D3DSAMP_MAGFILTER,D3DTEXF_LINEAR)"},
    };
    // Each forced failure happens in the child process that EXPECT_DEATH starts, so the parent's
    // device stays intact for the next row.
    for (const SCase& c : cases) {
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(c.method, D3DERR_INVALIDCALL, c.call);
                dxFrameStart();
            },
            CheckResultPattern(c.text, D3DERR_INVALIDCALL))
            << c.text;
    }
    ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DDevice9::EndScene", D3DERR_INVALIDCALL);
            dxFrameEnd();
        },
        CheckResultPattern("g_sDx.pD3DDevice->EndScene()", D3DERR_INVALIDCALL));
}

}  // namespace
