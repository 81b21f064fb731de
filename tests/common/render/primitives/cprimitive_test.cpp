// The primitives' base: the drawing guard, the two effects, the default states, the
// viewport in 512ths of the window and the texture address mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/render/primitives/cprimitive.h"
#include "platform/d3d9/d3d9script.h"
#include "tests/support/drawfixtures.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"

namespace {

typedef std::vector<std::string> Trace;

typedef CPrimitiveTest PrimitiveTest;

TEST_F(PrimitiveTest, ThePrimitiveDrawingGuardOpensOnceAndClosesOnce) {
    CPrimitive a, b;
    EXPECT_EQ(a.m_nPriValue, 0u);
    a.BeginPri(7);
    EXPECT_EQ(CPrimitive::s_bInsidePri, 1);
    EXPECT_EQ(a.m_nPriValue, 7u);
    // The guard is shared: no other primitive may open while one is open.
    EXPECT_DEATH(b.BeginPri(), ReportPattern("BeginPri() Incorrect call"));
    EXPECT_DEATH(a.BeginPri(3), ReportPattern("BeginPri() Incorrect call"));
    b.EndPri();
    EXPECT_EQ(CPrimitive::s_bInsidePri, 0);
    EXPECT_DEATH(a.EndPri(), ReportPattern("EndPri() Incorrect call"));
    a.BeginPri();
    EXPECT_EQ(a.m_nPriValue, 0u);
    a.EndPri();
}

TEST_F(PrimitiveTest, InitLoadsBothEffectsOnceAndShutdownReleasesThem) {
    CFx* simple = CPrimitive::GetSimpleFx();
    CFx* diffuse = CPrimitive::GetSimpleDiffuseFx();
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_NE(simple, diffuse);
    EXPECT_EQ(g_pcFxMan->LoadFx("simple.fx"), simple);
    EXPECT_EQ(g_pcFxMan->LoadFx("SIMPLEDIFFUSE.FX"), diffuse);
    EXPECT_EQ(simple->m_nRefCount, 2);
    EXPECT_EQ(diffuse->m_nRefCount, 2);
    EXPECT_DEATH(CPrimitive::Init(), ReportPattern("Already initialized"));

    CPrimitive::Shutdown();
    EXPECT_EQ(CPrimitive::s_pcSimpleFx, nullptr);
    EXPECT_EQ(CPrimitive::s_pcSimpleDiffuseFx, nullptr);
    EXPECT_EQ(simple->m_nRefCount, 1);
    EXPECT_EQ(diffuse->m_nRefCount, 1);
    EXPECT_DEATH(CPrimitive::Shutdown(), ReportPattern("Not initialized"));
    EXPECT_DEATH(CPrimitive::GetSimpleFx(), ReportPattern("Not initialized"));
    EXPECT_DEATH(CPrimitive::GetSimpleDiffuseFx(), ReportPattern("Not initialized"));
    // One effect loaded is as good as both for Init, and as bad as none for Shutdown.
    CPrimitive::s_pcSimpleDiffuseFx = diffuse;
    EXPECT_DEATH(CPrimitive::Init(), ReportPattern("Already initialized"));
    EXPECT_DEATH(CPrimitive::Shutdown(), ReportPattern("Not initialized"));
    CPrimitive::s_pcSimpleDiffuseFx = nullptr;

    // After a shutdown the primitives initialise again, on the same entries.
    CPrimitive::Init();
    EXPECT_EQ(CPrimitive::GetSimpleFx(), simple);
    EXPECT_EQ(simple->m_nRefCount, 2);
}

TEST_F(PrimitiveTest, WithoutTheEffectManager) {
    CPrimitive::Shutdown();
    CFxManager* manager = g_pcFxMan;
    g_pcFxMan = nullptr;
    EXPECT_DEATH(CPrimitive::Init(), "cprimitive\\.cpp:[0-9]+> *\n");
    g_pcFxMan = manager;

    // A manager deleted before the shutdown has released the effects with its entries:
    // the shutdown only forgets them.
    CPrimitive::Init();
    delete g_pcFxMan;
    g_pcFxMan = nullptr;
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECT), 0);
    CPrimitive::Shutdown();
    EXPECT_EQ(CPrimitive::s_pcSimpleFx, nullptr);
    EXPECT_EQ(CPrimitive::s_pcSimpleDiffuseFx, nullptr);
}

