/*
 * Draws world-space line lists straight from vertex arrays on the stack. The public calls build
 * pairs of SVertex and pass their draw call as a lambda to DrawPasses, which sets the matrix and
 * the vertex format and hands the call on to the effect's passes. CPrimitive::Init must have
 * loaded the effects first. DrawBox is built from DrawQuad, and the colour set by SetColor stays
 * in force for later draws.
 */
#include "common/render/primitives/cline.h"

#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"

CLine g_cLine;

namespace {

// A colour byte of the 7-bit scale as a channel.
uint8_t Channel(uint8_t c) { return c < 128 ? static_cast<uint8_t>(c * 2) : 255; }

// A vertex with the unread bytes zeroed, so the draw copies nothing left over.
CLine::SVertex Vertex(const CVector3& p, const CColor& color) {
    CLine::SVertex v = {};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.diffuse = color;
    return v;
}

}  // namespace

// The defaults look different by route: Channel turns them into 255, 255, 255 for DrawLine, while
// DrawQuad uses 200, 128, 128 as they are. The created flag has a constant initial value, so it is
// valid here whatever the order in which the files' globals are constructed.
CLine::CLine() : m_nR(200), m_nG(128), m_nB(128), m_nA(128) {
    if (s_bLineCreated) FailReportHere("Use g_cLine");
    s_bLineCreated = 1;
}

void CLine::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_nR = r;
    m_nG = g;
    m_nB = b;
    m_nA = a;
}

template <class Draw>
void CLine::DrawPasses(Draw draw) {
    ID3DXEffect* pFx = GetSimpleDiffuseFx()->GetHandle();
    if (!g_sDx.pD3DDevice) FailReportHere("%s", "");
    // A lost device has no effect until it is reset: nothing is drawn meanwhile.
    if (!pFx) return;
    CheckResultQuoting("pFx->SetMatrix(\"mxWorldViewProj\",(const D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                       pFx->SetMatrix("mxWorldViewProj", (const D3DXMATRIX*)grGetWorldViewProjMatrix()));
    CheckResult(g_sDx.pD3DDevice->SetFVF(DIF_FVF));
    DrawInPasses(pFx, draw);
}

void CLine::DrawLine(CVector3 a, CVector3 b) { DrawLine(a, b, m_nR, m_nG, m_nB, m_nR, m_nG, m_nB); }

void CLine::DrawLine(CVector3 a, CVector3 b, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2,
                     uint8_t b2) {
    BeginPri();
    const SVertex vVec[2] = {Vertex(a, CColor(Channel(r1), Channel(g1), Channel(b1), 255)),
                             Vertex(b, CColor(Channel(r2), Channel(g2), Channel(b2), 255))};
    DrawPasses([&] { CheckResult(g_sDx.pD3DDevice->DrawPrimitiveUP(D3DPT_LINELIST,1,vVec,sizeof(SVertex))); });
    EndPri();
}

void CLine::DrawQuad(CVector3 p0, CVector3 p1, CVector3 p2, CVector3 p3) {
    const CColor color(m_nR, m_nG, m_nB, 128);
    const SVertex vSqVec[8] = {Vertex(p0, color), Vertex(p1, color), Vertex(p1, color), Vertex(p2, color),
                               Vertex(p2, color), Vertex(p3, color), Vertex(p3, color), Vertex(p0, color)};
    DrawPasses([&] { CheckResult(g_sDx.pD3DDevice->DrawPrimitiveUP(D3DPT_LINELIST,4,vSqVec,sizeof(SVertex))); });
}

// Outlines at z0 and z1, then at y0 and y1. That makes 16 lines for 12 edges: the last two
// outlines add the four edges along z and repeat the four along x.
void CLine::DrawBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    DrawQuad(CVector3(x0, y1, z0), CVector3(x1, y1, z0), CVector3(x1, y0, z0), CVector3(x0, y0, z0));
    DrawQuad(CVector3(x0, y1, z1), CVector3(x1, y1, z1), CVector3(x1, y0, z1), CVector3(x0, y0, z1));
    DrawQuad(CVector3(x1, y0, z0), CVector3(x1, y0, z1), CVector3(x0, y0, z1), CVector3(x0, y0, z0));
    DrawQuad(CVector3(x1, y1, z0), CVector3(x1, y1, z1), CVector3(x0, y1, z1), CVector3(x0, y1, z0));
}
