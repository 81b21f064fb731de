/*
 * Tests a headless Direct3D 9 whose adapters and answers come from a script and whose methods can
 * be given forced results. The D3D9Test fixture supplies the objects through D3D() and Device(),
 * and a window in m_hWnd. A test sets its script before the object is created, acts through the
 * interfaces and then reads back live counts, the log of device creations, render states or the
 * text trace of device calls. The trace is not tied to one device, so a test that counts the calls
 * of a single step clears it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "tests/platform/d3d9/d3d9test.h"

namespace {

TEST_F(D3D9Test, CreateTakesThisSdkVersionWithOrWithoutTheDebugBit) {
    for (UINT version : {32u, 0x80000020u}) {
        IDirect3D9* d3d = Direct3DCreate9(version);
        ASSERT_NE(d3d, nullptr) << version;
        // Creation hands over one reference: AddRef makes it 2 and the two releases bring it to 0,
        // so nothing is left to clean up.
        EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DIRECT3D), 1);
        EXPECT_EQ(d3d->AddRef(), 2u);
        EXPECT_EQ(d3d->Release(), 1u);
        EXPECT_EQ(d3d->Release(), 0u);
    }
    // The version has to match exactly apart from the top bit: that bit without a version is
    // refused, and so is 32 with a different high bit.
    for (UINT version : {0u, 31u, 33u, 0x80000000u, 0x40000020u}) EXPECT_EQ(Direct3DCreate9(version), nullptr) << version;

    SPlatformD3DScript script = PlatformD3DDefaultScript();
    script.bCreateFails = true;
    PlatformD3DSetScript(script);
    // The version is the right one here, so the null result comes from the script alone.
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(D3D9Test, DefaultScriptIsOneHalAdapterWithThreeModes) {
    IDirect3D9* d3d = D3D();
    ASSERT_EQ(d3d->GetAdapterCount(), 1u);

    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Headless Display Adapter");

    // Modes are counted and enumerated per format, with indexes 0 to 2 for this one.
    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    const UINT sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (UINT m = 0; m < 3; ++m) {
        D3DDISPLAYMODE mode;
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, m, &mode), D3D_OK);
        EXPECT_EQ(mode.Width, sizes[m][0]);
        EXPECT_EQ(mode.Height, sizes[m][1]);
        EXPECT_EQ(mode.RefreshRate, 60u);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    }
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Width, 1024u);
    EXPECT_EQ(desktop.Height, 768u);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);

    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
}

// Answers for supported, unsupported and out-of-range queries.
TEST_F(D3D9Test, QueriesAnswerFromTheScript) {
    IDirect3D9* d3d = D3D();
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8, a8 = D3DFMT_A8R8G8B8;
    // The calls run while the array is built, from top to bottom. The loop below only compares the
    // kept results, and the text names the row that differs.
    struct SCase {
        const char* what;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"HAL windowed", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, a8, TRUE), D3D_OK},
        {"HAL fullscreen", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, a8, FALSE), D3D_OK},
        {"HAL 16 bit", d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, a8, TRUE), D3DERR_NOTAVAILABLE},
        {"REF", d3d->CheckDeviceType(0, D3DDEVTYPE_REF, x8, a8, TRUE), D3DERR_NOTAVAILABLE},
        {"second adapter", d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, x8, a8, TRUE), D3DERR_INVALIDCALL},
        {"no device type", d3d->CheckDeviceType(0, static_cast<D3DDEVTYPE>(0), x8, a8, TRUE), D3DERR_INVALIDCALL},
        {"D24S8", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8),
         D3D_OK},
        {"D16", d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16),
         D3DERR_NOTAVAILABLE},
        {"D24S8 on REF",
         d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8),
         D3DERR_NOTAVAILABLE},
        {"match D24S8", d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, x8, a8, D3DFMT_D24S8), D3D_OK},
        {"match D16", d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, x8, a8, D3DFMT_D16), D3DERR_NOTAVAILABLE},
        {"caps REF", d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, nullptr), D3DERR_INVALIDCALL},
        {"mode past the end", d3d->EnumAdapterModes(0, x8, 3, nullptr), D3DERR_INVALIDCALL},
        {"desktop of adapter 1", d3d->GetAdapterDisplayMode(1, nullptr), D3DERR_INVALIDCALL},
        {"identifier of adapter 1", d3d->GetAdapterIdentifier(1, 0, nullptr), D3DERR_INVALIDCALL},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    D3DDISPLAYMODE mode;
    // Repeats the query with a real output pointer, so that index 3, past the modes 0 to 2, is the
    // only reason left for the refusal.
    EXPECT_EQ(d3d->EnumAdapterModes(0, x8, 3, &mode), D3DERR_INVALIDCALL);
    // The method returns a plain number and no error code, so an unsupported format or adapter
    // shows up as 0.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, x8), 0u);
    D3DCAPS9 caps;
    // With a place to write to, the REF device is reported as not available. The row above with
    // nullptr gave D3DERR_INVALIDCALL, so the pointer check comes first.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
}

TEST_F(D3D9Test, DescriptionIsCopiedUpTo512BytesWithoutATerminator) {
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    script.adapters[0].description = std::string(600, 'd');
    // Set before the first D3D() call, because an object keeps the script it was created with.
    PlatformD3DSetScript(script);
    D3DADAPTER_IDENTIFIER9 id;
    // Fills the structure with a non-zero pattern, so that the 0 expected in DeviceName below must
    // have been written by the call.
    std::memset(&id, 0x55, sizeof(id));
    ASSERT_EQ(D3D()->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    // The string is built with an explicit length, since the 512 bytes hold no terminator to stop
    // at.
    EXPECT_EQ(std::string(id.Description, sizeof(id.Description)), std::string(512, 'd'));
    EXPECT_EQ(id.DeviceName[0], 0);
}

TEST_F(D3D9Test, ObjectKeepsTheScriptItWasCreatedWith) {
    IDirect3D9* d3d = D3D();
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    script.adapters.push_back(script.adapters[0]);
    PlatformD3DSetScript(script);
    // The new script has two adapters, yet the older object still reports one; the object created
    // afterwards sees both.
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    IDirect3D9* second = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_EQ(second->GetAdapterCount(), 2u);
    second->Release();
}

TEST_F(D3D9Test, ForcedResultsFallDueOnTheirCall) {
    IDirect3D9* d3d = D3D();
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8, a8 = D3DFMT_A8R8G8B8;
    // Two forces due on the first call fire on the first and second; one on the fourth.
    PlatformD3DForceResult("IDirect3D9::CheckDeviceType", D3DERR_DRIVERINTERNALERROR);
    PlatformD3DForceResult("IDirect3D9::CheckDeviceType", S_FALSE);
    PlatformD3DForceResult("IDirect3D9::CheckDeviceType", D3DERR_OUTOFVIDEOMEMORY, 4);
    // The second force finds the first call taken and falls to the next. Call 3 has nothing due
    // and gives the regular answer, as does call 5, because a force is used up once it fires.
    const HRESULT expected[] = {D3DERR_DRIVERINTERNALERROR, S_FALSE, D3D_OK, D3DERR_OUTOFVIDEOMEMORY, D3D_OK};
    for (HRESULT hr : expected) EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, a8, TRUE), hr);
    // Other methods are not affected.
    PlatformD3DForceResult("IDirect3D9::GetDeviceCaps", E_FAIL);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, a8, TRUE), D3D_OK);
}

TEST_F(D3D9Test, ForcedFailureDoesNothingAndForcedSuccessDoesTheWork) {
    IDirect3D9* d3d = D3D();
    D3DADAPTER_IDENTIFIER9 id;
    std::memset(&id, 0x55, sizeof(id));
    PlatformD3DForceResult("IDirect3D9::GetAdapterIdentifier", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3DERR_NOTAVAILABLE);
    // The fill pattern is still there: a forced failure returns before it writes to the output.
    EXPECT_EQ(id.Description[0], 0x55);
    PlatformD3DForceResult("IDirect3D9::GetAdapterIdentifier", S_FALSE);
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), S_FALSE);
    EXPECT_STREQ(id.Description, "Headless Display Adapter");
    // A forced success does not hide a call that fails on its own.
    PlatformD3DForceResult("IDirect3D9::GetAdapterIdentifier", S_FALSE);
    // Adapter 5 does not exist, and that error wins over the pending S_FALSE.
    EXPECT_EQ(d3d->GetAdapterIdentifier(5, 0, &id), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, CreateDeviceLogsEveryTryAndHoldsTheDirect3DObject) {
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    IDirect3DDevice9* device = nullptr;
    PlatformD3DForceResult("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x54, &pp, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // Changes the parameters between the two tries, so that the log entries can be told apart.
    pp.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
    ASSERT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x44, &pp, &device), D3D_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DEVICE), 1);

    const std::vector<SPlatformD3DCreateDeviceCall> calls = PlatformD3DCreateDeviceCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].behaviorFlags, 0x54u);
    EXPECT_EQ(calls[0].result, D3DERR_NOTAVAILABLE);
    // pp has been changed since this try, so the log must hold a copy of the parameters as they
    // were at the call.
    EXPECT_EQ(calls[0].presentParameters.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(calls[1].behaviorFlags, 0x44u);
    EXPECT_EQ(calls[1].result, D3D_OK);
    EXPECT_EQ(calls[1].focusWindow, m_hWnd);
    EXPECT_EQ(calls[1].presentParameters.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(calls[1].presentParameters.BackBufferWidth, 800u);

    // The device keeps its Direct3D object alive.
    m_pD3D->Release();
    // The fixture's reference is gone, so its pointer is cleared to keep it from being used again.
    // The device now holds the last reference, and releasing the device takes the Direct3D object
    // with it.
    m_pD3D = nullptr;
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DIRECT3D), 1);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DIRECT3D), 0);
}

TEST_F(D3D9Test, CreateDeviceRefusesBadArguments) {
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    // Starts from a pointer that is not null, so that the null found after the failed call proves
    // that CreateDevice cleared it.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(&pp);
    EXPECT_EQ(D3D()->CreateDevice(1, D3DDEVTYPE_HAL, m_hWnd, 0x40, &pp, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_REF, m_hWnd, 0x40, &pp, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x40, nullptr, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x40, &pp, nullptr), D3DERR_INVALIDCALL);
    // Without a window to present to.
    DestroyWindow(m_hWnd);
    // The handle still has its old value but its window is destroyed, and that is enough for a
    // refusal.
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x40, &pp, &device), D3DERR_INVALIDCALL);
    // Cleared so that the fixture does not go on with the handle of a destroyed window.
    m_hWnd = nullptr;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_DEVICE), 0);
}

TEST_F(D3D9Test, DeviceStartsWithTheInterfaceDefaults) {
    IDirect3DDevice9* device = Device(true);
    // Render states travel as raw DWORDs. The value for D3DRS_POINTSIZE_MAX is therefore the bit
    // pattern of the float 64.0, which is 0x42800000.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } defaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},           {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},         {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},      {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 0xF},         {D3DRS_LIGHTING, TRUE},
        {D3DRS_POINTSIZE_MAX, 0x42800000u},    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    };
    for (const auto& d : defaults) {
        // None of the defaults has this value, so a GetRenderState that succeeds without writing
        // would be noticed.
        DWORD value = 12345;
        EXPECT_EQ(device->GetRenderState(d.state, &value), D3D_OK) << d.state;
        EXPECT_EQ(value, d.value) << d.state;
        EXPECT_EQ(PlatformD3DRenderState(device, d.state), d.value) << d.state;
    }
    // The defaults are in place without traced SetRenderState calls, and reading states leaves no
    // trace either.
    EXPECT_TRUE(PlatformD3DTrace().empty());

    // The first device is given up so that Device(false) creates a new one. Without an automatic
    // depth buffer, D3DRS_ZENABLE starts as D3DZB_FALSE.
    m_pDevice->Release();
    m_pDevice = nullptr;
    EXPECT_EQ(PlatformD3DRenderState(Device(false), D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_FALSE));
}

TEST_F(D3D9Test, SetRenderStateKeepsAndTracesKnownStatesOnly) {
    IDirect3DDevice9* device = Device();
    EXPECT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    // Setting the same value again is not filtered out: the trace below holds the call twice.
    EXPECT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_BLENDOPALPHA, 3), D3D_OK);
    // These numbers lie below, between and above the defined states. D3DRS_BLENDOPALPHA is 209,
    // the highest one, so 210 is the first past the end.
    for (uint32_t unknown : {0u, 6u, 10u, 138u, 210u, 0xFFFFFFFFu})
        EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(unknown), 1), D3DERR_INVALIDCALL) << unknown;
    DWORD value;
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(138), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRS_ZFUNC, nullptr), D3DERR_INVALIDCALL);
    PlatformD3DForceResult("IDirect3DDevice9::SetRenderState", D3DERR_DEVICELOST);
    // The forced failure neither stores nor traces the value: D3DRS_ZFUNC is still D3DCMP_GREATER
    // below.
    EXPECT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER), D3DERR_DEVICELOST);

    EXPECT_EQ(PlatformD3DRenderState(device, D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    EXPECT_EQ(PlatformD3DRenderState(device, D3DRS_BLENDOPALPHA), 3u);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetRenderState(23, 5)", "SetRenderState(23, 5)", "SetRenderState(209, 3)"}));
}

TEST_F(D3D9Test, ClearTracesItsArgumentsAndNeedsRectanglesForACount) {
    IDirect3DDevice9* device = Device();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 0.5f, 7), D3D_OK);
    // A count of 1 without rectangles is refused and leaves no line in the trace.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    const D3DRECT rect = {0, 0, 10, 10};
    EXPECT_EQ(device->Clear(1, &rect, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // Flags and colour appear as unsigned decimal numbers: target 1 and depth 2 give 3, and
    // 0xFF102030 gives 4279246896. Of the rectangles, only the count is written.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"Clear(0, 3, 4279246896, 0.5, 7)", "Clear(1, 2, 0, 1, 0)"}));
    PlatformD3DClearTrace();
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

// Depth can only be cleared with a depth buffer, stencil only with one that has stencil
// bits; a refused clear is not traced.
TEST_F(D3D9Test, ClearOfDepthOrStencilNeedsThatBuffer) {
    // The formats with an S part have stencil bits, from one in D15S1 to eight in D24S8. A clear
    // of depth and stencil on D24X8 is refused as a whole, although depth alone works. In the rows
    // with FALSE the format names stencil bits, but no buffer is made.
    const struct {
        BOOL autoDepth;
        D3DFORMAT depthFormat;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {TRUE, D3DFMT_D24S8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3D_OK},
        {TRUE, D3DFMT_D15S1, D3DCLEAR_STENCIL, D3D_OK},
        {TRUE, D3DFMT_D24X4S4, D3DCLEAR_STENCIL, D3D_OK},
        {TRUE, D3DFMT_D24FS8, D3DCLEAR_STENCIL, D3D_OK},
        {TRUE, D3DFMT_D24X8, D3DCLEAR_ZBUFFER, D3D_OK},
        {TRUE, D3DFMT_D24X8, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
        {TRUE, D3DFMT_D16, D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
        {TRUE, D3DFMT_D32, D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
        {FALSE, D3DFMT_D24S8, D3DCLEAR_TARGET, D3D_OK},
        {FALSE, D3DFMT_D24S8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DERR_INVALIDCALL},
        {FALSE, D3DFMT_D24S8, D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        // The depth format is fixed when a device is created, so each row builds its own device
        // and releases it at the end.
        D3DPRESENT_PARAMETERS pp = Parameters(c.autoDepth != FALSE);
        pp.AutoDepthStencilFormat = c.depthFormat;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        // Drops the lines of earlier rows, so that the size checked below is 1 for an accepted
        // clear and 0 for a refused one.
        PlatformD3DClearTrace();
        EXPECT_EQ(device->Clear(0, nullptr, c.flags, 0, 1.0f, 0), c.expected)
            << c.autoDepth << " " << c.depthFormat << " " << c.flags;
        EXPECT_EQ(PlatformD3DTrace().size(), c.expected == D3D_OK ? 1u : 0u);
        device->Release();
    }
}

// Formatting text needs no window and no device, so this test does without the fixture.
TEST(D3D9CallText, FormatsEachKindOfArgument) {
    EXPECT_EQ(PlatformD3DCallText("Present"), "Present()");
    // The enum and the uint8_t have to come out as numbers, not as a name or a character.
    // 0x80000000 stays unsigned instead of turning negative, and 2.0 loses its fraction.
    EXPECT_EQ(PlatformD3DCallText("F", D3DRS_CULLMODE, uint8_t{200}, -3, 0x80000000u, 0.25f, 2.0),
              "F(22, 200, -3, 2147483648, 0.25, 2)");
}

}  // namespace
