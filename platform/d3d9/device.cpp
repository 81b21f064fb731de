// The headless device: it draws nothing, keeps every state set on it and traces what it
// is asked to do.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/d3d9/headless.h"
#include "platform/window/window.h"

namespace {

// Every render state the interface knows, with the value a new device starts with.
// Float states hold the bits of their float.
struct SRenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
// The bit pattern of 1.0f. Float states travel through the DWORD value of SetRenderState, so the
// table stores 1.0 as these bits and not as the integer 1.
const DWORD l_nFloatOne = 0x3F800000u;
// Serves two purposes: IsRenderState accepts exactly the states listed here, and SetDefaults
// writes these values. A state left out of the table is refused by SetRenderState and
// GetRenderState. A state numbered above D3DRS_BLENDOPALPHA would also need l_nRenderStates
// raised, because that constant sizes the arrays the table indexes.
const SRenderStateDefault l_aRenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},  // D3DZB_FALSE without an automatic depth buffer
    {D3DRS_FILLMODE, 3},          // solid
    {D3DRS_SHADEMODE, 2},         // Gouraud
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, 0},  // none
    {D3DRS_FOGSTART, 0},
    {D3DRS_FOGEND, l_nFloatOne},
    {D3DRS_FOGDENSITY, l_nFloatOne},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, 1},  // keep
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, 0},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, 1},   // first vertex colour
    {D3DRS_SPECULARMATERIALSOURCE, 2},  // second vertex colour
    {D3DRS_AMBIENTMATERIALSOURCE, 0},   // material
    {D3DRS_EMISSIVEMATERIALSOURCE, 0},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, l_nFloatOne},
    {D3DRS_POINTSIZE_MIN, l_nFloatOne},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, l_nFloatOne},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, 0x42800000u},  // 64.0
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, 1},         // add
    {D3DRS_POSITIONDEGREE, 3},  // cubic
    {D3DRS_NORMALDEGREE, 1},    // linear
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, l_nFloatOne},
    {D3DRS_MAXTESSELLATIONLEVEL, l_nFloatOne},
    {D3DRS_ADAPTIVETESS_X, 0},
    {D3DRS_ADAPTIVETESS_Y, 0},
    {D3DRS_ADAPTIVETESS_Z, l_nFloatOne},
    {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, 1},
    {D3DRS_CCW_STENCILZFAIL, 1},
    {D3DRS_CCW_STENCILPASS, 1},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0},
    {D3DRS_WRAP9, 0},
    {D3DRS_WRAP10, 0},
    {D3DRS_WRAP11, 0},
    {D3DRS_WRAP12, 0},
    {D3DRS_WRAP13, 0},
    {D3DRS_WRAP14, 0},
    {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, 1},
};

// One past the highest render state.
const uint32_t l_nRenderStates = D3DRS_BLENDOPALPHA + 1;

// The numbering of render states has gaps, so a range check is not enough. The lookup array is
// built from the defaults table on the first call, and a function-local static is initialised once
// even when threads race for it.
bool IsRenderState(D3DRENDERSTATETYPE state) {
    static const std::array<bool, l_nRenderStates> known = [] {
        std::array<bool, l_nRenderStates> k{};
        for (const SRenderStateDefault& d : l_aRenderStateDefaults) k[d.state] = true;
        return k;
    }();
    // The bound is tested before the array is indexed. It is unsigned, so a negative value cast to
    // the enum compares as a huge number and is refused as well.
    return state < l_nRenderStates && known[state];
}

// Clear asks this before it accepts a stencil clear. A format not listed, such as D3DFMT_D24X8,
// counts as having no stencil bits.
bool HasStencil(D3DFORMAT format) {
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}


// Every sampler state with the value a new device starts with.
struct SSamplerStateDefault {
    D3DSAMPLERSTATETYPE type;
    DWORD value;
};
const SSamplerStateDefault l_aSamplerStateDefaults[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_BORDERCOLOR, 0},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MIPMAPLODBIAS, 0},
    {D3DSAMP_MAXMIPLEVEL, 0},
    {D3DSAMP_MAXANISOTROPY, 1},
    {D3DSAMP_SRGBTEXTURE, 0},
    {D3DSAMP_ELEMENTINDEX, 0},
    {D3DSAMP_DMAPOFFSET, 256},
};
// State arrays are indexed by the state's own number. D3DSAMP_ADDRESSU is 1, so column 0 of each
// sampler is never used.
const uint32_t l_nSamplerStates = D3DSAMP_DMAPOFFSET + 1;
// The 16 pixel-shader samplers, the displacement-map sampler and the 4 vertex samplers.
const uint32_t l_nSamplers = 16 + 1 + 4;

// The slot of a sampler number; -1 for one that does not exist.
int32_t SamplerSlot(DWORD sampler) {
    if (sampler < 16) return static_cast<int32_t>(sampler);
    // The second group of samplers is numbered far above the first and is packed right behind it:
    // D3DDMAPSAMPLER (256) becomes slot 16 and D3DVERTEXTEXTURESAMPLER3 (260) slot 20, the last of
    // the 21. Numbers 16 to 255 fall through to -1, and callers must test for that before
    // indexing.
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int32_t>(16 + sampler - D3DDMAPSAMPLER);
    return -1;
}

// Sampler states run from 1 to 13 without a gap, so two comparisons do what render states need a
// table for.
bool IsSamplerState(D3DSAMPLERSTATETYPE type) { return type >= D3DSAMP_ADDRESSU && type <= D3DSAMP_DMAPOFFSET; }

