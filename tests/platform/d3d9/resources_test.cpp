// The objects of the headless device: buffers and textures with real memory, vertex
// shaders.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/d3d9/d3d9test.h"

namespace {

// Creates buffers, textures and a vertex shader on the headless device, writes through their locks
// and compares the memory behind them byte by byte. Fresh and discarded memory carry marker
// values, so a test can tell written bytes from untouched ones. Refusals are checked for side
// effects as well: no object handed out, no lock left behind, no trace entry. Objects hold what
// they came from, a buffer its device and a level surface its texture, so the order of releases
// shows in the live counts. The tests of creation rules run tables of cases, one with a new device
// for each row.
SPlatformD3DBufferInfo BufferInfo(IUnknown* buffer) {
    SPlatformD3DBufferInfo info = {};
    EXPECT_TRUE(PlatformD3DBufferInfo(buffer, &info));
    return info;
}

// Takes a snapshot of one level, its bytes, pitch and lock state. It works while the level is
// locked, which the discard test relies on.
SPlatformD3DTextureLevel Level(IDirect3DTexture9* texture, UINT level) {
    SPlatformD3DTextureLevel out = {};
    EXPECT_TRUE(PlatformD3DTextureLevel(texture, level, &out));
    return out;
}

TEST_F(D3D9Test, BuffersKeepTheirBytes) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_DEFAULT, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr),
              D3D_OK);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 1);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_INDEXBUFFER), 1);
    SPlatformD3DBufferInfo info = BufferInfo(vertices);
    EXPECT_EQ(info.bytes, std::vector<uint8_t>(8, PLATFORM_D3D_FRESH_BYTE));
    EXPECT_EQ(info.usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(info.format, 0x142u);
    EXPECT_EQ(info.pool, D3DPOOL_DEFAULT);

    void* data = nullptr;
    // Offset 2 and size 4 hand out bytes 2 to 5.
    ASSERT_EQ(vertices->Lock(2, 4, &data, 0), D3D_OK);
    EXPECT_TRUE(BufferInfo(vertices).locked);
    // This refused second lock must not touch data: the memcpy below still writes through the
    // pointer from the first lock, and the bytes compared later show where it landed.
    EXPECT_EQ(vertices->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    std::memcpy(data, "\1\2\3\4", 4);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(BufferInfo(vertices).bytes, (std::vector<uint8_t>{0xCD, 0xCD, 1, 2, 3, 4, 0xCD, 0xCD}));

    // A size of 0 locks to the end; nothing past the end is handed out.
    ASSERT_EQ(indices->Lock(4, 0, &data, 0), D3D_OK);
    std::memcpy(data, "\7\7", 2);
    ASSERT_EQ(indices->Unlock(), D3D_OK);
    EXPECT_EQ(BufferInfo(indices).bytes, (std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0xCD, 7, 7}));
    EXPECT_EQ(BufferInfo(indices).format, static_cast<DWORD>(D3DFMT_INDEX16));
    // Offset 4 plus 3 is 7, one past the 6 bytes. The next calls start past the end and ask for a
    // size that would wrap if added to an offset in 32 bits.
    EXPECT_EQ(indices->Lock(4, 3, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Lock(7, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Lock(0, 0xFFFFFFFFu, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    // The same whole-buffer lock would succeed without the forced result, so the refusal has to
    // come from it, and the buffer must not be left locked.
    PlatformD3DForceResult("IDirect3DIndexBuffer9::Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_FALSE(BufferInfo(indices).locked);

    // Neither locks nor unlocks are traced, only the two creations. The fields are length, usage
    // (8 is D3DUSAGE_WRITEONLY), vertex or index format (322 is 0x142, 101 is D3DFMT_INDEX16) and
    // pool.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"CreateVertexBuffer(8, 8, 322, 0)", "CreateIndexBuffer(6, 8, 101, 0)"}));
    // Each holds the device.
    EXPECT_EQ(device->AddRef(), 4u);
    device->Release();
    vertices->Release();
    indices->Release();
    // The device is a valid COM object but not a buffer, so the query must say so instead of
    // filling info.
    EXPECT_FALSE(PlatformD3DBufferInfo(device, &info));
}

TEST_F(D3D9Test, BufferCreationRefusesBadArguments) {
    IDirect3DDevice9* device = Device();
    HANDLE shared = nullptr;
    // One creation call and its expected result; what names the row when a check fails.
    struct SCase {
        const char* what;
        UINT length;
        DWORD usage;
        D3DPOOL pool;
        HANDLE* shared;
        HRESULT expected;
    };
    // Each refused row has one thing wrong with it. The size past 1 GiB has an error of its own,
    // and the last row shows that dynamic use is refused with the managed pool but not with system
    // memory.
    const SCase cases[] = {
        {"empty", 0, 0, D3DPOOL_DEFAULT, nullptr, D3DERR_INVALIDCALL},
        {"shared", 4, 0, D3DPOOL_DEFAULT, &shared, D3DERR_INVALIDCALL},
        {"scratch", 4, 0, D3DPOOL_SCRATCH, nullptr, D3DERR_INVALIDCALL},
        {"dynamic managed", 4, D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, nullptr, D3DERR_INVALIDCALL},
        {"render target", 4, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, nullptr, D3DERR_INVALIDCALL},
        {"beyond the memory", 0x40000001u, 0, D3DPOOL_DEFAULT, nullptr, D3DERR_OUTOFVIDEOMEMORY},
        {"dynamic system memory", 4, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_SYSTEMMEM, nullptr, D3D_OK},
    };
    for (const SCase& c : cases) {
        // Starts as a non-null pointer that is no buffer, so the check below proves that a refused
        // creation writes null. If it did not, the Release would be called on this bogus pointer.
        IDirect3DVertexBuffer9* buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(&shared);
        EXPECT_EQ(device->CreateVertexBuffer(c.length, c.usage, 0, c.pool, &buffer, c.shared), c.expected) << c.what;
        EXPECT_EQ(buffer != nullptr, c.expected == D3D_OK) << c.what;
        if (buffer) buffer->Release();
    }
    IDirect3DIndexBuffer9* indices = nullptr;
    // A colour format is not an index format; only 16-bit and 32-bit indices are accepted in these
    // tests.
    EXPECT_EQ(device->CreateIndexBuffer(4, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &indices, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(4, 0, 0, D3DPOOL_DEFAULT, nullptr, nullptr), D3DERR_INVALIDCALL);
    // Running out of memory is forced once.
    PlatformD3DForceResult("IDirect3DDevice9::CreateIndexBuffer", E_OUTOFMEMORY);
    EXPECT_EQ(device->CreateIndexBuffer(4, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indices, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(indices, nullptr);
    // The identical call now succeeds, so the forced result was used up by the one before.
    ASSERT_EQ(device->CreateIndexBuffer(4, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indices, nullptr), D3D_OK);
    indices->Release();
}

TEST_F(D3D9Test, TexturesHoldEveryLevelWithPaddedRows) {
    IDirect3DDevice9* device = Device();
    // A row of five 3-byte pixels takes 15 bytes, so an alignment of 64 leaves 49 bytes of
    // padding. Code that takes the row width for the pitch would write to the wrong place.
    PlatformD3DSetPitchAlignment(64);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(5, 3, 0, D3DUSAGE_DYNAMIC, D3DFMT_R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), 1);
    // Zero levels asks for the whole chain: each side is halved, rounded down and kept at 1 or
    // more, giving 5x3, 2x1 and 1x1.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    const UINT sizes[3][2] = {{5, 3}, {2, 1}, {1, 1}};
    for (UINT l = 0; l < 3; ++l) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(l, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, sizes[l][0]);
        EXPECT_EQ(desc.Height, sizes[l][1]);
        EXPECT_EQ(desc.Format, D3DFMT_R8G8B8);
        EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(Level(texture, l).pitch, 64u);
    }
    D3DSURFACE_DESC desc;
    EXPECT_EQ(texture->GetLevelDesc(3, &desc), D3DERR_INVALIDCALL);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 64);
    // The refused lock must leave locked as it was, since the next line writes through its pBits.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Fills the 15 pixel bytes of row 1, bytes 64 to 78, and leaves its padding alone.
    std::memset(static_cast<uint8_t*>(locked.pBits) + 64, 0x11, 15);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    // A rectangle locks from its corner.
    const RECT corner = {4, 2, 5, 3};
    ASSERT_EQ(texture->LockRect(0, &locked, &corner, 0), D3D_OK);
    // The corner is pixel 4 of row 2, so this is byte 2 * 64 + 4 * 3 = 140 of the level.
    static_cast<uint8_t*>(locked.pBits)[0] = 0x22;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The right edge is exclusive: 5 is the texture's width, so 6 is one column too many.
    const RECT outside = {4, 2, 6, 3};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);

    const SPlatformD3DTextureLevel level = Level(texture, 0);
    ASSERT_EQ(level.bytes.size(), 3u * 64u);
    for (size_t i = 0; i < level.bytes.size(); ++i) {
        // Three outcomes: the pixels of row 1, the single byte at 140, and the fresh marker
        // elsewhere, padding included.
        const uint8_t expected = i >= 64 && i < 79 ? 0x11 : i == 2 * 64 + 12 ? 0x22 : PLATFORM_D3D_FRESH_BYTE;
        ASSERT_EQ(level.bytes[i], expected) << i;
    }
    // The third value is the resolved level count, 3, not the 0 that was asked for. 512 is
    // D3DUSAGE_DYNAMIC and 20 is D3DFMT_R8G8B8.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"CreateTexture(5, 3, 3, 512, 20, 0)"}));
    texture->Release();
}

TEST_F(D3D9Test, OnlyTexturesOutsideVideoMemoryOrDynamicOnesLock) {
    IDirect3DDevice9* device = Device();
    // A usage and pool that creation accepts, with the result a plain lock of level 0 must give.
    struct SCase {
        DWORD usage;
        D3DPOOL pool;
        HRESULT lock;
    };
    const SCase cases[] = {
        {0, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3D_OK},
        {0, D3DPOOL_MANAGED, D3D_OK},
        {0, D3DPOOL_SYSTEMMEM, D3D_OK},
    };
    // Creation succeeds for each row, so the rule is enforced at the lock: in the default pool
    // only the dynamic texture locks, while managed and system memory need no special usage.
    for (const SCase& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), c.lock) << c.usage << " " << c.pool;
        EXPECT_EQ(texture->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
        texture->Release();
    }
}

TEST_F(D3D9Test, DiscardingLocksFreshBytesOfDynamicTexturesOnly) {
    IDirect3DDevice9* device = Device();
    PlatformD3DSetPitchAlignment(32);
    IDirect3DTexture9* dynamic = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    // The flag itself is refused here, as a managed texture locks without it. The level must not
    // stay locked afterwards.
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    EXPECT_FALSE(Level(managed, 0).locked);

    ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Writes the first row's 16 pixel bytes, so the discard has real content to replace.
    std::memset(locked.pBits, 0x11, 16);
    ASSERT_EQ(dynamic->UnlockRect(0), D3D_OK);
    // The whole level is given up, padding included: every byte is the marker.
    ASSERT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(locked.Pitch, 32);
    // Two rows of pitch 32 make 64 bytes. The snapshot is taken while the lock is held, before
    // anything is written, so it shows what the discard itself left.
    EXPECT_EQ(Level(dynamic, 0).bytes, std::vector<uint8_t>(64, PLATFORM_D3D_DISCARD_BYTE));
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    ASSERT_EQ(dynamic->UnlockRect(0), D3D_OK);
    dynamic->Release();
    managed->Release();
}

TEST_F(D3D9Test, ALevelSurfaceDescribesItsLevelAndHoldsItsTexture) {
    IDirect3DDevice9* device = Device();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 2, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    // Starts as a non-null pointer of the wrong type, used only to show that the refused call
    // below writes null over it.
    IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(texture);
    EXPECT_EQ(texture->GetSurfaceLevel(2, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(texture->GetSurfaceLevel(0, nullptr), D3DERR_INVALIDCALL);
    // Level 1 of an 8x4 texture is 4x2. Format, usage and pool come from the texture, while the
    // type reads as a surface.
    ASSERT_EQ(texture->GetSurfaceLevel(1, &surface), D3D_OK);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_SURFACE), 1);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    // The texture lives on while its surface does.
    texture->Release();
    // The test's own reference is gone, so the surface's hold is what keeps the texture counted.
    // Releasing the surface then frees both.
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), 1);
    surface->Release();
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), 0);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_SURFACE), 0);
}

