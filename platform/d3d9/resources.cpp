// The objects of a headless device: vertex and index buffers and textures that hold real
// memory, the surfaces of back buffers and texture levels, and vertex shaders. Each holds a reference on its device;
// default-pool objects and back-buffer surfaces keep the device from being reset while
// they live.
#include <algorithm>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/d3d9/headless.h"

namespace {

// What a headless device gives one object at most.
const size_t l_nMaxObjectBytes = static_cast<size_t>(1) << 30;

// Serials start at 1 and are handed out once each, to vertex and index buffers alike. A new buffer
// at the address of a freed one therefore still has a different serial.
std::atomic<uint64_t> l_nNextBufferSerial{1};

// Ties an object's lifetime to its device: the constructor takes a device reference and, if asked,
// one count in resetBlockers, and the destructor gives both back. As a member of each object that
// needs the device, it does the counting without code in those classes.
class CDeviceLink {
public:
    CDeviceLink(const SPlatformD3DOwner& owner, bool blocksReset) : m_sOwner(owner), m_bBlocksReset(blocksReset) {
        m_sOwner.device->AddRef();
        if (m_bBlocksReset) m_sOwner.resetBlockers->fetch_add(1);
    }
    ~CDeviceLink() {
        // The count lives in the device, which the release may end.
        if (m_bBlocksReset) m_sOwner.resetBlockers->fetch_sub(1);
        m_sOwner.device->Release();
    }
    // A copy would release the device a second time for a single AddRef and lower the blocker
    // count twice.
    CDeviceLink(const CDeviceLink&) = delete;
    CDeviceLink& operator=(const CDeviceLink&) = delete;

    IDirect3DDevice9* Device() const { return m_sOwner.device; }

private:
    const SPlatformD3DOwner m_sOwner;
    const bool m_bBlocksReset;
};

// The memory and lock of a vertex or index buffer.
class CBufferData {
public:
    // The memory is filled with a fixed byte rather than zeros, so data that was never written can
    // be told from written zeros. The format is a plain DWORD because it carries the FVF of a
    // vertex buffer or the D3DFORMAT of an index buffer.
    CBufferData(UINT length, DWORD usage, DWORD format, D3DPOOL pool)
        : m_nSerial(l_nNextBufferSerial.fetch_add(1)),
          m_nUsage(usage),
          m_nFormat(format),
          m_nPool(pool),
          m_aBytes(length, PLATFORM_D3D_FRESH_BYTE) {}
    virtual ~CBufferData() = default;
    CBufferData(const CBufferData&) = delete;
    CBufferData& operator=(const CBufferData&) = delete;

    // Takes a full copy of the contents under the mutex, even while the buffer is locked by its
    // user. It does not count as a call of a Direct3D method, so it uses up no forced result.
    void Info(SPlatformD3DBufferInfo* info) {
        std::lock_guard<std::mutex> lock(m_mutex);
        info->serial = m_nSerial;
        info->usage = m_nUsage;
        info->format = m_nFormat;
        info->pool = m_nPool;
        info->locked = m_bLocked;
        info->bytes = m_aBytes;
    }

protected:
    // Hands out a pointer straight into the buffer's memory, so writes take effect at once and
    // Unlock has nothing to copy. One lock may be open at a time. The mutex is held only during
    // this call, not until the unlock; m_bLocked is what remembers the open lock.
    HRESULT LockBytes(UINT offset, UINT size, void** data) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!data || m_bLocked || offset > m_aBytes.size()) return D3DERR_INVALIDCALL;
        // A size of 0 means the rest of the buffer: with 256 bytes and an offset of 64 it becomes
        // 192. The offset was checked above, so the subtraction cannot wrap.
        if (size == 0) size = static_cast<UINT>(m_aBytes.size() - offset);
        // The sum is made in 64 bits because a UINT could wrap: offset 16 with size 0xFFFFFFF0
        // would come to 0 and pass.
        if (static_cast<uint64_t>(offset) + size > m_aBytes.size()) return D3DERR_INVALIDCALL;
        *data = m_aBytes.data() + offset;
        m_bLocked = true;
        return D3D_OK;
    }
    // An unlock without an open lock is an error, so unbalanced calls in the caller show up as
    // D3DERR_INVALIDCALL.
    HRESULT UnlockBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bLocked) return D3DERR_INVALIDCALL;
        m_bLocked = false;
        return D3D_OK;
    }

