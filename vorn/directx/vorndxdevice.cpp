// The windowed start-up and shut-down, the Direct3D device's creation, release, reset
// and mode switches, and the window procedure.
#include <cstring>

#include "platform/os/clock.h"
#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "vorn/cframetimer.h"
#include "vorn/cinput.h"
#include "vorn/cloadscreen.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"

namespace {

const DWORD l_nStartUpStyle = 0x10CF0000u;     // WS_OVERLAPPEDWINDOW | WS_VISIBLE
const DWORD l_nFullscreenStyle = 0x90080000u;  // WS_POPUP | WS_VISIBLE | WS_SYSMENU
const WORD l_nIconResource = 102;

const DWORD l_aBehaviorFlags[] = {
    D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING,
    D3DCREATE_HARDWARE_VERTEXPROCESSING,
    D3DCREATE_MIXED_VERTEXPROCESSING,
    D3DCREATE_SOFTWARE_VERTEXPROCESSING,
};

// Level 1 is no multisampling too: the non-maskable type is not used.
const D3DMULTISAMPLE_TYPE l_aMultiSampleTypes[] = {
    D3DMULTISAMPLE_NONE,      D3DMULTISAMPLE_NONE,      D3DMULTISAMPLE_2_SAMPLES,
    D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_5_SAMPLES,
    D3DMULTISAMPLE_6_SAMPLES, D3DMULTISAMPLE_7_SAMPLES, D3DMULTISAMPLE_8_SAMPLES,
};

// A reset in progress: the wait pumps messages, whose handling may ask for another.
bool l_bResetting = false;

// While a loading screen draws frames, the device and the resources' handles change
// only under its lock.
class CLoadScreenLock {
public:
    CLoadScreenLock() : m_pScreen(g_pcLoadScreen) {
        if (m_pScreen) m_pScreen->Lock();
    }
    ~CLoadScreenLock() {
        if (m_pScreen) m_pScreen->Unlock();
    }
    CLoadScreenLock(const CLoadScreenLock&) = delete;
    CLoadScreenLock& operator=(const CLoadScreenLock&) = delete;

private:
    CLoadScreen* const m_pScreen;
};

void CreateMainWindow() {
    WNDCLASSA wndclass;
    std::memset(&wndclass, 0, sizeof(wndclass));
    wndclass.lpfnWndProc = dxWndProc;
    wndclass.hInstance = g_sDx.hInstance;
    wndclass.hIcon = LoadIconA(g_sDx.hInstance, MAKEINTRESOURCEA(l_nIconResource));
    wndclass.lpszClassName = g_strWindowTitle;
    RegisterClassA(&wndclass);
    RECT rc = {0, 0, g_nWindowWidth, g_nWindowHeight};
    AdjustWindowRect(&rc, l_nStartUpStyle, FALSE);
    g_sDx.hWnd = CreateWindowExA(0, g_strWindowTitle, g_strWindowTitle, l_nStartUpStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                 rc.right - rc.left, rc.bottom - rc.top, NULL, NULL, g_sDx.hInstance, NULL);
    if (!g_sDx.hWnd) FailReportHere("Failed to create window");
}

// The present parameters of the chosen adapter and mode; the back buffer is the client
// in a window and the mode in fullscreen.
void FillPresentParams(const SAdapter* adapter, const SDisplayMode* mode) {
    D3DPRESENT_PARAMETERS& pp = g_sDx.sPresentParams;
    std::memset(&pp, 0, sizeof(pp));
    if (g_sDx.bWindowed) {
        pp.BackBufferWidth = static_cast<UINT>(g_sDx.rcClient.right - g_sDx.rcClient.left);
        pp.BackBufferHeight = static_cast<UINT>(g_sDx.rcClient.bottom - g_sDx.rcClient.top);
    } else {
        pp.BackBufferWidth = static_cast<UINT>(mode->width);
        pp.BackBufferHeight = static_cast<UINT>(mode->height);
    }
    pp.BackBufferFormat = mode->backBufferFormat;
    pp.BackBufferCount = 1;
    pp.MultiSampleQuality = 0;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = g_sDx.hWnd;
    pp.Windowed = g_sDx.bWindowed;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = dxFindDepthFormat(adapter->nr, adapter->devType, mode->format, mode->backBufferFormat);
    pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    l_nBackBufferWidth = static_cast<int32_t>(pp.BackBufferWidth);
    l_nBackBufferHeight = static_cast<int32_t>(pp.BackBufferHeight);
}

// One CreateDevice try; a device that came with another result than D3D_OK is let go.
HRESULT TryCreateDevice(const SAdapter* adapter, DWORD behaviorFlags, D3DMULTISAMPLE_TYPE multiSample) {
    if (g_sDx.pD3DDevice) {
        g_sDx.pD3DDevice->Release();
        g_sDx.pD3DDevice = nullptr;
    }
    g_sDx.sPresentParams.MultiSampleType = multiSample;
    return g_sDx.pD3D->CreateDevice(adapter->nr, adapter->devType, g_sDx.hWnd, behaviorFlags | D3DCREATE_MULTITHREADED,
                                    &g_sDx.sPresentParams, &g_sDx.pD3DDevice);
}

// Sleeps in 100 ms steps while the device is lost, pumping messages; false when the
// window closed meanwhile.
bool WaitWhileLost() {
    while (g_sDx.pD3DDevice->TestCooperativeLevel() == D3DERR_DEVICELOST) {
        PlatformSleep(100);
        if (!dxPumpMessages()) return false;
    }
    return true;
}

// The device released and made again in the other mode.
void SwitchDevice(uint8_t bWindowed) {
    CLoadScreenLock lock;
    dxReleaseDevice();
    g_sDx.bWindowed = bWindowed;
    dxCreateDevice();
}

}  // namespace