TEST_F(D3D9Test, TextureCreationFollowsTheCaps) {
    // textureCaps is what the adapter reports for the row; the other fields are the creation
    // arguments and the expected result.
    struct SCase {
        const char* what;
        DWORD textureCaps;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    const D3DFORMAT a8 = D3DFMT_A8R8G8B8;
    // With the conditional flag added, sizes that are not powers of two are allowed for a single
    // level but not for a chain.
    const DWORD pow2 = D3DPTEXTURECAPS_POW2, conditional = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    // An 8x2 texture has the levels 8x2, 4x1, 2x1 and 1x1, so 4 is the whole chain and 5 is too
    // many. The 100-wide rows differ only in caps and level count, which isolates the power-of-two
    // rule.
    const SCase cases[] = {
        {"any size", 0, 100, 30, 0, 0, a8, D3DPOOL_DEFAULT, D3D_OK},
        {"no width", 0, 0, 30, 1, 0, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"too wide", 0, 4097, 1, 1, 0, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"largest", 0, 4096, 4096, 1, 0, a8, D3DPOOL_DEFAULT, D3D_OK},
        {"levels past the chain", 0, 8, 2, 5, 0, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"whole chain", 0, 8, 2, 4, 0, a8, D3DPOOL_DEFAULT, D3D_OK},
        {"powers of two", pow2, 64, 16, 0, 0, a8, D3DPOOL_DEFAULT, D3D_OK},
        {"not a power of two", pow2, 100, 16, 1, 0, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"conditional, one level", conditional, 100, 16, 1, 0, a8, D3DPOOL_DEFAULT, D3D_OK},
        {"conditional, a chain", conditional, 100, 16, 0, 0, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"square only", D3DPTEXTURECAPS_SQUAREONLY, 16, 8, 1, 0, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"render target managed", 0, 8, 8, 1, D3DUSAGE_RENDERTARGET, a8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"dynamic managed", 0, 8, 8, 1, D3DUSAGE_DYNAMIC, a8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"write-only", 0, 8, 8, 1, D3DUSAGE_WRITEONLY, a8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"depth format", 0, 8, 8, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"16 bit", 0, 8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SCRATCH, D3D_OK},
    };
    // The order matters: the script with the row's caps goes in first, then Direct3D and the
    // device are created, so that the texture is judged by those caps. Device() is not used here
    // for that reason.
    for (const SCase& c : cases) {
        SPlatformD3DScript script = PlatformD3DDefaultScript();
        script.adapters[0].caps.TextureCaps = c.textureCaps;
        PlatformD3DSetScript(script);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = Parameters(true);
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, 0x44, &pp, &device), D3D_OK);
        // The device goes on working after this, as a Direct3D 9 device keeps its own reference to
        // the object that created it.
        d3d->Release();
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
                  c.expected)
            << c.what;
        // A texture is handed out exactly when creation succeeds, so the Release below runs only
        // for accepted rows.
        EXPECT_EQ(texture != nullptr, c.expected == D3D_OK) << c.what;
        if (texture) texture->Release();
        device->Release();
    }
}

TEST_F(D3D9Test, VertexShadersNeedTheirCode) {
    IDirect3DDevice9* device = Device();
    const DWORD code[] = {0xFFFE0101u, 0x0000FFFFu};
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(device->CreateVertexShader(nullptr, &shader), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexShader(code, &shader), D3D_OK);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXSHADER), 1);
    // A shader does not keep the device from a reset.
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    // The creation without code left no entry. The accepted one is traced without arguments, and
    // the reset follows it although the shader is still alive.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"CreateVertexShader()", "Reset(800, 600, 21, 1)"}));
    shader->Release();
}

}  // namespace
