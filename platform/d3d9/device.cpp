// The headless device: it draws nothing, keeps every state set on it and traces what it
// is asked to do.
#include <array>
#include <mutex>

#include "platform/d3d9/headless.h"

namespace {

// Every render state the interface knows, with the value a new device starts with.
// Float states hold the bits of their float.
struct SRenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
const DWORD l_nFloatOne = 0x3F800000u;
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

bool IsRenderState(D3DRENDERSTATETYPE state) {
    static const std::array<bool, l_nRenderStates> known = [] {
        std::array<bool, l_nRenderStates> k{};
        for (const SRenderStateDefault& d : l_aRenderStateDefaults) k[d.state] = true;
        return k;
    }();
    return state < l_nRenderStates && known[state];
}

bool HasStencil(D3DFORMAT format) {
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

class CHeadlessDevice : public CPlatformObject<IDirect3DDevice9> {
public:
    CHeadlessDevice(IDirect3D9* direct3D, const D3DPRESENT_PARAMETERS& parameters)
        : CPlatformObject<IDirect3DDevice9>(PlatformD3DLiveCounter(PLATFORM_D3D_DEVICE)),
          m_pDirect3D(direct3D),
          m_sParameters(parameters) {
        m_pDirect3D->AddRef();
        for (const SRenderStateDefault& d : l_aRenderStateDefaults) m_anRenderStates[d.state] = d.value;
        if (!m_sParameters.EnableAutoDepthStencil) m_anRenderStates[D3DRS_ZENABLE] = D3DZB_FALSE;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::SetRenderState", [&]() -> HRESULT {
            if (!IsRenderState(state)) return D3DERR_INVALIDCALL;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_anRenderStates[state] = value;
            PlatformD3DTraceAppend(PlatformD3DCallText("SetRenderState", state, value));
            return D3D_OK;
        });
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return PlatformD3DAnswer("IDirect3DDevice9::GetRenderState", [&]() -> HRESULT {
            if (!IsRenderState(state) || !value) return D3DERR_INVALIDCALL;
            *value = RenderState(state);
            return D3D_OK;
        });
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
        return PlatformD3DAnswer("IDirect3DDevice9::Clear", [&]() -> HRESULT {
            if (count > 0 && !rects) return D3DERR_INVALIDCALL;
            // Depth and stencil clears fail without a depth buffer; a stencil clear also
            // needs stencil bits in its format.
            if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_sParameters.EnableAutoDepthStencil)
                return D3DERR_INVALIDCALL;
            if ((flags & D3DCLEAR_STENCIL) && !HasStencil(m_sParameters.AutoDepthStencilFormat))
                return D3DERR_INVALIDCALL;
            PlatformD3DTraceAppend(PlatformD3DCallText("Clear", count, flags, color, z, stencil));
            return D3D_OK;
        });
    }

    DWORD RenderState(D3DRENDERSTATETYPE state) {
        if (!IsRenderState(state)) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_anRenderStates[state];
    }

protected:
    ~CHeadlessDevice() override { m_pDirect3D->Release(); }

private:
    IDirect3D9* const m_pDirect3D;
    const D3DPRESENT_PARAMETERS m_sParameters;
    // The device is created for several threads: its states sit behind a lock.
    std::mutex m_mutex;
    DWORD m_anRenderStates[l_nRenderStates] = {};
};

}  // namespace

IDirect3DDevice9* PlatformD3DNewDevice(IDirect3D9* direct3D, const D3DPRESENT_PARAMETERS& parameters) {
    return new CHeadlessDevice(direct3D, parameters);
}

DWORD PlatformD3DRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state) {
    CHeadlessDevice* headless = dynamic_cast<CHeadlessDevice*>(device);
    return headless ? headless->RenderState(state) : 0;
}
