// The headless device's frames, loss and reset, viewport, sampler states and the
// presentation parameters it completes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/platform/d3d9/d3d9test.h"

namespace {

// Drives a headless device through the fixture and checks calls by their HRESULT, by the state
// that Info and the other PlatformD3D queries report, and by the trace. In the expected traces,
// refused calls are absent, while TestCooperativeLevel is listed whatever it returned. The later
// tests fill the back buffer with pixels that encode their own coordinates, so that a copied pixel
// tells where it came from. Objects a test obtains must be released before the fixture's teardown
// counts the live ones.
SPlatformD3DDeviceInfo Info(IDirect3DDevice9* device) {
    SPlatformD3DDeviceInfo info = {};
    EXPECT_TRUE(PlatformD3DDeviceInfo(device, &info));
    return info;
}

TEST_F(D3D9Test, ScenesOpenOnceAndPresentComesAfterThem) {
    IDirect3DDevice9* device = Device();
    // No scene is open yet, so there is nothing to end.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_TRUE(Info(device).inScene);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // Refused because the scene is still open; the same call succeeds right after EndScene.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Six calls were made but three were refused, and those leave no entry.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"BeginScene()", "EndScene()", "Present()"}));

    // A forced failure must replace the call's effect as well as its result, so the scene stays
    // closed afterwards.
    PlatformD3DForceResult("IDirect3DDevice9::BeginScene", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->BeginScene(), D3DERR_DRIVERINTERNALERROR);
    EXPECT_FALSE(Info(device).inScene);
}

TEST_F(D3D9Test, ALostDeviceIsWaitedOutThenReset) {
    IDirect3DDevice9* device = Device();
    // The 2 is how many TestCooperativeLevel calls still answer D3DERR_DEVICELOST; the third one
    // answers D3DERR_DEVICENOTRESET.
    PlatformD3DLoseDevice(device, 2);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Too early to reset. The attempt does not use up one of the two lost answers either, since
    // the next TestCooperativeLevel still reports the device as lost.
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Asked again to show that this answer stays until a Reset succeeds; asking alone never brings
    // the device back.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Rendering calls go on meanwhile; only presenting fails.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    // Accepted now that the device reports D3DERR_DEVICENOTRESET. Presenting works again straight
    // away, with no new device.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The failed Present calls and the early Reset are missing, while all five
    // TestCooperativeLevel calls are there. In the Reset entry, 21 is the numeric value of
    // D3DFMT_A8R8G8B8.
    EXPECT_EQ(PlatformD3DTrace(),
              (Trace{"TestCooperativeLevel()", "TestCooperativeLevel()", "TestCooperativeLevel()",
                     "TestCooperativeLevel()", "BeginScene()", "EndScene()", "Reset(640, 480, 21, 1)",
                     "TestCooperativeLevel()", "Present()"}));
}

TEST_F(D3D9Test, ResetRestoresTheDefaultsForTheNewBackBuffer) {
    IDirect3DDevice9* device = Device();
    // This and the next calls move the device away from its defaults, so that the checks after
    // Reset cannot pass on untouched state.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL), D3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    const D3DVIEWPORT9 small = {10, 10, 100, 100, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&small), D3D_OK);
    // Left open on purpose: Reset has to close the scene, and no EndScene follows.
    ASSERT_EQ(device->BeginScene(), D3D_OK);

    D3DPRESENT_PARAMETERS pp = Parameters(true);
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(PlatformD3DRenderState(device, D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(PlatformD3DSamplerState(device, 0, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    const SPlatformD3DDeviceInfo info = Info(device);
    EXPECT_FALSE(info.inScene);
    // The viewport covers the new back buffer, 1024 by 768, and keeps neither the old 800 by 600
    // nor the small rectangle set above.
    EXPECT_EQ(info.viewport.Width, 1024u);
    EXPECT_EQ(info.viewport.Height, 768u);
    EXPECT_EQ(info.viewport.X, 0u);
    EXPECT_EQ(info.presentParameters.BackBufferWidth, 1024u);
}

TEST_F(D3D9Test, ResetIsRefusedWhileDefaultPoolObjectsLiveAndOffTheCreatingThread) {
    IDirect3DDevice9* device = Device();
    D3DPRESENT_PARAMETERS pp = Parameters(true);

    // Starts as success, so the check below fails if the thread never stores the refusal.
    HRESULT offThread = D3D_OK;
    std::thread other([&] { offThread = device->Reset(&pp); });
    // Joined before offThread is read, which also keeps the two threads from using the device at
    // once.
    other.join();
    EXPECT_EQ(offThread, D3DERR_INVALIDCALL);
    // A refusal for the wrong thread leaves the device usable, unlike the refusal for live objects
    // further down.
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    IDirect3DVertexBuffer9* managed = nullptr;
    IDirect3DVertexBuffer9* inVideoMemory = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    // Managed objects survive a reset, so this buffer stays alive through all of them and is
    // released last.
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, &inVideoMemory, nullptr), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // The default-pool vertex buffer and the back buffer's surface make two; the managed buffer
    // does not count.
    EXPECT_EQ(Info(device).resetBlockers, 2);

    // A refused reset leaves the device to be reset.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Until a reset succeeds, presenting reports a lost device even though PlatformD3DLoseDevice
    // was never called here.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    inVideoMemory->Release();
    // One blocker remains, the back buffer's surface, and one is enough to refuse.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    backBuffer->Release();
    EXPECT_EQ(Info(device).resetBlockers, 0);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    managed->Release();
}

TEST_F(D3D9Test, ViewportsLieInsideTheBackBuffer) {
    IDirect3DDevice9* device = Device();
    struct SCase {
        D3DVIEWPORT9 viewport;
        HRESULT expected;
    };
    // X + Width may reach 800 but not pass it: 799 + 1 is accepted, 1 + 800 is not. 0xFFFFFFFF + 2
    // wraps to 1 in 32 bits, so a plain sum would let that case through. Depths must stay within 0
    // to 1, and MinZ may equal MaxZ. The accepted cases come first because the checks after the
    // loop expect the second one to be still in force.
    const SCase cases[] = {
        {{0, 0, 800, 600, 0.0f, 1.0f}, D3D_OK},
        {{799, 599, 1, 1, 0.5f, 0.5f}, D3D_OK},
        {{0, 0, 801, 600, 0.0f, 1.0f}, D3DERR_INVALIDCALL},
        {{1, 0, 800, 600, 0.0f, 1.0f}, D3DERR_INVALIDCALL},
        {{0, 0, 800, 601, 0.0f, 1.0f}, D3DERR_INVALIDCALL},
        {{0xFFFFFFFFu, 0, 2, 1, 0.0f, 1.0f}, D3DERR_INVALIDCALL},
        {{0, 0, 10, 10, -0.5f, 1.0f}, D3DERR_INVALIDCALL},
        {{0, 0, 10, 10, 0.0f, 1.5f}, D3DERR_INVALIDCALL},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(device->SetViewport(&c.viewport), c.expected) << c.viewport.X << " " << c.viewport.Width;
    EXPECT_EQ(device->SetViewport(nullptr), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 viewport;
    // Six refused rectangles and a null pointer later, the viewport is still the last accepted
    // one.
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 799u);
    EXPECT_EQ(viewport.MinZ, 0.5f);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetViewport(0, 0, 800, 600, 0, 1)", "SetViewport(799, 599, 1, 1, 0.5, 0.5)"}));
}

TEST_F(D3D9Test, SamplerStatesAreKeptPerSampler) {
    IDirect3DDevice9* device = Device();
    DWORD value = 0;
    // Nothing has been set yet, so this and the next two checks read defaults.
    ASSERT_EQ(device->GetSamplerState(3, D3DSAMP_ADDRESSU, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(PlatformD3DSamplerState(device, D3DVERTEXTEXTURESAMPLER3, D3DSAMP_DMAPOFFSET), 256u);
    EXPECT_EQ(PlatformD3DSamplerState(device, 0, D3DSAMP_MAXANISOTROPY), 1u);

    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(device->SetSamplerState(D3DDMAPSAMPLER, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC), D3D_OK);
    EXPECT_EQ(PlatformD3DSamplerState(device, 0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    // Sampler 1 keeps its default although samplers 0 and 256 were changed.
    EXPECT_EQ(PlatformD3DSamplerState(device, 1, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(PlatformD3DSamplerState(device, D3DDMAPSAMPLER, D3DSAMP_MAGFILTER),
              static_cast<DWORD>(D3DTEXF_ANISOTROPIC));

    // Valid samplers are 0 to 15 and 256 to 260, so 16 and 261 are the first indices past each
    // range.
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MAGFILTER, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(261, D3DSAMP_MAGFILTER, 1), D3DERR_INVALIDCALL);
    // The state types run from 1 to 13, so 14 and 0 lie just outside either end.
    EXPECT_EQ(device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(0), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetSamplerState(0, D3DSAMP_MAGFILTER, nullptr), D3DERR_INVALIDCALL);
    // The entries give sampler, state and value as numbers: 5 is D3DSAMP_MAGFILTER, 2 is linear
    // and 3 is anisotropic. D3DDMAPSAMPLER appears as 256.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetSamplerState(0, 5, 2)", "SetSamplerState(256, 5, 3)"}));
}

TEST_F(D3D9Test, PresentParametersGetTheDocumentedDefaults) {
    WNDCLASSA wc = {};
    wc.lpszClassName = "Device Window";
    RegisterClassA(&wc);
    // Stored in the member so that TearDown destroys it. A WS_POPUP window without a border has a
    // client area of its full size, 320 by 200, which the back buffer is expected to take.
    m_hWnd = CreateWindowExA(0, "Device Window", "", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWnd, nullptr);

    // Size, count and format stay zero, so CreateDevice has to fill them in, and it writes them
    // back into this structure.
    D3DPRESENT_PARAMETERS pp = {};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = m_hWnd;
    pp.Windowed = TRUE;
    ASSERT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x44, &pp, &m_pDevice), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 320u);
    EXPECT_EQ(pp.BackBufferHeight, 200u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    // The device's own record must agree with what the caller got back.
    SPlatformD3DDeviceInfo info = Info(m_pDevice);
    EXPECT_EQ(info.behaviorFlags, 0x44u);
    EXPECT_EQ(info.presentParameters.BackBufferWidth, 320u);
    EXPECT_EQ(info.thread, std::this_thread::get_id());

    // An empty client still gives a back buffer.
    PlatformResizeWindow(m_hWnd, 0, 0);
    // Zero asks for the window's size again. The format and count filled in by CreateDevice are
    // still in pp.
    pp.BackBufferWidth = pp.BackBufferHeight = 0;
    ASSERT_EQ(m_pDevice->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 1u);
    EXPECT_EQ(pp.BackBufferHeight, 1u);
}

TEST_F(D3D9Test, CreateDeviceChecksFlagsSamplesAndFullscreenSizes) {
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    // Makes 2 samples the one multisample type on offer, so that asking for 3 fails as not
    // available and not as an invalid call.
    script.adapters[0].multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
    PlatformD3DSetScript(script);
    struct SCase {
        const char* what;
        DWORD flags;
        D3DMULTISAMPLE_TYPE samples;
        D3DSWAPEFFECT swap;
        BOOL windowed;
        HRESULT expected;
    };
    // The flags need exactly one vertex processing mode: 0x40 hardware, 0x20 software or 0x80
    // mixed. So 0x04 has none and 0x64 has two. The pure flag 0x10 goes with hardware (0x54) but
    // not with software (0x30). Multisampling requires the discard swap effect.
    const SCase cases[] = {
        {"pure hardware", 0x54, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, TRUE, D3D_OK},
        {"mixed", 0x84, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, TRUE, D3D_OK},
        {"software", 0x24, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, TRUE, D3D_OK},
        {"no processing", 0x04, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, TRUE, D3DERR_INVALIDCALL},
        {"two kinds", 0x64, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, TRUE, D3DERR_INVALIDCALL},
        {"pure software", 0x30, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, TRUE, D3DERR_INVALIDCALL},
        {"2 samples", 0x44, D3DMULTISAMPLE_2_SAMPLES, D3DSWAPEFFECT_DISCARD, TRUE, D3D_OK},
        {"3 samples", 0x44, D3DMULTISAMPLE_3_SAMPLES, D3DSWAPEFFECT_DISCARD, TRUE, D3DERR_NOTAVAILABLE},
        {"samples with flip", 0x44, D3DMULTISAMPLE_2_SAMPLES, D3DSWAPEFFECT_FLIP, TRUE, D3DERR_INVALIDCALL},
        {"no swap effect", 0x44, D3DMULTISAMPLE_NONE, static_cast<D3DSWAPEFFECT>(0), TRUE, D3DERR_INVALIDCALL},
        {"fullscreen", 0x44, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, FALSE, D3D_OK},
    };
    for (const SCase& c : cases) {
        D3DPRESENT_PARAMETERS pp = Parameters(true);
        pp.MultiSampleType = c.samples;
        pp.SwapEffect = c.swap;
        pp.Windowed = c.windowed;
        // A local pointer, not m_pDevice, because several cases succeed and each device has to be
        // released before the next is made.
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, c.flags, &pp, &device), c.expected) << c.what;
        if (device) device->Release();
    }
    // A fullscreen back buffer needs its size and format.
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    pp.Windowed = FALSE;
    // In a window a zero width would be taken from the client area; fullscreen it is refused.
    pp.BackBufferWidth = 0;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x44, &pp, &device), D3DERR_INVALIDCALL);
    // Starts from full parameters again, so that the unknown format is the only reason for the
    // second refusal.
    pp = Parameters(true);
    pp.Windowed = FALSE;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    EXPECT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x44, &pp, &device), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, CapsAndBackBufferDescribeTheDevice) {
    IDirect3DDevice9* device = Device();
    D3DCAPS9 caps;
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(device->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);

    // Deliberately not null and never dereferenced: it shows that a failed GetBackBuffer clears
    // the caller's pointer.
    IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(&caps);
    EXPECT_EQ(device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);
    // There is one swap chain with one back buffer and no stereo, so chain 1 and the left type are
    // refused, as index 1 was above.
    EXPECT_EQ(device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_LEFT, &surface), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_SURFACE), 1);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(surface->GetDesc(nullptr), D3DERR_INVALIDCALL);
    // The surface holds the device.
    EXPECT_EQ(device->AddRef(), 3u);
    device->Release();
    surface->Release();
    // Reading caps, back buffer and description leaves no entries, even when the calls succeed.
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

// The back buffer's pixel (x, y) of the pattern the StretchRect cases copy.
uint32_t BackBufferPixel(uint32_t x, uint32_t y) { return 0xFF000000u | y << 12 | x; }

// Lays the pixels out row by row without padding, lowest byte first, as the back buffer stores
// them. Pixel (799, 599) is 0xFF25731F and becomes the bytes 1F 73 25 FF. With 12 bits for x and
// 12 for y, each pixel is distinct up to 4096 by 4096.
std::vector<uint8_t> BackBufferPattern(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(BackBufferPixel(x, y) >> shift));
    return bytes;
}

// Steps through rows by pitch, not by width, and rebuilds the value from its lowest byte up, the
// reverse of BackBufferPattern. The top byte is widened before the shift because 0xFF << 24 does
// not fit a signed int. Nothing checks x and y, so they must lie inside the level.
uint32_t PixelAt(const SPlatformD3DTextureLevel& level, uint32_t x, uint32_t y) {
    const uint8_t* p = level.bytes.data() + static_cast<size_t>(y) * level.pitch + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A render-target texture of the back buffer's format and its level 0's surface.
struct STarget {
    // Both references belong to this object, so it must not be copied, or they would be released
    // twice.
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    STarget(IDirect3DDevice9* device, UINT width, UINT height, DWORD usage = D3DUSAGE_RENDERTARGET,
            D3DFORMAT format = D3DFMT_A8R8G8B8) {
        EXPECT_EQ(device->CreateTexture(width, height, 1, usage, format, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
        EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    }
    // Runs when the test body ends, before the fixture releases the device and counts live
    // objects.
    ~STarget() {
        surface->Release();
        texture->Release();
    }
    // Reads level 0 as it is now; the tests call it again after each copy to see the new pixels.
    SPlatformD3DTextureLevel Level() const {
        SPlatformD3DTextureLevel level;
        EXPECT_TRUE(PlatformD3DTextureLevel(texture, 0, &level));
        return level;
    }
};

TEST_F(D3D9Test, TheBackBufferStartsFreshAfterCreationAndEachReset) {
    IDirect3DDevice9* device = Device();
    SPlatformD3DTextureLevel level;
    ASSERT_TRUE(PlatformD3DBackBuffer(device, &level));
    EXPECT_EQ(level.width, 800u);
    EXPECT_EQ(level.height, 600u);
    // 800 pixels of 4 bytes, with no padding between rows.
    EXPECT_EQ(level.pitch, 3200u);
    EXPECT_EQ(level.bytes, std::vector<uint8_t>(3200 * 600, PLATFORM_D3D_FRESH_BYTE));
    // One byte short of the full image is refused; the size must match exactly.
    EXPECT_FALSE(PlatformD3DSetBackBuffer(device, std::vector<uint8_t>(3200 * 600 - 1)));
    // Overwrites the fresh bytes, so that the check after Reset shows they were put back.
    ASSERT_TRUE(PlatformD3DSetBackBuffer(device, BackBufferPattern(800, 600)));
    ASSERT_TRUE(PlatformD3DBackBuffer(device, &level));
    EXPECT_EQ(PixelAt(level, 799, 599), BackBufferPixel(799, 599));

    D3DPRESENT_PARAMETERS pp = Parameters(true);
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_TRUE(PlatformD3DBackBuffer(device, &level));
    // Now 640 * 4 = 2560 bytes a row and 480 rows, with nothing left of the pattern.
    EXPECT_EQ(level.bytes, std::vector<uint8_t>(2560 * 480, PLATFORM_D3D_FRESH_BYTE));
    EXPECT_FALSE(PlatformD3DBackBuffer(nullptr, &level));
    EXPECT_FALSE(PlatformD3DSetBackBuffer(nullptr, {}));
}

TEST_F(D3D9Test, StretchRectCopiesTheNearestSourcePixels) {
    IDirect3DDevice9* device = Device();
    ASSERT_TRUE(PlatformD3DSetBackBuffer(device, BackBufferPattern(800, 600)));
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    STarget target(device, 8, 4);
    PlatformD3DClearTrace();

    // A rectangle of the target's size is copied as it is; right and bottom are outside it.
    const RECT same = {10, 20, 18, 24};
    ASSERT_EQ(device->StretchRect(back, &same, target.surface, nullptr, D3DTEXF_LINEAR), D3D_OK);
    SPlatformD3DTextureLevel level = target.Level();
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(level, x, y), BackBufferPixel(10 + x, 20 + y)) << x << "," << y;

    // The whole back buffer into a part of the target: every 200th column, 300th row.
    const RECT part = {4, 2, 8, 4};
    ASSERT_EQ(device->StretchRect(back, nullptr, target.surface, &part, D3DTEXF_POINT), D3D_OK);
    level = target.Level();
    // Outside that part the first copy must survive: (3, 1) still holds (10 + 3, 20 + 1).
    EXPECT_EQ(PixelAt(level, 3, 1), BackBufferPixel(13, 21));
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(level, 4 + x, 2 + y), BackBufferPixel(200 * x, 300 * y));

    // And a texture back into the back buffer, which is a render target too.
    const RECT corner = {0, 0, 1, 1};
    ASSERT_EQ(device->StretchRect(target.surface, &corner, back, &corner, D3DTEXF_NONE), D3D_OK);
    // A null rectangle is recorded as the surface's full extent. The last number is the filter: 2
    // linear, 1 point, 0 none.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"StretchRect(10, 20, 18, 24, 0, 0, 8, 4, 2)",
                                         "StretchRect(0, 0, 800, 600, 4, 2, 8, 4, 1)",
                                         "StretchRect(0, 0, 1, 1, 0, 0, 1, 1, 0)"}));
    back->Release();
}