public:
    // The length never changes, so it is read without the lock.
    UINT Length() const { return static_cast<UINT>(m_aBytes.size()); }
    // A copy of the bytes from offset, which with size lie inside the buffer.
    std::vector<uint8_t> Bytes(uint64_t offset, uint64_t size) {
        // The range is not checked here; PlatformD3DVertexBufferBytes does that before it calls.
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<uint8_t>(m_aBytes.begin() + offset, m_aBytes.begin() + offset + size);
    }
    const uint64_t m_nSerial;

private:
    const DWORD m_nUsage;
    const DWORD m_nFormat;
    const D3DPOOL m_nPool;
    std::mutex m_mutex;
    std::vector<uint8_t> m_aBytes;
    bool m_bLocked = false;
};

// Joins one Direct3D buffer interface to the shared memory and lock in CBufferData. The method
// names are passed in because forced results are looked up by name, and they are kept as bare
// pointers, so they must outlive the buffer, as string literals do.
template <class Interface>
class CHeadlessBuffer : public CPlatformObject<Interface>, public CBufferData {
public:
    CHeadlessBuffer(const SPlatformD3DOwner& owner, EPlatformD3DObject kind, const char* lockName,
                    const char* unlockName, UINT length, DWORD usage, DWORD format, D3DPOOL pool)
        : CPlatformObject<Interface>(PlatformD3DLiveCounter(kind)),
          CBufferData(length, usage, format, pool),
          m_cLink(owner, pool == D3DPOOL_DEFAULT),
          m_strLock(lockName),
          m_strUnlock(unlockName) {}

    IDirect3DDevice9* Device() const { return m_cLink.Device(); }

    // The lock flags are ignored: unlike a texture, a buffer keeps its old bytes under a discard
    // lock.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        // A forced failure returns before LockBytes runs, so the buffer stays unlocked and *data
        // is untouched. A forced success code still does the real lock.
        return PlatformD3DAnswer(m_strLock, [&]() { return LockBytes(offset, size, data); });
    }
    HRESULT Unlock() override {
        return PlatformD3DAnswer(m_strUnlock, [&]() { return UnlockBytes(); });
    }

protected:
    // The destructor body runs before m_cLink is destroyed, so the device is still held while it
    // drops this buffer from its streams. Index buffers skip the call at compile time, as their
    // pointer would not convert to a vertex buffer.
    ~CHeadlessBuffer() override {
        if constexpr (std::is_same<Interface, IDirect3DVertexBuffer9>::value)
            PlatformD3DForgetVertexBuffer(m_cLink.Device(), this);
    }

private:
    CDeviceLink m_cLink;
    const char* const m_strLock;
    const char* const m_strUnlock;
};

// A surface: its description and the memory behind it, which belongs to a back buffer
// of the device or to a texture level.
class CHeadlessSurface : public CPlatformObject<IDirect3DSurface9> {
public:
    // The surface only borrows bits. Each derived class must hold a reference on whatever owns
    // that memory for as long as the surface lives.
    CHeadlessSurface(const D3DSURFACE_DESC& desc, BYTE* bits, UINT pitch)
        : CPlatformObject<IDirect3DSurface9>(PlatformD3DLiveCounter(PLATFORM_D3D_SURFACE)),
          m_sDesc(desc),
          m_pBits(bits),
          m_nPitch(pitch) {}

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        return PlatformD3DAnswer("IDirect3DSurface9::GetDesc", [&]() -> HRESULT {
            if (!desc) return D3DERR_INVALIDCALL;
            *desc = m_sDesc;
            return D3D_OK;
        });
    }

    // Goes around PlatformD3DAnswer, so looking at the memory internally neither counts as a call
    // nor takes a forced result.
    void Bits(SPlatformD3DSurfaceBits* out) const { *out = SPlatformD3DSurfaceBits{m_sDesc, m_pBits, m_nPitch}; }

private:
    const D3DSURFACE_DESC m_sDesc;
    BYTE* const m_pBits;
    const UINT m_nPitch;
};

// A back buffer's surface holds the device and keeps it from a reset.
class CBackBufferSurface : public CHeadlessSurface {
public:
    // Blocks the reset whatever the pool in desc says, because bits points into memory that the
    // device keeps.
    CBackBufferSurface(const SPlatformD3DOwner& owner, const D3DSURFACE_DESC& desc, BYTE* bits, UINT pitch)
        : CHeadlessSurface(desc, bits, pitch), m_cLink(owner, true) {}

private:
    CDeviceLink m_cLink;
};