// Every texture-stage state with the value a new device starts with on stages other
// than 0; stage 0 modulates and selects the texture's alpha, and each stage reads the
// texture coordinates of its own number.
struct STextureStageDefault {
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};
const STextureStageDefault l_aTextureStageDefaults[] = {
    {D3DTSS_COLOROP, D3DTOP_DISABLE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_BUMPENVMAT00, 0},
    {D3DTSS_BUMPENVMAT01, 0},
    {D3DTSS_BUMPENVMAT10, 0},
    {D3DTSS_BUMPENVMAT11, 0},
    {D3DTSS_TEXCOORDINDEX, 0},
    {D3DTSS_BUMPENVLSCALE, 0},
    {D3DTSS_BUMPENVLOFFSET, 0},
    {D3DTSS_TEXTURETRANSFORMFLAGS, 0},  // disabled
    {D3DTSS_COLORARG0, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
    {D3DTSS_RESULTARG, D3DTA_CURRENT},
    {D3DTSS_CONSTANT, 0},
};
const uint32_t l_nTextureStages = 8;
const uint32_t l_nTextureStageStates = D3DTSS_CONSTANT + 1;

// Stage states have gaps in their numbering (25 lies unused between D3DTSS_TEXTURETRANSFORMFLAGS
// and D3DTSS_COLORARG0), so only a number found in the table is accepted. That also keeps the
// index inside l_nTextureStageStates columns.
bool IsTextureStageState(D3DTEXTURESTAGESTATETYPE type) {
    for (const STextureStageDefault& d : l_aTextureStageDefaults)
        if (d.type == type) return true;
    return false;
}

const uint32_t l_nStreams = 16;

// The vertices that count primitives of the type take; 0 for a type that does not exist.
uint64_t VerticesOf(D3DPRIMITIVETYPE type, UINT count) {
    // Widened first, so that three times the largest UINT still fits.
    const uint64_t n = count;
    switch (type) {
        case D3DPT_POINTLIST:
            return n;
        case D3DPT_LINELIST:
            return 2 * n;
        case D3DPT_LINESTRIP:
            // Strip primitives share vertices: 3 lines take 4, and 3 triangles in a strip or fan
            // take 5. No primitives take no vertices at all, hence the test for zero.
            return n ? n + 1 : 0;
        case D3DPT_TRIANGLELIST:
            return 3 * n;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return n ? n + 2 : 0;
        default:
            return 0;
    }
}

// A separate test is needed because VerticesOf also gives 0 for a valid type with a count of 0,
// and such a draw is accepted.
bool IsPrimitiveType(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// A buffer as the trace names it.
std::string BufferName(const SPlatformD3DVertexBufferShape* shape) {
    // The serial names the buffer without its address, so the trace text does not depend on where
    // the buffer lies in memory.
    return shape ? "buffer " + std::to_string(shape->serial) : "NULL";
}

// Clearing the lowest set bit leaves nothing of a power of two: 8 & 7 is 0, while 6 & 5 is 4. Zero
// would pass that test and is excluded first.
bool IsPowerOfTwo(UINT n) { return n && !(n & (n - 1)); }

// The most vertex bytes that one draw of the headless device reads.
const uint64_t l_nMaxDrawBytes = static_cast<uint64_t>(1) << 30;

// The bytes that count primitives of the type read at stride bytes a vertex; false when
// they are more than a draw reads (worked out so that the product cannot wrap).
bool DrawBytes(D3DPRIMITIVETYPE type, UINT count, UINT stride, uint64_t* bytes) {
    const uint64_t vertices = VerticesOf(type, count);
    // Dividing the limit avoids the product. At 32 bytes a vertex the limit is 33554432 vertices,
    // so a list of 11184811 triangles, 33554433 vertices, is refused. A stride of 0 skips the
    // division and gives 0 bytes. On false, the output is left unwritten.
    if (stride && vertices > l_nMaxDrawBytes / stride) return false;
    *bytes = vertices * stride;
    return true;
}

const DWORD l_nBufferUsages = 0x3F8u;  // write-only, dynamic and the vertex-processing hints
const DWORD l_nTextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC;

// Interface methods run their work inside PlatformD3DAnswer under the name that tests use to force
// a result. The work checks its arguments, changes the state under m_mutex and appends to the
// trace while still holding it, so the trace follows the order of the changes. Calls refused as
// invalid and plain getters leave no trace entry. The mutex is not recursive: a method that holds
// it must not call another that locks, and the trace functions must not call back into the device.
class CHeadlessDevice : public CPlatformObject<IDirect3DDevice9> {
public:
    // The parameters must already be completed by PlatformD3DCompletePresentParameters:
    // SetDefaults sizes the viewport and the back buffers from them without checking. The
    // constructing thread is remembered as the only one whose Reset is accepted.
    CHeadlessDevice(IDirect3D9* direct3D, const SPlatformD3DAdapter& adapter, const D3DCAPS9& caps, HWND focusWindow,
                    DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters)
        : CPlatformObject<IDirect3DDevice9>(PlatformD3DLiveCounter(PLATFORM_D3D_DEVICE)),
          m_pDirect3D(direct3D),
          m_sAdapter(adapter),
          m_sCaps(caps),
          m_hFocusWindow(focusWindow),
          m_nBehaviorFlags(behaviorFlags),
          m_idThread(std::this_thread::get_id()),
          m_sParameters(parameters) {
        // The device keeps its parent Direct3D object alive; the destructor gives this reference
        // back.
        m_pDirect3D->AddRef();
        SetDefaults();
    }

    HRESULT TestCooperativeLevel() override {
        return PlatformD3DAnswer("IDirect3DDevice9::TestCooperativeLevel", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Traced before the answer is chosen, so polls of a lost device show up in the trace
            // too.
            PlatformD3DTraceAppend(PlatformD3DCallText("TestCooperativeLevel"));
            if (!m_bLost) return D3D_OK;
            // Each poll uses up one of the remaining tests. With m_nLostTests at 2 the answers are
            // D3DERR_DEVICELOST twice, then D3DERR_DEVICENOTRESET on every further poll until
            // Reset succeeds.
            if (m_nLostTests > 0) {
                --m_nLostTests;
                return D3DERR_DEVICELOST;
            }
            return D3DERR_DEVICENOTRESET;
        });
    }

    // Checks come in three groups: a null argument or the wrong thread changes nothing, a device
    // still lost only says so, and a failure after that goes through FailReset and leaves the
    // device lost. Success stores the new parameters, restores the default states and ends the
    // loss.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        return PlatformD3DAnswer("IDirect3DDevice9::Reset", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!parameters || std::this_thread::get_id() != m_idThread) return D3DERR_INVALIDCALL;
            // Reset does not count down m_nLostTests; only TestCooperativeLevel does. A program
            // that retries Reset without polling gets D3DERR_DEVICELOST forever.
            if (m_bLost && m_nLostTests > 0) return D3DERR_DEVICELOST;
            // A failed reset leaves the device waiting for another one.
            if (m_nResetBlockers > 0) return FailReset(D3DERR_INVALIDCALL);
            // Completed on a copy, so that a failure leaves both the caller's structure and the
            // parameters in use as they were.
            D3DPRESENT_PARAMETERS completed = *parameters;
            if (const HRESULT hr = PlatformD3DCompletePresentParameters(&completed, m_hFocusWindow, m_sAdapter))
                return FailReset(hr);
            *parameters = m_sParameters = completed;
            // Must follow the assignment of m_sParameters, since the viewport, the depth-test
            // default and the back buffers are derived from the new values.
            SetDefaults();
            m_bLost = false;
            PlatformD3DTraceAppend(PlatformD3DCallText("Reset", completed.BackBufferWidth, completed.BackBufferHeight,
                                                       completed.BackBufferFormat, completed.Windowed));
            return D3D_OK;
        });
    }

    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        return PlatformD3DAnswer("IDirect3DDevice9::Present", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Loss is tested before the scene, so a lost device reports D3DERR_DEVICELOST even
            // with a scene open. The rectangles, the window and the region are ignored.
            if (m_bLost) return D3DERR_DEVICELOST;
            if (m_bInScene) return D3DERR_INVALIDCALL;
            PlatformD3DTraceAppend(PlatformD3DCallText("Present"));
            return D3D_OK;
        });
    }

    // Needs no lock, because m_sCaps is const and stays the same through every Reset.
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        return PlatformD3DAnswer("IDirect3DDevice9::GetDeviceCaps", [&]() -> HRESULT {
            if (!caps) return D3DERR_INVALIDCALL;
            *caps = m_sCaps;
            return D3D_OK;
        });
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override {
        // Cleared outside PlatformD3DAnswer, so the caller finds null even when a forced failure
        // skips the work below. The Create methods do the same with their output.
        if (surface) *surface = nullptr;
        return PlatformD3DAnswer("IDirect3DDevice9::GetBackBuffer", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!surface || swapChain != 0 || backBuffer >= m_sParameters.BackBufferCount ||
                type != D3DBACKBUFFER_TYPE_MONO)
                return D3DERR_INVALIDCALL;
            const D3DSURFACE_DESC desc = {m_sParameters.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET,
                                          D3DPOOL_DEFAULT,     m_sParameters.MultiSampleType,
                                          m_sParameters.MultiSampleQuality, m_sParameters.BackBufferWidth,
                                          m_sParameters.BackBufferHeight};
            // The surface works directly on this vector's memory, so the vector must not be
            // resized or replaced while a surface is alive. Reset keeps to this by refusing while
            // m_nResetBlockers is above zero, and SetBackBuffer by copying in place.
            std::vector<uint8_t>& bits = m_aBackBuffers[backBuffer];
            *surface = PlatformD3DNewBackBuffer(Owner(), desc, bits.data(), BackBufferPitch());
            return D3D_OK;
        });
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
        return PlatformD3DAnswer("IDirect3DDevice9::StretchRect", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            SPlatformD3DSurfaceBits from, to;
            if (source == dest || !PlatformD3DSurfaceBits(source, &from) || !PlatformD3DSurfaceBits(dest, &to))
                return D3DERR_INVALIDCALL;
            // Both are render targets of one format (the copy converts none), and a filter
            // is one that stretching takes.
            if (!(from.desc.Usage & D3DUSAGE_RENDERTARGET) || !(to.desc.Usage & D3DUSAGE_RENDERTARGET) ||
                from.desc.Format != to.desc.Format || filter > D3DTEXF_LINEAR)
                return D3DERR_INVALIDCALL;
            // A null rectangle means the whole surface. The trace entry below holds the resolved
            // rectangles, so a null source on a 640x480 surface reads as 0, 0, 640, 480.
            const RECT s = sourceRect ? *sourceRect : WholeSurface(from.desc);
            const RECT d = destRect ? *destRect : WholeSurface(to.desc);
            // Must come before the copy: CopyNearest checks no bounds and divides by the
            // destination's width and height, which this test guarantees to be above zero.
            if (!InsideSurface(s, from.desc) || !InsideSurface(d, to.desc)) return D3DERR_INVALIDCALL;
            CopyNearest(from, s, to, d);
            PlatformD3DTraceAppend(PlatformD3DCallText("StretchRect", s.left, s.top, s.right, s.bottom, d.left, d.top,
                                                       d.right, d.bottom, filter));
            return D3D_OK;
        });
    }

    HRESULT BeginScene() override {
        return PlatformD3DAnswer("IDirect3DDevice9::BeginScene", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Scenes do not nest. A second BeginScene fails and leaves the first scene open.
            if (m_bInScene) return D3DERR_INVALIDCALL;
            m_bInScene = true;
            PlatformD3DTraceAppend(PlatformD3DCallText("BeginScene"));
            return D3D_OK;
        });
    }

    HRESULT EndScene() override {
        return PlatformD3DAnswer("IDirect3DDevice9::EndScene", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bInScene) return D3DERR_INVALIDCALL;
            m_bInScene = false;
            PlatformD3DTraceAppend(PlatformD3DCallText("EndScene"));
            return D3D_OK;
        });
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetRenderState", [&]() -> HRESULT {
            // Needs no lock, since it reads only a constant table. It also guards the array index
            // below.
            if (!IsRenderState(state)) return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_anRenderStates[state] = value;
            // Traced even when the value is the one already set, so redundant state changes can be
            // seen in the trace.
            PlatformD3DTraceAppend(PlatformD3DCallText("SetRenderState", state, value));
            return D3D_OK;
        });
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::GetRenderState", [&]() -> HRESULT {
            // The lock is taken inside RenderState. Locking here as well would deadlock, because
            // m_mutex is not recursive; GetSamplerState relies on SamplerState in the same way.
            if (!IsRenderState(state) || !value) return D3DERR_INVALIDCALL;
            *value = RenderState(state);
            return D3D_OK;
        });
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetSamplerState", [&]() -> HRESULT {
            const int32_t slot = SamplerSlot(sampler);
            if (slot < 0 || !IsSamplerState(type)) return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_anSamplerStates[slot][type] = value;
            // The trace carries the caller's sampler number, not the packed slot: the first vertex
            // sampler appears as 257 although it is stored in slot 17.
            PlatformD3DTraceAppend(PlatformD3DCallText("SetSamplerState", sampler, type, value));
            return D3D_OK;
        });
    }

    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::GetSamplerState", [&]() -> HRESULT {
            if (SamplerSlot(sampler) < 0 || !IsSamplerState(type) || !value) return D3DERR_INVALIDCALL;
            *value = SamplerState(sampler, type);
            return D3D_OK;
        });
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetViewport", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!viewport) return D3DERR_INVALIDCALL;
            const D3DVIEWPORT9& v = *viewport;
            // Added in 64 bits, because an X of 4294967295 with a Width of 2 would wrap to 1 in 32
            // bits and pass the test against the back buffer.
            const uint64_t right = static_cast<uint64_t>(v.X) + v.Width;
            const uint64_t bottom = static_cast<uint64_t>(v.Y) + v.Height;
            // The depth range is written as a negated list of conditions so that a NaN, which
            // fails every comparison, is refused. MinZ and MaxZ are not compared with each other,
            // so a reversed range is accepted.
            if (right > m_sParameters.BackBufferWidth || bottom > m_sParameters.BackBufferHeight ||
                !(v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
                return D3DERR_INVALIDCALL;
            m_sViewport = v;
            PlatformD3DTraceAppend(PlatformD3DCallText("SetViewport", v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ));
            return D3D_OK;
        });
    }

    HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
        return PlatformD3DAnswer("IDirect3DDevice9::GetViewport", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!viewport) return D3DERR_INVALIDCALL;
            *viewport = m_sViewport;
            return D3D_OK;
        });
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
        return PlatformD3DAnswer("IDirect3DDevice9::Clear", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the presence of the rectangles is checked. Their contents are not read, and the
            // trace shows just their count.
            if (count > 0 && !rects) return D3DERR_INVALIDCALL;
            // Depth and stencil clears fail without a depth buffer; a stencil clear also
            // needs stencil bits in its format.
            if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_sParameters.EnableAutoDepthStencil)
                return D3DERR_INVALIDCALL;
            // A stencil clear gets this far only with an automatic depth buffer, so
            // AutoDepthStencilFormat is in use here.
            if ((flags & D3DCLEAR_STENCIL) && !HasStencil(m_sParameters.AutoDepthStencilFormat))
                return D3DERR_INVALIDCALL;
            // The clear is only recorded. The back-buffer memory keeps its bytes, so a later
            // StretchRect does not see the clear colour.
            PlatformD3DTraceAppend(PlatformD3DCallText("Clear", count, flags, color, z, stencil));
            return D3D_OK;
        });
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetTextureStageState", [&]() -> HRESULT {
            if (stage >= l_nTextureStages || !IsTextureStageState(type)) return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_anTextureStageStates[stage][type] = value;
            PlatformD3DTraceAppend(PlatformD3DCallText("SetTextureStageState", stage, type, value));
            return D3D_OK;
        });
    }

    HRESULT SetFVF(DWORD fvf) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetFVF", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Any value is accepted. It stays until the next SetFVF or Reset and is copied into
            // every draw recorded meanwhile.
            m_nFvf = fvf;
            PlatformD3DTraceAppend(PlatformD3DCallText("SetFVF", fvf));
            return D3D_OK;
        });
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetStreamSource", [&]() -> HRESULT {
            SPlatformD3DVertexBufferShape shape;
            if (stream >= l_nStreams) return D3DERR_INVALIDCALL;
            // The shape is filled in only for a non-null buffer, which must be a headless one made
            // by this very device. A null buffer is valid and unbinds the stream.
            if (buffer && (!PlatformD3DVertexBufferShape(buffer, &shape) || shape.device != this))
                return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            SPlatformD3DStream& s = m_aStreams[stream];
            // Stored without AddRef, so binding does not keep the buffer alive. ForgetVertexBuffer
            // has to clear this pointer before the buffer's memory goes away.
            s.buffer = buffer;
            s.offset = offset;
            s.stride = stride;
            PlatformD3DTraceAppend(
                PlatformD3DCallText("SetStreamSource", stream, BufferName(buffer ? &shape : nullptr), offset, stride));
            return D3D_OK;
        });
    }

    HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetStreamSourceFreq", [&]() -> HRESULT {
            // The setting packs two flag bits above a count. D3DSTREAMSOURCE_INDEXEDDATA | 4
            // splits into that flag and a count of 4 and is accepted; the flag alone has a count
            // of 0 and is refused, as are both flags together.
            const UINT flags = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
            const UINT count = setting & ~(D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
            if (stream >= l_nStreams || count == 0 ||
                flags == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA))
                return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            // Kept whole, flags included, for PlatformD3DDeviceInfo to show. DrawPrimitive takes
            // no account of it.
            m_aStreams[stream].frequency = setting;
            PlatformD3DTraceAppend(PlatformD3DCallText("SetStreamSourceFreq", stream, setting));
            return D3D_OK;
        });
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        return PlatformD3DAnswer("IDirect3DDevice9::DrawPrimitive", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Draws read stream 0 alone; what is bound to the other streams does not affect the
            // recorded vertices.
            const SPlatformD3DStream& s = m_aStreams[0];
            SPlatformD3DVertexBufferShape shape;
            if (!m_bInScene || !IsPrimitiveType(type) || !s.buffer || !PlatformD3DVertexBufferShape(s.buffer, &shape))
                return D3DERR_INVALIDCALL;
            // Worked out in 64 bits so that a large start cannot wrap back into the buffer. With
            // an offset of 16, a stride of 20 and a start of 3, reading begins at byte 76.
            const uint64_t first = s.offset + static_cast<uint64_t>(start) * s.stride;
            uint64_t bytes;
            std::vector<uint8_t> vertices;
            if (!DrawBytes(type, count, s.stride, &bytes) ||
                !PlatformD3DVertexBufferBytes(s.buffer, first, bytes, &vertices))
                return D3DERR_INVALIDCALL;
            // The trace text and the draw record are handed over in one call. The vertices are a
            // copy, so later writes to the buffer do not change what the test sees.
            PlatformD3DRecordDraw(PlatformD3DCallText("DrawPrimitive", type, start, count, BufferName(&shape),
                                                      s.stride, m_nFvf, PassName()),
                                  SPlatformD3DDraw{type, count, m_nFvf, s.stride, m_strPass, std::move(vertices)});
            return D3D_OK;
        });
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertexData, UINT stride) override {
        return PlatformD3DAnswer("IDirect3DDevice9::DrawPrimitiveUP", [&]() -> HRESULT {
            uint64_t bytes;
            // The arguments are checked before the lock is taken, as none of this touches device
            // state. A stride of 0 is refused here, whereas DrawPrimitive has no such check of its
            // own.
            if (!IsPrimitiveType(type) || !vertexData || stride == 0 || !DrawBytes(type, count, stride, &bytes))
                return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bInScene) return D3DERR_INVALIDCALL;
            const uint8_t* data = static_cast<const uint8_t*>(vertexData);
            PlatformD3DRecordDraw(PlatformD3DCallText("DrawPrimitiveUP", type, count, stride, m_nFvf, PassName()),
                                  SPlatformD3DDraw{type, count, m_nFvf, stride, m_strPass,
                                                   std::vector<uint8_t>(data, data + bytes)});
            // Stream 0 is left empty, as Direct3D 9 leaves it after a draw from memory.
            m_aStreams[0].buffer = nullptr;
            m_aStreams[0].offset = 0;
            m_aStreams[0].stride = 0;
            return D3D_OK;
        });
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override {
        if (buffer) *buffer = nullptr;
        return PlatformD3DAnswer("IDirect3DDevice9::CreateVertexBuffer", [&]() -> HRESULT {
            // Creation works without m_mutex: the checks use only the arguments, and no state
            // guarded by the lock is read or changed. The trace entry is written only once the
            // buffer exists.
            if (!buffer || !ValidBuffer(length, usage, pool, sharedHandle)) return D3DERR_INVALIDCALL;
            if (const HRESULT hr = PlatformD3DNewVertexBuffer(Owner(), length, usage, fvf, pool, buffer)) return hr;
            PlatformD3DTraceAppend(PlatformD3DCallText("CreateVertexBuffer", length, usage, fvf, pool));
            return D3D_OK;
        });
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* sharedHandle) override {
        if (buffer) *buffer = nullptr;
        return PlatformD3DAnswer("IDirect3DDevice9::CreateIndexBuffer", [&]() -> HRESULT {
            if (!buffer || !ValidBuffer(length, usage, pool, sharedHandle) ||
                (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
                return D3DERR_INVALIDCALL;
            if (const HRESULT hr = PlatformD3DNewIndexBuffer(Owner(), length, usage, format, pool, buffer)) return hr;
            PlatformD3DTraceAppend(PlatformD3DCallText("CreateIndexBuffer", length, usage, format, pool));
            return D3D_OK;
        });
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override {
        if (texture) *texture = nullptr;
        return PlatformD3DAnswer("IDirect3DDevice9::CreateTexture", [&]() -> HRESULT {
            if (!texture || sharedHandle || !ValidTextureSize(width, height, levels) || (usage & ~l_nTextureUsages) ||
                pool > D3DPOOL_SCRATCH || !PlatformD3DFormatBytes(format))
                return D3DERR_INVALIDCALL;
            // Render targets live in the default pool only, and dynamic textures in any pool but
            // the managed one.
            if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
            if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
            // Zero levels asks for the full mip chain. The resolved number is what the texture is
            // created with and what the trace shows, so 0 never appears there as the level count.
            const UINT chain = levels ? levels : PlatformD3DFullChain(width, height);
            if (const HRESULT hr = PlatformD3DNewTexture(Owner(), width, height, chain, usage, format, pool, texture))
                return hr;
            PlatformD3DTraceAppend(PlatformD3DCallText("CreateTexture", width, height, chain, usage, format, pool));
            return D3D_OK;
        });
    }

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        if (shader) *shader = nullptr;
        return PlatformD3DAnswer("IDirect3DDevice9::CreateVertexShader", [&]() -> HRESULT {
            // The shader code is required but never read, so any non-null pointer makes a shader.
            if (!function || !shader) return D3DERR_INVALIDCALL;
            *shader = PlatformD3DNewVertexShader(Owner());
            PlatformD3DTraceAppend(PlatformD3DCallText("CreateVertexShader"));
            return D3D_OK;
        });
    }

    // Shared by GetRenderState and the test function PlatformD3DRenderState. It locks by itself
    // and gives 0 for an unknown state, which a caller cannot tell from a state whose value is 0.
    DWORD RenderState(D3DRENDERSTATETYPE state) {
        if (!IsRenderState(state)) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_anRenderStates[state];
    }

    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) {
        const int32_t slot = SamplerSlot(sampler);
        if (slot < 0 || !IsSamplerState(type)) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_anSamplerStates[slot][type];
    }

    DWORD TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
        if (stage >= l_nTextureStages || !IsTextureStageState(type)) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_anTextureStageStates[stage][type];
    }

    // Unbinds the buffer from every stream, as one buffer may be bound to several. Offsets and
    // strides stay as they were. It takes the lock, so it must not be reached from code that
    // already holds it.
    void ForgetVertexBuffer(IDirect3DVertexBuffer9* buffer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (SPlatformD3DStream& s : m_aStreams)
            if (s.buffer == buffer) s.buffer = nullptr;
    }

    // Applies to draws recorded from now on. An empty name means that no pass is open, and
    // PassName turns it into "no pass" for the trace.
    void SetEffectPass(const std::string& pass) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strPass = pass;
    }

    // Copied under one lock, so the fields belong to the same moment. The exception is
    // resetBlockers, which is counted outside the lock.
    void Info(SPlatformD3DDeviceInfo* info) {
        std::lock_guard<std::mutex> lock(m_mutex);
        info->presentParameters = m_sParameters;
        info->behaviorFlags = m_nBehaviorFlags;
        info->viewport = m_sViewport;
        info->inScene = m_bInScene;
        info->thread = m_idThread;
        info->resetBlockers = m_nResetBlockers.load();
        info->fvf = m_nFvf;
        std::copy(std::begin(m_aStreams), std::end(m_aStreams), std::begin(info->streams));
    }

    void BackBuffer(SPlatformD3DTextureLevel* out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        *out = SPlatformD3DTextureLevel{m_sParameters.BackBufferWidth, m_sParameters.BackBufferHeight,
                                        BackBufferPitch(), false, m_aBackBuffers[0]};
    }

    bool SetBackBuffer(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The size must match exactly, and the copy goes into the existing memory, because
        // surfaces from GetBackBuffer hold its address.
        if (bytes.size() != m_aBackBuffers[0].size()) return false;
        std::copy(bytes.begin(), bytes.end(), m_aBackBuffers[0].begin());
        return true;
    }

    void Lose(uint32_t lostTests) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bLost = true;
        // Replaces any count left from an earlier loss. With 0, the next TestCooperativeLevel
        // already answers D3DERR_DEVICENOTRESET and Reset may succeed at once.
        m_nLostTests = lostTests;
    }