TEST_F(D3D9Test, StretchRectRefusesWhatTheInterfaceDoesNotCopy) {
    IDirect3DDevice9* device = Device();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    STarget target(device, 8, 4);
    // Has the right size and format but lacks the render target usage.
    STarget dynamic(device, 8, 4, D3DUSAGE_DYNAMIC);
    // Differs from the back buffer in format alone, X8 in place of A8.
    STarget otherFormat(device, 8, 4, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8);
    const RECT whole = {0, 0, 800, 600};
    PlatformD3DClearTrace();
    struct SCase {
        const char* what;
        IDirect3DSurface9* source;
        RECT sourceRect;
        IDirect3DSurface9* dest;
        D3DTEXTUREFILTERTYPE filter;
    };
    // Each case breaks one rule and keeps the rest valid, so its refusal has one cause. Where the
    // source is 8 by 4, for example, the rectangle is too, so that it cannot fail for its bounds.
    const SCase cases[] = {
        {"no source", nullptr, whole, target.surface, D3DTEXF_LINEAR},
        {"no destination", back, whole, nullptr, D3DTEXF_LINEAR},
        {"one surface", target.surface, {0, 0, 8, 4}, target.surface, D3DTEXF_LINEAR},
        {"a destination that is no render target", back, whole, dynamic.surface, D3DTEXF_LINEAR},
        {"a source that is no render target", dynamic.surface, {0, 0, 8, 4}, target.surface, D3DTEXF_LINEAR},
        {"another format", back, whole, otherFormat.surface, D3DTEXF_LINEAR},
        {"an anisotropic filter", back, whole, target.surface, D3DTEXF_ANISOTROPIC},
        {"an empty rectangle", back, {0, 0, 0, 599}, target.surface, D3DTEXF_LINEAR},
        {"a reversed rectangle", back, {10, 10, 5, 20}, target.surface, D3DTEXF_LINEAR},
        {"a rectangle past the right", back, {0, 0, 801, 600}, target.surface, D3DTEXF_LINEAR},
        {"a rectangle past the bottom", back, {0, 0, 800, 601}, target.surface, D3DTEXF_LINEAR},
        {"a rectangle before the left", back, {-1, 0, 800, 600}, target.surface, D3DTEXF_LINEAR},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(device->StretchRect(c.source, &c.sourceRect, c.dest, nullptr, c.filter), D3DERR_INVALIDCALL) << c.what;
    // The destination rectangle is checked as well: its right edge, 9, passes the target's width
    // of 8.
    const RECT outside = {4, 0, 9, 4};
    EXPECT_EQ(device->StretchRect(back, nullptr, target.surface, &outside, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    // Nothing was copied or traced.
    EXPECT_EQ(target.Level().bytes, std::vector<uint8_t>(target.Level().pitch * 4, PLATFORM_D3D_FRESH_BYTE));
    EXPECT_TRUE(PlatformD3DTrace().empty());
    // The arguments are valid this time, so the result can come only from the forced code, which
    // also differs from the refusals above.
    PlatformD3DForceResult("IDirect3DDevice9::StretchRect", D3DERR_DEVICELOST);
    EXPECT_EQ(device->StretchRect(back, nullptr, target.surface, nullptr, D3DTEXF_LINEAR), D3DERR_DEVICELOST);
    back->Release();
}

}  // namespace
