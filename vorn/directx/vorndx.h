// The engine's DirectX state: the window and device record g_sDx, the module variables
// of the window and frame operations, and the adapter and display-mode records that the
// start-up enumerates and chooses from.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"
#include "vorn/linkedlistptr.h"

// One usable display format and size of an adapter. Owns its name.
struct SDisplayMode {
    // A fullscreen mode of the given size and refresh rate, or a windowed one (width and
    // height -1, refresh rate 0); the back buffer is always A8R8G8B8, the name unset.
    SDisplayMode(D3DFORMAT displayFormat, int32_t modeWidth, int32_t modeHeight, uint32_t refresh);
    ~SDisplayMode();
    SDisplayMode(const SDisplayMode&) = delete;
    SDisplayMode& operator=(const SDisplayMode&) = delete;

    char* name;
    D3DFORMAT format;
    D3DFORMAT backBufferFormat;
    int32_t width;
    int32_t height;
    uint32_t refreshRate;
};

// One adapter under one device type, with its display modes in name order. Owns its
// name and its modes.
struct SAdapter {
    explicit SAdapter(const char* adapterName);
    ~SAdapter();
    SAdapter(const SAdapter&) = delete;
    SAdapter& operator=(const SAdapter&) = delete;

    char* name;
    uint32_t nr;
    D3DDEVTYPE devType;
    CLinkedListPtr<SDisplayMode>* pModes;
};

// The DirectX state record; the window start-up zeroes it whole.
struct SDx {
    HINSTANCE hInstance;
    HWND hWnd;
    HWND hFocusWnd;
    HCURSOR hSavedCursor;
    RECT rcWindow;
    RECT rcClient;
    uint32_t dwWindowStyle;
    uint8_t bWindowed;
    int32_t nMultiSample;
    SAdapter* pWindowedAdapter;
    SDisplayMode* pWindowedMode;
    D3DFORMAT nWindowedDepthFormat;
    SAdapter* pFullscreenAdapter;
    SDisplayMode* pFullscreenMode;
    D3DFORMAT nFullscreenDepthFormat;
    IDirect3D9* pD3D;
    IDirect3DDevice9* pD3DDevice;
    D3DPRESENT_PARAMETERS sPresentParams;
    CLinkedListPtr<SAdapter>* pAdapters;
};

extern SDx g_sDx;

// Current back-buffer size in pixels.
extern int32_t l_nBackBufferWidth;
extern int32_t l_nBackBufferHeight;
// The application is active; frames run on the loading-screen thread too.
extern std::atomic<uint32_t> l_bActive;
// Nesting count of time pauses; 1 until the first activation.
extern int32_t l_nPauseCount;
// The message pump has seen the quit message.
extern std::atomic<uint8_t> l_bQuit;
// Called by the window procedure before its own handling; null when none.
extern WNDPROC l_pfnWndProcHook;
// wParam of the last activation message handled.
extern uint32_t l_nLastActivate;
// Frame count modulo 16 for the frame-rate caption.
extern uint32_t l_nFpsFrame;
// Reference-device switch: nothing in the engine sets it. It asks for the reference
// rasteriser in windowed use, puts adapter records at the head of the list, and makes the
// frame timer skip its smoothing.
extern uint8_t g_bRefDevice;
// Window class name and window title.
extern const char* g_strWindowTitle;
// Wanted client size of the window at creation.
extern int32_t g_nWindowWidth;
extern int32_t g_nWindowHeight;
// The frame-rate caption is on.
extern uint8_t g_bShowFps;
// The main thread: the one that ran the program's start, or the latest WinMain's. The
// message pump, the pauses and the device's reset belong to it.
extern std::atomic<std::thread::id> l_idMainThread;

// Puts every module variable above back to its value at program load, for tests that
// start the engine more than once in one process.
void dxResetModuleVariables();
bool dxIsMainThread();

// The multisample level of a command line: the number right after the first
// "-multisample" (leading blanks and a sign allowed), clamped to 0..8; 0 without the
// option or for a null line.
int32_t dxReadMultiSample(const char* commandLine);

// Lists every adapter, device type and display mode into g_sDx.pAdapters.
void dxEnumAdapters();
// Inserts the mode before the first mode of the adapter whose name sorts after it.
void dxAddModeSorted(SAdapter* adapter, SDisplayMode* mode);
// Choose the windowed and the fullscreen adapter, mode and depth format.
void dxChooseWindowedMode();
void dxChooseFullscreenMode();
// The first depth-stencil format that fits the adapter format and render target,
// D3DFMT_UNKNOWN when none does. dxFindAnyDepthFormat searches a longer list.
D3DFORMAT dxFindDepthFormat(uint32_t adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                            D3DFORMAT renderTargetFormat);
D3DFORMAT dxFindAnyDepthFormat(uint32_t adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                               D3DFORMAT renderTargetFormat);
// Deletes every adapter record (the list stays) and clears the choices.
void dxFreeAdapters();

// The engine's windowed start-up: Direct3D, the window and the device, then, when the
// first engine frame update reports no quit, the game's entry; then everything taken
// down again. A Linux program's main passes its arguments after the program name
// joined with blanks as the command line. Returns 0; the game's result is not used.
int32_t WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* strCmdLine, int32_t nShowCmd,
                int32_t (*pfnGameMain)());

// Direct3D, enumeration, window, mode choice, device-resource list, effect manager and
// device.
void dxInit();
// The device from the choice that bWindowed selects, trying the vertex-processing kinds
// and multisample levels in turn.
void dxCreateDevice();
// The device and every device resource's Direct3D object released.
void dxReleaseDevice();
// Waits out a lost device and resets it; the main thread only.
void dxResetDevice();
// Switch the device's mode; nothing without a choice for the mode.
void dxSetFullscreen();
void dxSetWindowed();
// Re-reads the window after a move or size.
void dxOnWindowMoved();
// A function that sees every message first; a result of 0 ends the message's handling.
// Null removes it.
void dxSetWndProcHook(WNDPROC hook);
LRESULT dxWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Releases everything dxInit made but the adapter list object.
void dxShutdown();

// The engine clock frozen and thawed.
void dxFreezeClock();
void dxThawClock();
// Pauses nest: the application is inactive while any is counted.
void dxPauseTime();
void dxResumeTime();
// Handles every queued message; false once the quit message has come.
bool dxPumpMessages();
// The engine's update at the top of each frame: frame count, input, sound, messages;
// false once the window is closed.
bool EngineFrame();
// Begins the device frame, first waiting while the application is inactive (on the main
// thread; elsewhere it gives up at once). True when the scene began.
bool dxFrameStart();
// Ends and presents the frame, resets a lost device, writes the frame rate.
void dxFrameEnd();
