#include "tests/support/dxfixtures.h"

#include <cstdio>
#include <cstring>

#include "platform/window/window.h"
#include "platform/window/windowscript.h"

std::string CheckResultPattern(const std::string& call, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof(code), "%X", static_cast<unsigned>(hr));
    return "> *\n  " + RegexQuote(call) + " *\n  " + code + " : " + RegexQuote(PlatformResultName(hr)) + " : " +
           RegexQuote(PlatformResultDescription(hr)) + " *\n";
}

void CDirect3DTest::SetUp() {
    PlatformD3DReset();
    std::memset(&g_sDx, 0, sizeof(g_sDx));
    g_bRefDevice = 0;
}

void CDirect3DTest::TearDown() {
    delete g_sDx.pAdapters;
    if (g_sDx.pD3DDevice) g_sDx.pD3DDevice->Release();
    if (g_sDx.pD3D) g_sDx.pD3D->Release();
    if (g_sDx.hWnd) DestroyWindow(g_sDx.hWnd);
    std::memset(&g_sDx, 0, sizeof(g_sDx));
    g_bRefDevice = 0;
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DEVICE), 0);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DIRECT3D), 0);
    PlatformD3DReset();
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
    PlatformD3DClearTrace();
}