// A texture level's surface holds the texture, whose levels never move.
class CLevelSurface : public CHeadlessSurface {
public:
    // The texture reference keeps the level's bytes alive and, through the texture's own link, the
    // device too. A surface of a default-pool texture thus also holds up a reset, though it has no
    // blocker count of its own.
    CLevelSurface(IDirect3DTexture9* texture, const D3DSURFACE_DESC& desc, BYTE* bits, UINT pitch)
        : CHeadlessSurface(desc, bits, pitch), m_pTexture(texture) {
        m_pTexture->AddRef();
    }

protected:
    ~CLevelSurface() override { m_pTexture->Release(); }

private:
    IDirect3DTexture9* const m_pTexture;
};

// One mip level. The bytes are pitch times height, padding at the row ends included, and locked is
// kept per level, so different levels can be locked at the same time.
struct SLevel {
    UINT width;
    UINT height;
    UINT pitch;
    std::vector<uint8_t> bytes;
    bool locked;
};

// A texture whose chain is fixed at construction: neither m_aLevels nor a level's bytes may be
// resized later, since locks, level surfaces and the D3DX loaders hold pointers into them. The
// mutex guards the lock flags and the access to levels, but not writes through pointers already
// handed out.
class CHeadlessTexture : public CPlatformObject<IDirect3DTexture9> {
public:
    CHeadlessTexture(const SPlatformD3DOwner& owner, std::vector<SLevel> levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
        : CPlatformObject<IDirect3DTexture9>(PlatformD3DLiveCounter(PLATFORM_D3D_TEXTURE)),
          m_cLink(owner, pool == D3DPOOL_DEFAULT),
          m_nUsage(usage),
          m_nFormat(format),
          m_nPool(pool),
          m_aLevels(std::move(levels)) {}

    DWORD GetLevelCount() override { return static_cast<DWORD>(m_aLevels.size()); }

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        return PlatformD3DAnswer("IDirect3DTexture9::GetLevelDesc", [&]() -> HRESULT {
            if (level >= m_aLevels.size() || !desc) return D3DERR_INVALIDCALL;
            *desc = D3DSURFACE_DESC{m_nFormat, D3DRTYPE_SURFACE,      m_nUsage, m_nPool, D3DMULTISAMPLE_NONE, 0,
                                    m_aLevels[level].width, m_aLevels[level].height};
            return D3D_OK;
        });
    }

    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        return PlatformD3DAnswer("IDirect3DTexture9::LockRect", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Default-pool textures live where the processor cannot reach, unless dynamic;
            // only a dynamic texture may discard its contents.
            const bool dynamic = (m_nUsage & D3DUSAGE_DYNAMIC) != 0;
            // The level is tested first, as the code below indexes with it. Managed and
            // system-memory textures may be locked without the dynamic usage, but not with the
            // discard flag.
            if (level >= m_aLevels.size() || !locked || (m_nPool == D3DPOOL_DEFAULT && !dynamic) ||
                ((flags & D3DLOCK_DISCARD) && !dynamic))
                return D3DERR_INVALIDCALL;
            SLevel& l = m_aLevels[level];
            RECT whole = {0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
            const RECT& r = rect ? *rect : whole;
            // An empty or inverted rectangle is refused, as is one that reaches past the level. A
            // null rectangle stands for the whole level and passes these tests.
            if (l.locked || r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
                r.right > whole.right || r.bottom > whole.bottom)
                return D3DERR_INVALIDCALL;
            l.locked = true;
            // Overwrites the entire level even when the rectangle covers only part of it, so a
            // caller that relies on the old contents after a discard reads a recognisable pattern.
            // It comes after the checks, so a refused lock changes nothing.
            if (flags & D3DLOCK_DISCARD) std::fill(l.bytes.begin(), l.bytes.end(), PLATFORM_D3D_DISCARD_BYTE);
            locked->Pitch = static_cast<INT>(l.pitch);
            // The pointer is that of the rectangle's top left pixel, while the pitch remains that
            // of the full level. With a pitch of 16, 4 bytes per pixel, top 3 and left 2, the
            // offset is 3 * 16 + 2 * 4 = 56.
            locked->pBits = l.bytes.data() + static_cast<size_t>(r.top) * l.pitch +
                            static_cast<size_t>(r.left) * PlatformD3DFormatBytes(m_nFormat);
            return D3D_OK;
        });
    }

    HRESULT UnlockRect(UINT level) override {
        return PlatformD3DAnswer("IDirect3DTexture9::UnlockRect", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (level >= m_aLevels.size() || !m_aLevels[level].locked) return D3DERR_INVALIDCALL;
            m_aLevels[level].locked = false;
            return D3D_OK;
        });
    }

    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
        // Cleared before the forced result is looked up, so the caller gets null on a forced
        // failure as well.
        if (surface) *surface = nullptr;
        return PlatformD3DAnswer("IDirect3DTexture9::GetSurfaceLevel", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (level >= m_aLevels.size() || !surface) return D3DERR_INVALIDCALL;
            // Each call makes a new surface object with its own reference on the texture, but all
            // surfaces of one level share the same bytes. The lock state of the level is not
            // looked at.
            SLevel& l = m_aLevels[level];
            const D3DSURFACE_DESC desc = {m_nFormat, D3DRTYPE_SURFACE, m_nUsage, m_nPool, D3DMULTISAMPLE_NONE, 0,
                                          l.width,   l.height};
            *surface = new CLevelSurface(this, desc, l.bytes.data(), l.pitch);
            return D3D_OK;
        });
    }

    // Ignores the pool and the lock state, so even a default-pool texture that LockRect would
    // refuse can be filled. For a missing level, pitch is left as it was.
    BYTE* Bits(UINT level, UINT* pitch) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (level >= m_aLevels.size()) return nullptr;
        if (pitch) *pitch = m_aLevels[level].pitch;
        return m_aLevels[level].bytes.data();
    }

    // Copies the level's bytes, so the result stays as it is when the texture is later written or
    // freed.
    bool Level(UINT level, SPlatformD3DTextureLevel* out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (level >= m_aLevels.size()) return false;
        const SLevel& l = m_aLevels[level];
        *out = SPlatformD3DTextureLevel{l.width, l.height, l.pitch, l.locked, l.bytes};
        return true;
    }