protected:
    ~CHeadlessDevice() override { m_pDirect3D->Release(); }

private:
    // What objects created by this device are given: the device itself and the address of the
    // counter that blocks Reset.
    SPlatformD3DOwner Owner() { return SPlatformD3DOwner{this, &m_nResetBlockers}; }

    // The effect pass as a draw's trace entry names it. Called under the lock.
    std::string PassName() const { return m_strPass.empty() ? std::string("no pass") : m_strPass; }

    // Every state as a new device has it, the viewport over the whole back buffer, and
    // no scene open. Called under the lock or before the device is shared.
    void SetDefaults() {
        // The table goes in first and the exceptions after it; the other way round, the table
        // would overwrite them.
        for (const SRenderStateDefault& d : l_aRenderStateDefaults) m_anRenderStates[d.state] = d.value;
        if (!m_sParameters.EnableAutoDepthStencil) m_anRenderStates[D3DRS_ZENABLE] = D3DZB_FALSE;
        for (auto& sampler : m_anSamplerStates)
            for (const SSamplerStateDefault& d : l_aSamplerStateDefaults) sampler[d.type] = d.value;
        for (uint32_t stage = 0; stage < l_nTextureStages; ++stage) {
            for (const STextureStageDefault& d : l_aTextureStageDefaults) m_anTextureStageStates[stage][d.type] = d.value;
            // Overrides the table's 0, so that stage 3, for example, starts out reading coordinate
            // set 3.
            m_anTextureStageStates[stage][D3DTSS_TEXCOORDINDEX] = stage;
        }
        m_anTextureStageStates[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
        m_anTextureStageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        // A frequency of 1 is the neutral setting; 0 would be a value that SetStreamSourceFreq
        // itself refuses.
        for (SPlatformD3DStream& s : m_aStreams) s = SPlatformD3DStream{nullptr, 0, 0, 1};
        m_nFvf = 0;
        m_sViewport = D3DVIEWPORT9{0, 0, m_sParameters.BackBufferWidth, m_sParameters.BackBufferHeight, 0.0f, 1.0f};
        m_bInScene = false;
        // No surface of the old back buffers is alive (they keep Reset from working).
        m_aBackBuffers.assign(m_sParameters.BackBufferCount,
                              std::vector<uint8_t>(static_cast<size_t>(BackBufferPitch()) * m_sParameters.BackBufferHeight,
                                                   PLATFORM_D3D_FRESH_BYTE));
    }

    UINT BackBufferPitch() const {
        // Rows are packed without padding: 640 pixels of 4 bytes make 2560. The alignment set by
        // PlatformD3DSetPitchAlignment plays no part here.
        return m_sParameters.BackBufferWidth * PlatformD3DFormatBytes(m_sParameters.BackBufferFormat);
    }

    static RECT WholeSurface(const D3DSURFACE_DESC& desc) {
        return RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    }

    static bool InsideSurface(const RECT& r, const D3DSURFACE_DESC& desc) {
        // The order matters: once left and top are known to be non-negative and less than right
        // and bottom, the casts to UINT cannot turn a negative edge into a large one. Empty and
        // flipped rectangles are refused.
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               static_cast<UINT>(r.right) <= desc.Width && static_cast<UINT>(r.bottom) <= desc.Height;
    }

    // Each destination pixel takes the source pixel nearest to it, whatever the filter.
    static void CopyNearest(const SPlatformD3DSurfaceBits& from, const RECT& s, const SPlatformD3DSurfaceBits& to,
                            const RECT& d) {
        const UINT bytes = PlatformD3DFormatBytes(from.desc.Format);
        // Held in 64 bits so that the products of position and size below cannot overflow.
        const int64_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
        for (int64_t y = 0; y < dh; ++y) {
            // Integer division rounds down, so the result stays inside the source rectangle.
            // Stretching 2 rows to 4 reads rows 0, 0, 1, 1; shrinking 4 rows to 2 reads rows 0 and
            // 2.
            const int64_t sy = s.top + y * sh / dh;
            for (int64_t x = 0; x < dw; ++x) {
                const int64_t sx = s.left + x * sw / dw;
                std::memcpy(to.bits + (d.top + y) * to.pitch + (d.left + x) * bytes,
                            from.bits + sy * from.pitch + sx * bytes, bytes);
            }
        }
    }

    // A failed reset: the device stays lost until a reset succeeds.
    HRESULT FailReset(HRESULT hr) {
        m_bLost = true;
        // With no tests left, TestCooperativeLevel answers D3DERR_DEVICENOTRESET and the next
        // Reset is tried at once instead of being turned away as lost.
        m_nLostTests = 0;
        return hr;
    }

    static bool ValidBuffer(UINT length, DWORD usage, D3DPOOL pool, HANDLE* sharedHandle) {
        // Buffers may not be shared and may not live in the scratch pool, which comes after
        // D3DPOOL_SYSTEMMEM; CreateTexture does accept that pool. Any usage bit outside
        // l_nBufferUsages is refused.
        if (length == 0 || sharedHandle || (usage & ~l_nBufferUsages) || pool > D3DPOOL_SYSTEMMEM) return false;
        return !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
    }

    bool ValidTextureSize(UINT width, UINT height, UINT levels) const {
        if (width == 0 || height == 0 || width > m_sCaps.MaxTextureWidth || height > m_sCaps.MaxTextureHeight)
            return false;
        // More levels than the full chain has are refused. The zero sizes are already ruled out
        // above.
        if (levels > PlatformD3DFullChain(width, height)) return false;
        if ((m_sCaps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return false;
        // Under the conditional capability a size that is not a power of two is allowed with
        // exactly one level. A 640x480 texture passes with levels 1 but not with 0, which asks for
        // the full chain.
        const bool conditional = (m_sCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && levels == 1;
        if ((m_sCaps.TextureCaps & D3DPTEXTURECAPS_POW2) && !conditional)
            return IsPowerOfTwo(width) && IsPowerOfTwo(height);
        return true;
    }

    IDirect3D9* const m_pDirect3D;
    // A copy, so changing the script later does not affect how this device checks a Reset.
    const SPlatformD3DAdapter m_sAdapter;
    const D3DCAPS9 m_sCaps;
    // Reset passes it on as the fallback window for sizing a windowed back buffer.
    const HWND m_hFocusWindow;
    const DWORD m_nBehaviorFlags;
    const std::thread::id m_idThread;
    // Stands outside the lock and is atomic, as its address is handed out through Owner and can be
    // used without m_mutex.
    std::atomic<int32_t> m_nResetBlockers{0};
    // The device serialises its calls: everything below sits behind this lock.
    std::mutex m_mutex;
    // Always in completed form, so BackBufferCount is at least 1 and m_aBackBuffers[0] exists for
    // BackBuffer and SetBackBuffer.
    D3DPRESENT_PARAMETERS m_sParameters;
    DWORD m_anRenderStates[l_nRenderStates] = {};
    DWORD m_anSamplerStates[l_nSamplers][l_nSamplerStates] = {};
    DWORD m_anTextureStageStates[l_nTextureStages][l_nTextureStageStates] = {};
    SPlatformD3DStream m_aStreams[l_nStreams] = {};
    DWORD m_nFvf = 0;
    // The effect pass that draws belong to, as the effect names it.
    std::string m_strPass;
    D3DVIEWPORT9 m_sViewport = {};
    // The memory of each back buffer, rows of BackBufferPitch bytes.
    std::vector<std::vector<uint8_t>> m_aBackBuffers;
    bool m_bInScene = false;
    bool m_bLost = false;
    // How many more polls answer D3DERR_DEVICELOST; it has meaning only while m_bLost is set.
    uint32_t m_nLostTests = 0;
};

// Gives null for a null pointer and for a device of another class, which is how the test functions
// below come to answer 0 or false, or do nothing.
CHeadlessDevice* Headless(IDirect3DDevice9* device) { return dynamic_cast<CHeadlessDevice*>(device); }

}  // namespace

// Validates the parameters and fills in the ones left open, for Reset and for a device about to be
// created. Every failure is returned before the first write, so a refused structure is unchanged.
HRESULT PlatformD3DCompletePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focusWindow,
                                             const SPlatformD3DAdapter& adapter) {
    if (pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY || pp->BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) {
        const auto& types = adapter.multiSampleTypes;
        // An unsupported multisample type is reported before the swap effect is looked at, so a
        // call wrong in both ways gets D3DERR_NOTAVAILABLE.
        if (std::find(types.begin(), types.end(), pp->MultiSampleType) == types.end()) return D3DERR_NOTAVAILABLE;
        if (pp->SwapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;
    }
    if (pp->Windowed) {
        RECT client = {0, 0, 0, 0};
        // The device window is preferred and the focus window used when the first has no client
        // area to give. If neither has one, the rectangle stays zero.
        if (!GetClientRect(pp->hDeviceWindow, &client)) GetClientRect(focusWindow, &client);
        // Only a size of 0 is filled in. The minimum of 1 keeps a window with an empty client area
        // from producing a back buffer without pixels.
        if (pp->BackBufferWidth == 0) pp->BackBufferWidth = std::max<UINT>(1, static_cast<UINT>(client.right));
        if (pp->BackBufferHeight == 0) pp->BackBufferHeight = std::max<UINT>(1, static_cast<UINT>(client.bottom));
        // Windowed mode takes the desktop format as its default; fullscreen has no defaults and
        // must name its size and format.
        if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = adapter.desktop.Format;
    } else if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0 || pp->BackBufferFormat == D3DFMT_UNKNOWN) {
        return D3DERR_INVALIDCALL;
    }
    // Zero asks for the default of one back buffer. SetDefaults allocates exactly this many, and
    // other methods count on the first one being there.
    if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
    return D3D_OK;
}

bool PlatformD3DValidBehavior(DWORD flags) {
    const DWORD processing =
        flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Comparing the masked bits with each flag in turn demands exactly one of the three: none, or
    // two together, match nothing.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return false;
    // A pure device is allowed only with hardware vertex processing.
    return !(flags & D3DCREATE_PUREDEVICE) || processing == D3DCREATE_HARDWARE_VERTEXPROCESSING;
}

IDirect3DDevice9* PlatformD3DNewDevice(IDirect3D9* direct3D, const SPlatformD3DAdapter& adapter, const D3DCAPS9& caps,
                                       HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters) {
    // The arguments are not checked again here, so the parameters must have been through
    // PlatformD3DCompletePresentParameters first.
    return new CHeadlessDevice(direct3D, adapter, caps, focusWindow, behaviorFlags, parameters);
}

DWORD PlatformD3DRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state) {
    CHeadlessDevice* headless = Headless(device);
    return headless ? headless->RenderState(state) : 0;
}