int32_t WinMain(HINSTANCE hInstance, HINSTANCE, char* strCmdLine, int32_t, int32_t (*pfnGameMain)()) {
    if (!pfnGameMain) FailReportHere("No game entry for WinMain");
    l_idMainThread = std::this_thread::get_id();
    std::memset(&g_sDx, 0, sizeof(g_sDx));
    g_sDx.pAdapters = new CLinkedListPtr<SAdapter>;
    if (strCmdLine && *strCmdLine) g_sDx.nMultiSample = dxReadMultiSample(strCmdLine);
    g_sDx.bWindowed = 1;
    g_sDx.hInstance = hInstance;
    CFrameTimer::InitInstance();
    dxInit();
    ShowWindow(g_sDx.hWnd, SW_SHOW);
    if (EngineFrame()) pfnGameMain();
    dxShutdown();
    delete g_sDx.pAdapters;
    g_sDx.pAdapters = nullptr;
    return 0;
}

void dxInit() {
    g_sDx.pD3D = Direct3DCreate9(0x80000020u);
    if (!g_sDx.pD3D) FailReportHere("Failed to create Direct3D");
    dxEnumAdapters();
    if (!g_sDx.hWnd) CreateMainWindow();
    if (!g_sDx.hFocusWnd) g_sDx.hFocusWnd = g_sDx.hWnd;
    g_sDx.dwWindowStyle = static_cast<uint32_t>(GetWindowLongA(g_sDx.hWnd, GWL_STYLE));
    GetWindowRect(g_sDx.hWnd, &g_sDx.rcWindow);
    GetClientRect(g_sDx.hWnd, &g_sDx.rcClient);
    l_nBackBufferWidth = g_sDx.rcClient.right - g_sDx.rcClient.left;
    l_nBackBufferHeight = g_sDx.rcClient.bottom - g_sDx.rcClient.top;
    dxChooseWindowedMode();
    dxChooseFullscreenMode();
    if (!g_sDx.pWindowedAdapter && !g_sDx.pFullscreenAdapter) FailReportHere("Failed to find suitable DirectX mode!");
    // Without a usable windowed mode the game starts fullscreen.
    g_sDx.bWindowed = g_sDx.pWindowedAdapter != nullptr;
    g_pcDeviceResources = new CD3DDeviceResources;
    g_pcFxMan = new CFxManager("FX\\");
    dxCreateDevice();
}