TEST_F(PrimitiveTest, DefaultStatesAreSetInOrderAndNotInsideADrawing) {
    CPrimitive::SetDefaultStates();
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetRenderState(27, 0)", "SetRenderState(14, 1)", "SetRenderState(7, 1)",
                                         "SetRenderState(23, 4)", "SetRenderState(22, 1)"}));
    CPrimitive p;
    p.BeginPri();
    EXPECT_DEATH(CPrimitive::CheckSetFunction(),
                 ReportPattern("CPrimitive set-function called inside primitive drawing"));
    EXPECT_DEATH(CPrimitive::SetDefaultStates(),
                 ReportPattern("CPrimitive set-function called inside primitive drawing"));
    p.EndPri();
    CPrimitive::CheckSetFunction();
}

TEST_F(PrimitiveTest, TheViewportIsIn512thsOfTheWantedWindowSize) {
    struct SCase {
        int32_t width, height;
        float x0, x1, y0, y1;
        D3DVIEWPORT9 expected;
    };
    const SCase cases[] = {
        {800, 600, 0, 512, 0, 512, {0, 0, 800, 600, 0.0f, 1.0f}},
        // Both x values first.
        {800, 600, 128, 384, 0, 512, {200, 0, 400, 600, 0.0f, 1.0f}},
        {800, 600, 0, 512, 128, 384, {0, 150, 800, 300, 0.0f, 1.0f}},
        // Truncated: 800 x 1 / 512 = 1.5625, 600 x 511 / 512 = 598.828.
        {800, 600, 1, 2, 1, 512, {1, 1, 1, 598, 0.0f, 1.0f}},
        // The wanted size, not the back buffer's.
        {400, 300, 256, 512, 256, 512, {200, 150, 200, 150, 0.0f, 1.0f}},
    };
    for (const SCase& c : cases) {
        g_nWindowWidth = c.width;
        g_nWindowHeight = c.height;
        CPrimitive::SetViewport(c.x0, c.x1, c.y0, c.y1);
        SPlatformD3DDeviceInfo info;
        ASSERT_TRUE(PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &info));
        const D3DVIEWPORT9& v = info.viewport;
        EXPECT_EQ(v.X, c.expected.X) << c.x0;
        EXPECT_EQ(v.Y, c.expected.Y) << c.y0;
        EXPECT_EQ(v.Width, c.expected.Width) << c.x1;
        EXPECT_EQ(v.Height, c.expected.Height) << c.y1;
        EXPECT_EQ(v.MinZ, 0.0f);
        EXPECT_EQ(v.MaxZ, 1.0f);
    }
}

TEST_F(PrimitiveTest, AViewportOutsideTheWindowIsReportedByTheResultCheck) {
    const std::string pattern = CheckResultPattern("g_sDx.pD3DDevice->SetViewport(&vp)", D3DERR_INVALIDCALL);
    // Reversed: the width is negative and wraps round to a huge one.
    EXPECT_DEATH(CPrimitive::SetViewport(384, 128, 0, 512), pattern);
    EXPECT_DEATH(CPrimitive::SetViewport(0, 512, 512, 0), pattern);
    // Left of the window: X wraps.
    EXPECT_DEATH(CPrimitive::SetViewport(-10, 100, 0, 512), pattern);
    // Wider than the window.
    EXPECT_DEATH(CPrimitive::SetViewport(0, 513, 0, 512), pattern);
    // Without a device.
    IDirect3DDevice9* device = g_sDx.pD3DDevice;
    g_sDx.pD3DDevice = nullptr;
    EXPECT_DEATH(CPrimitive::SetViewport(0, 512, 0, 512), "cprimitive\\.cpp:[0-9]+> *\n");
    g_sDx.pD3DDevice = device;
}

TEST_F(PrimitiveTest, TheTextureAddressModeMapsToDirect3D) {
    EXPECT_EQ(CPrimitive::GetTexAddress(), 1);
    EXPECT_EQ(CPrimitive::GetD3DTexAddress(), static_cast<uint32_t>(D3DTADDRESS_WRAP));
    const uint32_t expected[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};
    for (int32_t mode = 0; mode < 3; ++mode) {
        CPrimitive::SetTexAddress(mode);
        EXPECT_EQ(CPrimitive::GetTexAddress(), mode);
        EXPECT_EQ(CPrimitive::GetD3DTexAddress(), expected[mode]) << mode;
    }
    for (int32_t mode : {3, -1, 0x7FFFFFFF}) {
        CPrimitive::SetTexAddress(mode);
#if VORN_ASSERTS
        EXPECT_DEATH(CPrimitive::GetD3DTexAddress(), ReportPattern("Failed GetTexAddress()<3")) << mode;
#else
        EXPECT_EQ(CPrimitive::GetD3DTexAddress(), static_cast<uint32_t>(D3DTADDRESS_WRAP)) << mode;
#endif
    }
}

}  // namespace