DWORD PlatformD3DSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type) {
    CHeadlessDevice* headless = Headless(device);
    return headless ? headless->SamplerState(sampler, type) : 0;
}

DWORD PlatformD3DTextureStageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    CHeadlessDevice* headless = Headless(device);
    return headless ? headless->TextureStageState(stage, type) : 0;
}

void PlatformD3DForgetVertexBuffer(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer) {
    // Takes the device's lock, so it must not be called while a method of that device is holding
    // it.
    if (CHeadlessDevice* headless = Headless(device)) headless->ForgetVertexBuffer(buffer);
}

void PlatformD3DSetEffectPass(IDirect3DDevice9* device, const std::string& pass) {
    if (CHeadlessDevice* headless = Headless(device)) headless->SetEffectPass(pass);
}

bool PlatformD3DDeviceInfo(IDirect3DDevice9* device, SPlatformD3DDeviceInfo* info) {
    CHeadlessDevice* headless = Headless(device);
    if (!headless || !info) return false;
    headless->Info(info);
    return true;
}

void PlatformD3DLoseDevice(IDirect3DDevice9* device, uint32_t lostTests) {
    if (CHeadlessDevice* headless = Headless(device)) headless->Lose(lostTests);
}

bool PlatformD3DBackBuffer(IDirect3DDevice9* device, SPlatformD3DTextureLevel* out) {
    CHeadlessDevice* headless = Headless(device);
    if (!headless || !out) return false;
    headless->BackBuffer(out);
    return true;
}

bool PlatformD3DSetBackBuffer(IDirect3DDevice9* device, const std::vector<uint8_t>& bytes) {
    CHeadlessDevice* headless = Headless(device);
    return headless && headless->SetBackBuffer(bytes);
}