private:
    CDeviceLink m_cLink;
    const DWORD m_nUsage;
    const D3DFORMAT m_nFormat;
    const D3DPOOL m_nPool;
    std::mutex m_mutex;
    std::vector<SLevel> m_aLevels;
};

// Keeps no shader code, only its live count and the device reference. It does not block a reset,
// since no device memory stands behind it.
class CHeadlessVertexShader : public CPlatformObject<IDirect3DVertexShader9> {
public:
    explicit CHeadlessVertexShader(const SPlatformD3DOwner& owner)
        : CPlatformObject<IDirect3DVertexShader9>(PlatformD3DLiveCounter(PLATFORM_D3D_VERTEXSHADER)),
          m_cLink(owner, false) {}

private:
    CDeviceLink m_cLink;
};

}  // namespace

// Halves with rounding down, as the levels themselves do: 256 by 64 gives 9 levels (256, 128, 64,
// 32, 16, 8, 4, 2, 1), and 300 by 1 gives 9 too. A larger side of 0 or 1 gives 1.
UINT PlatformD3DFullChain(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

// The result serves both as the pixel size and as the test for a supported format, so a format
// added here becomes one that textures can be laid out in.
UINT PlatformD3DFormatBytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2R10G10B10:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
            return 2;
        default:
            return 0;
    }
}

