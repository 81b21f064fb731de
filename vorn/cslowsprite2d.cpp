/*
 * Draws quads with the "Simple.fx" effect, one per call, in coordinates that a fixed matrix takes
 * to the screen. Begin loads the effect once and sets matrix, vertex format and culling; DrawQuad
 * relies on that state and sets just the texture or, for a quad without one, the addressing and
 * the stage states. Both get the effect through SimpleFxWithHandles, so the parameter handles
 * belong to the current effect object, and both return early while the device is lost.
 */
#include "vorn/cslowsprite2d.h"

#include <atomic>

#include "platform/d3dx/d3dx9effect.h"
#include "vorn/ctexturemanager.h"
#include "vorn/cvfs.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"
#include "vorn/types3d/color.h"

CSlowSprite2D* g_pcSlowSprite2D = nullptr;

namespace {

// Must list the fields of SVertex in their order: position, colour, one pair of texture
// coordinates. The position is XYZ rather than XYZRHW, so the matrix is still applied to it.
const uint32_t FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct SVertex {
    float x, y, z;
    CColor diffuse;
    float u, v;
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates; DrawQuad passes the size as the
// stride.
static_assert(sizeof(SVertex) == 24, "a quad vertex is 24 bytes");

// The parameter handles of the effect and the creation of the effect object they came
// from; the drawer is used from the loading screen's thread too.
std::atomic<D3DXHANDLE> l_hMxWorldViewProj{nullptr};
std::atomic<D3DXHANDLE> l_hTexDiffuse{nullptr};
std::atomic<uint32_t> l_nHandlesCreation{0};

}  // namespace

const CMatrix4& VirtualScreenMatrix() {
    // From a literal identity: the process-wide one is set only by the engine start.
    static const CMatrix4 s_m = [] {
        CMatrix4 m;
        for (int i = 0; i < 16; ++i) m.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
        // 1/256 is the scale and 8 is 2048/256: x 2304 gives 9 - 8 = 1, the right edge, and y 1792
        // gives -7 + 8 = 1, the top edge.
        m.m[0] = 0.00390625f;
        m.m[5] = -0.00390625f;
        m.m[12] = -8.0f;
        m.m[13] = 8.0f;
        return m;
    }();
    return s_m;
}

ID3DXEffect* SimpleFxWithHandles(CFx* fx, std::atomic<uint32_t>& creation, std::atomic<D3DXHANDLE>& mxWorldViewProj,
                                 std::atomic<D3DXHANDLE>& texDiffuse) {
    ID3DXEffect* pFx = fx->GetHandle();
    if (pFx && creation.load() != fx->m_pResource->creation) {
        mxWorldViewProj = pFx->GetParameterByName(NULL, "mxWorldViewProj");
        texDiffuse = pFx->GetParameterByName(NULL, "texDiffuse");
        // Written last, so a thread that reads the new number also finds the new handles.
        creation = fx->m_pResource->creation;
    }
    return pFx;
}

CSlowSprite2D::CSlowSprite2D() : m_pcFx(nullptr), m_bWrapU(0), m_bWrapV(0) {}

CSlowSprite2D::~CSlowSprite2D() {
    if (m_pcFx && g_pcFxMan) g_pcFxMan->ReleaseFx(m_pcFx);
}

void CSlowSprite2D::Begin() {
    if (!m_pcFx) {
        if (!g_pcVFS || !g_pcFxMan) FailReportHere("%s", "");
        m_pcFx = g_pcFxMan->LoadFx("Simple.fx");
    }
    // A lost device has no effect to set up.
    if (!SimpleFxWithHandles(m_pcFx, l_nHandlesCreation, l_hMxWorldViewProj, l_hTexDiffuse)) return;
    const CMatrix4& m = VirtualScreenMatrix();
    // clang-format off
    CheckResult(m_pcFx->GetHandle()->SetMatrix(l_hMxWorldViewProj,(D3DXMATRIX*)&m));
    CheckResult(g_sDx.pD3DDevice->SetFVF(FVF));
    // clang-format on
    grDisableCulling();
}

void CSlowSprite2D::SetWrap(bool wrapU, bool wrapV) {
    m_bWrapU = wrapU;
    m_bWrapV = wrapV;
}

void CSlowSprite2D::DrawQuad(CTexture* texture, float x1, float y1, float tu1, float tv1, float x2, float y2,
                             float tu2, float tv2, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    FailAssert(m_pcFx!=NULL);
    if (!m_pcFx) return;
    if (!g_pcTexMan) FailReportHere("%s", "");
    CTexture* tex = g_pcTexMan->RequestTexture(texture);
    // 64 becomes 128, and 128 or more becomes 255, full strength.
    const CColor color(Channel7(r), Channel7(g), Channel7(b), Channel7(a));
    // Corners in order round the quad, so the fan makes the triangles 0-1-2 and 0-2-3.
    const SVertex v[4] = {{x1, y1, 1.0f, color, tu1, tv1},
                          {x2, y1, 1.0f, color, tu2, tv1},
                          {x2, y2, 1.0f, color, tu2, tv2},
                          {x1, y2, 1.0f, color, tu1, tv2}};
    ID3DXEffect* pFx = SimpleFxWithHandles(m_pcFx, l_nHandlesCreation, l_hMxWorldViewProj, l_hTexDiffuse);
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    if (!pFx) return;
    UINT passes = 0;
    // clang-format off
    if (tex) CheckResult(pFx->SetTexture(l_hTexDiffuse,tex->GetHandle()));
    // Nothing is saved, so End does not put back the states that the passes and the calls below
    // change.
    CheckResult(pFx->Begin(&passes,D3DXFX_DONOTSAVESTATE |D3DXFX_DONOTSAVESAMPLERSTATE |D3DXFX_DONOTSAVESHADERSTATE));
    for (UINT p = 0; p < passes; ++p) {
        CheckResult(pFx->BeginPass(p));
        // After BeginPass, so that these settings override those the pass made. Without a texture
        // texDiffuse keeps its last value; colour and alpha are therefore taken from the vertices
        // alone, and stage 1 is turned off.
        if (!tex) {
            CheckResult(dev->SetSamplerState(0,D3DSAMP_ADDRESSU,m_bWrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP));
            CheckResult(dev->SetSamplerState(0,D3DSAMP_ADDRESSV,m_bWrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP));
            CheckResult(dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1));
            CheckResult(dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1));
            CheckResult(dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1 ));
            CheckResult(dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE ));
            CheckResult(dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1 ));
            CheckResult(dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE ));
            CheckResult(dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
        }
        CheckResult(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN,2,v,sizeof(SVertex)));
        CheckResult(pFx->EndPass());
    }
    CheckResult(pFx->End());
    // clang-format on
}

void CSlowSprite2D::DrawRect(CTexture* texture, float x, float y, float w, float h, uint8_t r, uint8_t g,
                             uint8_t b, uint8_t a) {
    DrawQuad(texture, x, y, 0.0f, 1.0f, x + w, y + h, 1.0f, 0.0f, r, g, b, a);
}
