// The device-level frame operations, the pause of game time and the engine frame update.
#include <algorithm>
#include <cstdio>

#include "platform/d3dx/d3dx9math.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"
#include "vorn/cframetimer.h"
#include "vorn/cinput.h"
#include "vorn/cloadscreen.h"
#include "vorn/csoundmanager.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/timer.h"

void dxFreezeClock() { TimerFreeze(); }

void dxThawClock() { TimerThaw(); }

void dxPauseTime() {
    dxFreezeClock();
    if (++l_nPauseCount == 1) l_bActive = 0;
}

void dxResumeTime() {
    if (--l_nPauseCount <= 0) {
        l_nPauseCount = 0;
        l_bActive = 1;
    }
    // An inner resume of nested pauses lets the clock run; the frame begin freezes it
    // again while the application is inactive.
    dxThawClock();
}

bool dxPumpMessages() {
    if (l_bQuit) return false;
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Messages after the quit stay queued.
        l_bQuit = msg.message == WM_QUIT;
        if (l_bQuit) return false;
    }
    return true;
}

bool EngineFrame() {
    ++g_nFrameCount;
    g_cInput.Update();
    if (g_pcSoundMan) g_pcSoundMan->Update();
    return dxPumpMessages();
}

bool dxFrameStart() {
    FailAssert(g_sDx.pD3DDevice);
    if (!g_sDx.pD3DDevice) return false;
    if (!l_bActive) {
        // The wait runs the engine frame update, which belongs to the main thread; a
        // frame on another thread (the loading screen's, which holds its lock) is
        // refused at once instead.
        if (!dxIsMainThread()) return false;
        dxFreezeClock();
        while (!l_bActive && EngineFrame()) PlatformSleep(100);
        if (!EngineFrame()) {
            PlatformSleep(100);
            return false;
        }
        dxThawClock();
    }
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    const bool began = !FAILED(dev->BeginScene());
    if (began) dxThawClock();
    // The frame's defaults, whether or not the scene began.
    CheckResult(dev->Clear(0,NULL,D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER ,D3DXCOLOR(0.0f,0.0f,0.0f,0.0f), 0.0f, 0));
    CheckResult(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    CheckResult(dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE));
    CheckResult(dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL));
    CheckResult(dev->SetRenderState(D3DRS_CLIPPING ,TRUE));
    CheckResult(dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE));
    CheckResult(dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    CheckResult(dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    CheckResult(dev->SetSamplerState(0,D3DSAMP_MINFILTER,D3DTEXF_LINEAR));
    CheckResult(dev->SetSamplerState(0,D3DSAMP_MAGFILTER,D3DTEXF_LINEAR));
    return began;
}

void dxFrameEnd() {
    CheckResult(g_sDx.pD3DDevice->EndScene());
    if (l_bActive) {
        const HRESULT hr = g_sDx.pD3DDevice->Present(NULL, NULL, NULL, NULL);
        if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR) dxResetDevice();
    }
    if (g_bShowFps && !g_pcLoadScreen) {
        l_nFpsFrame = (l_nFpsFrame + 1) % 16;
        if (l_nFpsFrame == 0) {
            const float delta = g_pcFrameTimer ? g_pcFrameTimer->GetDelta() : 0.0f;
            char caption[256];
            std::snprintf(caption, sizeof(caption), "%0.2f fps", 1.0f / std::max(delta, 0.00001f));
            SetWindowTextA(g_sDx.hWnd, caption);
        }
    }
}