HRESULT PlatformD3DNewVertexBuffer(const SPlatformD3DOwner& owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer) {
    // Refused before anything is built, so the caller's pointer, the live count and the device's
    // references stay unchanged.
    if (length > l_nMaxObjectBytes) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new CHeadlessBuffer<IDirect3DVertexBuffer9>(owner, PLATFORM_D3D_VERTEXBUFFER,
                                                          "IDirect3DVertexBuffer9::Lock",
                                                          "IDirect3DVertexBuffer9::Unlock", length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT PlatformD3DNewIndexBuffer(const SPlatformD3DOwner& owner, UINT length, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DIndexBuffer9** buffer) {
    if (length > l_nMaxObjectBytes) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new CHeadlessBuffer<IDirect3DIndexBuffer9>(owner, PLATFORM_D3D_INDEXBUFFER,
                                                         "IDirect3DIndexBuffer9::Lock",
                                                         "IDirect3DIndexBuffer9::Unlock", length, usage, format, pool);
    return D3D_OK;
}

// Works in two passes: the first lays out the levels and adds up their sizes, the second
// allocates. A texture that is too large therefore fails before any pixel memory is taken.
HRESULT PlatformD3DNewTexture(const SPlatformD3DOwner& owner, UINT width, UINT height, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    const uint64_t bytes = PlatformD3DFormatBytes(format);
    const uint64_t alignment = PlatformD3DPitchAlignment();
    std::vector<SLevel> chain;
    uint64_t total = 0;
    for (UINT l = 0; l < levels; ++l) {
        // Each side halves on its own and stops at 1: level 7 of a 256 by 64 texture is 2 by 1.
        const UINT w = std::max<UINT>(1, width >> l);
        const UINT h = std::max<UINT>(1, height >> l);
        // Rounds the row up to the next multiple of the alignment. Five pixels of 3 bytes with an
        // alignment of 4 give (15 + 3) / 4 * 4 = 16.
        const uint64_t pitch = (w * bytes + alignment - 1) / alignment * alignment;
        total += pitch * h;
        if (total > l_nMaxObjectBytes) return D3DERR_OUTOFVIDEOMEMORY;
        chain.push_back(SLevel{w, h, static_cast<UINT>(pitch), {}, false});
    }
    for (SLevel& level : chain) level.bytes.assign(static_cast<size_t>(level.pitch) * level.height, PLATFORM_D3D_FRESH_BYTE);
    *texture = new CHeadlessTexture(owner, std::move(chain), usage, format, pool);
    return D3D_OK;
}

IDirect3DSurface9* PlatformD3DNewBackBuffer(const SPlatformD3DOwner& owner, const D3DSURFACE_DESC& desc, BYTE* bits,
                                            UINT pitch) {
    return new CBackBufferSurface(owner, desc, bits, pitch);
}

// The cast yields null for a null pointer and for another implementation's surface, so both give
// false. The pointer in out is borrowed and is good only while the surface lives.
bool PlatformD3DSurfaceBits(IDirect3DSurface9* surface, SPlatformD3DSurfaceBits* out) {
    CHeadlessSurface* headless = dynamic_cast<CHeadlessSurface*>(surface);
    if (!headless || !out) return false;
    headless->Bits(out);
    return true;
}

IDirect3DVertexShader9* PlatformD3DNewVertexShader(const SPlatformD3DOwner& owner) {
    return new CHeadlessVertexShader(owner);
}

BYTE* PlatformD3DTextureBits(IDirect3DTexture9* texture, UINT level, UINT* pitch) {
    CHeadlessTexture* headless = dynamic_cast<CHeadlessTexture*>(texture);
    return headless ? headless->Bits(level, pitch) : nullptr;
}

// Casts sideways from the interface to CBufferData, which vertex and index buffers share, so one
// function serves both without knowing the kind.
bool PlatformD3DBufferInfo(IUnknown* buffer, SPlatformD3DBufferInfo* info) {
    CBufferData* data = dynamic_cast<CBufferData*>(buffer);
    if (!data || !info) return false;
    data->Info(info);
    return true;
}

// The cast names the vertex buffer class itself, so an index buffer gives false. The device
// pointer is given without a new reference, and shape must not be null.
bool PlatformD3DVertexBufferShape(IDirect3DVertexBuffer9* buffer, SPlatformD3DVertexBufferShape* shape) {
    auto* headless = dynamic_cast<CHeadlessBuffer<IDirect3DVertexBuffer9>*>(buffer);
    if (!headless) return false;
    *shape = SPlatformD3DVertexBufferShape{headless->Device(), headless->Length(), headless->m_nSerial};
    return true;
}

bool PlatformD3DVertexBufferBytes(IDirect3DVertexBuffer9* buffer, uint64_t offset, uint64_t size,
                                  std::vector<uint8_t>* bytes) {
    auto* headless = dynamic_cast<CHeadlessBuffer<IDirect3DVertexBuffer9>*>(buffer);
    // Compares with what is left after the offset instead of adding, so huge values cannot wrap.
    // In a buffer of 100 bytes, offset 90 allows size 10 but not 11, and offset 100 allows only
    // size 0.
    if (!headless || offset > headless->Length() || size > headless->Length() - offset) return false;
    *bytes = headless->Bytes(offset, size);
    return true;
}

bool PlatformD3DTextureLevel(IDirect3DTexture9* texture, UINT level, SPlatformD3DTextureLevel* out) {
    CHeadlessTexture* headless = dynamic_cast<CHeadlessTexture*>(texture);
    return headless && out && headless->Level(level, out);
}
