#include "common/render/primitives/cprimitive.h"

#include <cmath>

#include "platform/d3d9/d3d9.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"

CFx* CPrimitive::s_pcSimpleFx = nullptr;
CFx* CPrimitive::s_pcSimpleDiffuseFx = nullptr;
uint8_t CPrimitive::s_bInsidePri = 0;
int32_t CPrimitive::s_nTexAddress = 1;
uint8_t CPrimitive::s_bLineCreated = 0;

namespace {

// The Direct3D address mode of each primitive mode.
const uint32_t l_arrD3DTexAddress[3] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};

// A viewport field from a float, as the 32-bit original converted it: through a 64-bit
// integer, keeping the low 32 bits, so a negative value wraps. A value that no 64-bit
// integer holds (or NaN) gives that conversion's indefinite value, whose low bits are 0.
DWORD ViewportField(float v) {
    const float fTwoTo63 = 9223372036854775808.0f;
    if (!(std::fabs(v) < fTwoTo63)) return 0;
    return static_cast<DWORD>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

}  // namespace

void CPrimitive::BeginPri() { BeginPri(0); }

void CPrimitive::BeginPri(uint32_t value) {
    if (s_bInsidePri) FailReportHere("BeginPri() Incorrect call");
    s_bInsidePri = 1;
    m_nPriValue = value;
}

void CPrimitive::EndPri() {
    if (!s_bInsidePri) FailReportHere("EndPri() Incorrect call");
    s_bInsidePri = 0;
}

void CPrimitive::Init() {
    if (s_pcSimpleFx || s_pcSimpleDiffuseFx) FailReportHere("Already initialized");
    if (!g_pcFxMan) FailReportHere("%s", "");
    s_pcSimpleFx = g_pcFxMan->LoadFx("Simple.fx");
    s_pcSimpleDiffuseFx = g_pcFxMan->LoadFx("SimpleDiffuse.fx");
}

void CPrimitive::Shutdown() {
    if (!s_pcSimpleFx || !s_pcSimpleDiffuseFx) FailReportHere("Not initialized");
    // A manager that is gone has released its entries already.
    if (g_pcFxMan) {
        g_pcFxMan->ReleaseFx(s_pcSimpleFx);
        g_pcFxMan->ReleaseFx(s_pcSimpleDiffuseFx);
    }
    s_pcSimpleFx = nullptr;
    s_pcSimpleDiffuseFx = nullptr;
}

CFx* CPrimitive::GetSimpleFx() {
    if (!s_pcSimpleFx) FailReportHere("Not initialized");
    return s_pcSimpleFx;
}

CFx* CPrimitive::GetSimpleDiffuseFx() {
    if (!s_pcSimpleDiffuseFx) FailReportHere("Not initialized");
    return s_pcSimpleDiffuseFx;
}

void CPrimitive::CheckSetFunction() {
    if (s_bInsidePri) FailReportHere("CPrimitive set-function called inside primitive drawing");
}

void CPrimitive::SetDefaultStates() {
    CheckSetFunction();
    grDisableAlphaBlend();
    grEnableZWrite();
    grEnableZBuffer();
    grSetZFunc(D3DCMP_LESSEQUAL);
    grDisableCulling();
}

void CPrimitive::SetViewport(float x0, float x1, float y0, float y1) {
    if (!g_sDx.pD3DDevice) FailReportHere("%s", "");
    D3DVIEWPORT9 vp;
    vp.X = ViewportField(g_nWindowWidth * x0 / 512);
    vp.Y = ViewportField(g_nWindowHeight * y0 / 512);
    vp.Width = ViewportField((x1 - x0) * g_nWindowWidth / 512);
    vp.Height = ViewportField((y1 - y0) * g_nWindowHeight / 512);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    CheckResult(g_sDx.pD3DDevice->SetViewport(&vp));
}

void CPrimitive::SetTexAddress(int32_t mode) { s_nTexAddress = mode; }

int32_t CPrimitive::GetTexAddress() { return s_nTexAddress; }

uint32_t CPrimitive::GetD3DTexAddress() {
    // Compared unsigned, so a negative mode is refused as well.
    const uint32_t mode = static_cast<uint32_t>(GetTexAddress());
#if VORN_ASSERTS
    if (mode >= 3) FailReportHere("%s", "Failed GetTexAddress()<3");
#endif
    return mode < 3 ? l_arrD3DTexAddress[mode] : D3DTADDRESS_WRAP;
}