void dxCreateDevice() {
    dxPauseTime();
    SAdapter* adapter = g_sDx.bWindowed ? g_sDx.pWindowedAdapter : g_sDx.pFullscreenAdapter;
    SDisplayMode* mode = g_sDx.bWindowed ? g_sDx.pWindowedMode : g_sDx.pFullscreenMode;
    FailAssert(adapter && mode);
    SetClassLongPtrA(g_sDx.hWnd, GCL_HCURSOR,
                     g_sDx.bWindowed ? reinterpret_cast<LONG_PTR>(LoadCursorA(NULL, IDC_ARROW)) : 0);
    SetWindowLongA(g_sDx.hWnd, GWL_STYLE,
                   static_cast<LONG>(g_sDx.bWindowed ? g_sDx.dwWindowStyle : l_nFullscreenStyle));
    FillPresentParams(adapter, mode);

    D3DCAPS9 caps;
    CheckResult(g_sDx.pD3D->GetDeviceCaps(adapter->nr,adapter->devType,&caps));
    // Below vertex shader 1.1 only software vertex processing serves.
    const bool softwareOnly = (caps.VertexShaderVersion & 0xFFFF) < 0x101;
    HRESULT hr = D3DERR_NOTAVAILABLE;
    for (DWORD behaviorFlags : l_aBehaviorFlags) {
        if (softwareOnly && behaviorFlags != D3DCREATE_SOFTWARE_VERTEXPROCESSING) continue;
        if (g_sDx.nMultiSample > 1) {
            for (int32_t level = g_sDx.nMultiSample; level >= 0; --level) {
                hr = TryCreateDevice(adapter, behaviorFlags, l_aMultiSampleTypes[level]);
                if (hr == D3D_OK) break;
            }
        } else {
            hr = TryCreateDevice(adapter, behaviorFlags, D3DMULTISAMPLE_NONE);
        }
        if (hr == D3D_OK) break;
    }
    // A last result that is no failure code but gave no device is reported all the same.
    if (!g_sDx.pD3DDevice) FailReportResult("hr", hr, __FILE__, __LINE__);
    g_pcDeviceResources->OnResetDevice();
    dxResumeTime();
}

void dxReleaseDevice() {
    dxPauseTime();
    g_pcDeviceResources->OnLostDevice();
    if (g_sDx.pD3DDevice) {
        g_sDx.pD3DDevice->Release();
        g_sDx.pD3DDevice = nullptr;
    }
    dxResumeTime();
}

void dxResetDevice() {
    // Only the thread that made the device may reset it: a frame end elsewhere leaves
    // the lost device to the main thread's next Present.
    if (!g_sDx.pD3DDevice || !dxIsMainThread() || l_bResetting) return;
    l_bResetting = true;
    // From the release of the handles to the new viewport the loading screen draws
    // nothing; a reset that finds the device lost again waits under the lock.
    CLoadScreen* screen = nullptr;
    bool paused = false;
    for (;;) {
        if (!WaitWhileLost()) break;
        if (!paused) {
            screen = g_pcLoadScreen;
            if (screen) screen->Lock();
            dxPauseTime();
            paused = true;
        }
        // Before every try: a switch handled in a wait gave the resources new handles.
        g_pcDeviceResources->OnLostDevice();
        const HRESULT hr = g_sDx.pD3DDevice->Reset(&g_sDx.sPresentParams);
        if (hr == D3DERR_DEVICELOST) {
            // The device may report itself ready again at once: each retry still
            // waits a step and pumps, so that a close ends it.
            PlatformSleep(100);
            if (!dxPumpMessages()) break;
            continue;
        }
        if (FAILED(hr)) FailReportResult("g_sDx.pD3DDevice->Reset(&g_sDx.sPresentParams)", hr, __FILE__, __LINE__);
        g_pcDeviceResources->OnResetDevice();
        // The back buffer's own size: the client may have changed since the parameters.
        D3DVIEWPORT9 vp = {0, 0, g_sDx.sPresentParams.BackBufferWidth, g_sDx.sPresentParams.BackBufferHeight, 0.0f,
                           1.0f};
        CheckResult(g_sDx.pD3DDevice->SetViewport(&vp));
        break;
    }
    if (paused) dxResumeTime();
    if (screen) screen->Unlock();
    l_bResetting = false;
}

void dxSetFullscreen() {
    if (!g_sDx.pFullscreenAdapter) return;
    SwitchDevice(0);
}

