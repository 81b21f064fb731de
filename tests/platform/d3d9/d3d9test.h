// The fixture of the headless Direct3D 9 suites.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9script.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"

// Gives each test a scripted Direct3D object, a window and a device, made on first use and
// destroyed at teardown. A test calls Device(), which goes through Parameters() and D3D(), then
// compares PlatformD3DTrace() with a Trace of expected calls. The three members own what they
// hold, so a test that fills one itself leaves the cleanup to TearDown.
typedef std::vector<std::string> Trace;

// Each case starts from the default script and must leave no Direct3D object alive.
class D3D9Test : public testing::Test {
protected:
    void SetUp() override { PlatformD3DReset(); }
    void TearDown() override {
        if (m_pDevice) m_pDevice->Release();
        if (m_pD3D) m_pD3D->Release();
        if (m_hWnd) DestroyWindow(m_hWnd);
        // Counted before the script is reset, so a reference the test forgot fails here.
        for (int kind = 0; kind < PLATFORM_D3D_OBJECT_KINDS; ++kind)
            EXPECT_EQ(PlatformD3DLiveCount(static_cast<EPlatformD3DObject>(kind)), 0) << "kind " << kind;
        PlatformD3DReset();
    }

    IDirect3D9* D3D() {
        if (!m_pD3D) m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        return m_pD3D;
    }

    D3DPRESENT_PARAMETERS Parameters(bool autoDepth) {
        if (!m_hWnd) m_hWnd = PlatformCreateTestWindow();
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = m_hWnd;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = autoDepth ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }

    IDirect3DDevice9* Device(bool autoDepth = true) {
        // Comes first because it creates the window that m_hWnd passes below.
        D3DPRESENT_PARAMETERS pp = Parameters(autoDepth);
        EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_pDevice),
                  D3D_OK);
        // Drops what creation recorded, so traces start with the test's own calls.
        PlatformD3DClearTrace();
        return m_pDevice;
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    HWND m_hWnd = nullptr;
};
