/*
 * Sets up and takes down the global DirectX state around each test case. One chain of fixtures
 * fills the globals by hand up to a device, and the other runs the engine's own start-up, with
 * textures on top. Every teardown releases what is left, counts the surviving objects and only
 * then resets the state, because the globals are the only handles to those objects.
 */
#include "tests/support/dxfixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/d3dx/d3dx9script.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"
#include "vorn/cframetimer.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cinput.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/timer.h"

std::string CheckResultPattern(const std::string& call, HRESULT hr) {
    char code[16];
    // The code is printed as unsigned upper-case hex without a prefix, so D3DERR_INVALIDCALL reads
    // 8876086C.
    std::snprintf(code, sizeof(code), "%X", static_cast<unsigned>(hr));
    return "> *\n  " + RegexQuote(call) + " *\n  " + code + " : " + RegexQuote(PlatformResultName(hr)) + " : " +
           RegexQuote(PlatformResultDescription(hr)) + " *\n";
}

void ResetDirectXState() {
    // Zeroing drops the pointers without releasing anything, so owners must have freed their
    // objects before this runs.
    std::memset(&g_sDx, 0, sizeof(g_sDx));
    dxResetModuleVariables();
    PlatformD3DReset();
    PlatformD3DXReset();
    PlatformResetWindows();
    PlatformResetInput();
    std::memset(l_arrKeyDown, 0, sizeof(l_arrKeyDown));
    TimerThaw();
}

void ExpectNoDirectXObject() {
    for (int kind = 0; kind < PLATFORM_D3D_OBJECT_KINDS; ++kind) {
        if (kind == PLATFORM_D3DX_EFFECTPOOL) continue;
        EXPECT_EQ(PlatformD3DLiveCount(static_cast<EPlatformD3DObject>(kind)), 0) << "kind " << kind;
    }
}

// Calls other than the two scene calls are skipped. Begin, End, Begin, End gives 2; an EndScene
// with no open scene gives -1 as well.
int WholeFrames(const std::vector<std::string>& trace) {
    int frames = 0;
    bool open = false;
    for (const std::string& call : trace) {
        if (call == "BeginScene()") {
            if (open) return -1;
            open = true;
            ++frames;
        } else if (call == "EndScene()") {
            if (!open) return -1;
            open = false;
        }
    }
    return open ? -1 : frames;
}

void CDirect3DTest::SetUp() { ResetDirectXState(); }

void CDirect3DTest::TearDown() {
    // The guards let this follow a case that stopped halfway through its set-up; the device goes
    // before the Direct3D object that made it, and the window last.
    delete g_sDx.pAdapters;
    if (g_sDx.pD3DDevice) g_sDx.pD3DDevice->Release();
    if (g_sDx.pD3D) g_sDx.pD3D->Release();
    if (g_sDx.hWnd) DestroyWindow(g_sDx.hWnd);
    ExpectNoDirectXObject();
    ResetDirectXState();
}

void CDirect3DTest::CreateDirect3D() {
    g_sDx.pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(g_sDx.pD3D, nullptr);
    g_sDx.pAdapters = new CLinkedListPtr<SAdapter>;
}

void CDeviceTest::SetUp() {
    CDirect3DTest::SetUp();
    CreateDirect3D();
    g_sDx.hWnd = PlatformCreateTestWindow();
    g_sDx.bWindowed = 1;
    D3DPRESENT_PARAMETERS& pp = g_sDx.sPresentParams;
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = g_sDx.hWnd;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(g_sDx.pD3D->CreateDevice(0, D3DDEVTYPE_HAL, g_sDx.hWnd,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp,
                                       &g_sDx.pD3DDevice),
              D3D_OK);
    // Creating the device is itself traced, so the trace is emptied for the case.
    PlatformD3DClearTrace();
}

void CEngineTest::SetUp() {
    CVfsFolderTest::SetUp();
    ResetDirectXState();
    // The engine clock starts from 0 on the case's clock.
    g_nTimerStart = PlatformTimeGetTime();
}

void CEngineTest::Start() {
    // The adapter list is also the sign by which TearDown knows that the engine was started.
    g_sDx.pAdapters = new CLinkedListPtr<SAdapter>;
    g_sDx.bWindowed = 1;
    dxInit();
    PlatformD3DClearTrace();
}

void CEngineTest::WriteEffect(const std::string& name, const std::string& source) {
    // The result is ignored because the folder may exist from an earlier effect; a real failure
    // shows when the file is written.
    mkdir(Path("FX").c_str(), 0777);
    WriteFile(Path("FX/" + name), source);
}

void CEngineTest::TearDown() {
    // A case that never called Start has no list and skips the engine's shutdown. The list is
    // deleted only after dxShutdown has run.
    if (g_sDx.pAdapters) {
        dxShutdown();
        delete g_sDx.pAdapters;
    }
    if (g_sDx.hWnd) DestroyWindow(g_sDx.hWnd);
    delete g_pcFrameTimer;
    g_pcFrameTimer = nullptr;
    ExpectNoDirectXObject();
    ResetDirectXState();
    CVfsFolderTest::TearDown();
}

void CTextureTest::SetUp() {
    CEngineTest::SetUp();
    // The hook runs before Start because dxInit builds the device from whatever the scripts say at
    // that moment.
    ScriptMachine();
    Start();
    g_pcFastLoadCache = new CFastLoadCache;
    g_pcTexMan = new CTextureManager("");
}

void CTextureTest::TearDown() {
    // The manager goes before the cache, the reverse of their creation, and both go while the
    // device still exists. The globals are nulled so that later cases find no stale pointer.
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    delete g_pcFastLoadCache;
    g_pcFastLoadCache = nullptr;
    CEngineTest::TearDown();
}

void CTextureTest::WriteBmp(const std::string& name, const SBmpImage& image) {
    ASSERT_TRUE(WriteBmpFile(Path(name), image)) << name;
}