void dxSetWindowed() {
    if (!g_sDx.pWindowedAdapter) return;
    // The back buffer keeps the client size read before the move.
    SwitchDevice(1);
    MoveWindow(g_sDx.hWnd, 0, 0, 640, 480, TRUE);
}

void dxOnWindowMoved() {
    const LONG oldWidth = g_sDx.rcClient.right - g_sDx.rcClient.left;
    const LONG oldHeight = g_sDx.rcClient.bottom - g_sDx.rcClient.top;
    RECT client;
    GetWindowRect(g_sDx.hWnd, &g_sDx.rcWindow);
    GetClientRect(g_sDx.hWnd, &client);
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    // A minimised window has no client: the back buffer keeps its size.
    if (width <= 0 || height <= 0) return;
    g_sDx.rcClient = client;
    l_nBackBufferWidth = width;
    l_nBackBufferHeight = height;
    if (l_nPauseCount <= 0 && (width != oldWidth || height != oldHeight)) {
        g_sDx.sPresentParams.BackBufferWidth = static_cast<UINT>(width);
        g_sDx.sPresentParams.BackBufferHeight = static_cast<UINT>(height);
        dxResetDevice();
    }
}

void dxSetWndProcHook(WNDPROC hook) { l_pfnWndProcHook = hook; }

LRESULT dxWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (l_pfnWndProcHook && l_pfnWndProcHook(hWnd, msg, wParam, lParam) == 0) return 0;
    switch (msg) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (wParam < 256) l_arrKeyDown[wParam] = msg == WM_KEYDOWN;
            break;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            // No system menu by keyboard; Alt+F4 is the input state's.
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            l_arrKeyDown[VK_LBUTTON] = msg == WM_LBUTTONDOWN;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            l_arrKeyDown[VK_RBUTTON] = msg == WM_RBUTTONDOWN;
            break;
        case WM_MOUSEMOVE: {
            // Unsigned halves of lParam; an axis without a back buffer keeps its value.
            const uint32_t x = static_cast<uint32_t>(lParam) & 0xFFFF;
            const uint32_t y = (static_cast<uint32_t>(lParam) >> 16) & 0xFFFF;
            if (l_nBackBufferWidth > 0)
                g_cInput.m_fMouseX = 2.0f * static_cast<float>(x) / static_cast<float>(l_nBackBufferWidth) - 1.0f;
            if (l_nBackBufferHeight > 0)
                g_cInput.m_fMouseY = 2.0f * static_cast<float>(y) / static_cast<float>(l_nBackBufferHeight) - 1.0f;
            break;
        }
        case WM_SETCURSOR:
            if (!g_sDx.bWindowed) {
                // Only a cursor that was shown is kept for the restore.
                HCURSOR previous = SetCursor(NULL);
                if (previous) g_sDx.hSavedCursor = previous;
            }
            break;
        case WM_SYSCOMMAND:
            // No screen saver and no monitor power-off while the game has the focus.
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
            break;
        case WM_ACTIVATEAPP: {
            const uint32_t activate = static_cast<uint32_t>(wParam);
            if (activate == l_nLastActivate) break;
            l_nLastActivate = activate;
            if (!activate) {
                // A fullscreen device runs windowed while inactive; the flag keeps the
                // wish for fullscreen.
                if (!g_sDx.bWindowed) {
                    dxSetWindowed();
                    g_sDx.bWindowed = 0;
                }
                dxPauseTime();
            } else {
                while (!l_bActive) dxResumeTime();
                if (!g_sDx.bWindowed) dxSetFullscreen();
            }
            break;
        }
        case WM_ENTERSIZEMOVE:
            dxPauseTime();
            break;
        case WM_EXITSIZEMOVE:
            dxOnWindowMoved();
            dxResumeTime();
            break;
        case WM_DESTROY:
            if (g_sDx.hSavedCursor) SetCursor(g_sDx.hSavedCursor);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void dxShutdown() {
    // Never resumed: nothing runs after it.
    dxPauseTime();
    dxReleaseDevice();
    delete g_pcFxMan;
    g_pcFxMan = nullptr;
    delete g_pcDeviceResources;
    g_pcDeviceResources = nullptr;
    dxFreeAdapters();
    if (g_sDx.pD3D) {
        g_sDx.pD3D->Release();
        g_sDx.pD3D = nullptr;
    }
}
