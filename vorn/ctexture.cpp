/*
 * Holds one named texture entry and moves pixels into level 0 of its device texture, either by a
 * stretched copy from the back buffer or from a caller's byte array. The two paths are split by
 * type: the copy requires type 0, the upload any other. Both fetch the handle anew and return
 * early when it is null.
 */
#include "vorn/ctexture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

namespace {

// (int)(value) - minus, truncated toward zero and held inside the i32 range (NaN counts
// as 0), so that a fraction out of range gives a rectangle the device refuses rather
// than an undefined conversion.
LONG RectEdge(float value, int32_t minus) {
    int64_t edge = 0;
    // The bound is 2^31 because a float cannot hold INT32_MAX exactly.
    if (value >= 2147483648.0f)
        edge = INT32_MAX;
    else if (value <= -2147483648.0f)
        edge = INT32_MIN;
    else if (!std::isnan(value))
        edge = static_cast<int64_t>(value);
    // Subtracting in 64 bits keeps INT32_MIN - 1 from overflowing before the clamp.
    return static_cast<LONG>(std::max<int64_t>(edge - minus, INT32_MIN));
}

}  // namespace

// The creator must set m_pResource before any size, handle or pixel call, since those dereference
// it.
CTexture::CTexture(const char* strName, uint32_t nType)
    : m_nRefCount(1), m_strName(StrDup(strName)), m_nType(nType), m_pMaster(nullptr), m_pResource(nullptr) {}

CTexture::~CTexture() { std::free(m_strName); }

void CTexture::SetMaster(CTexture* m) {
    if (m == this || !m) {
        m_pMaster = nullptr;
        return;
    }
    // If m was redirected here, the two entries would otherwise point at each other.
    m->m_pMaster = nullptr;
    m_pMaster = m;
}

void CTexture::CopyFromBackBuffer(float x0, float y0, float x1, float y1) {
    if (m_nType != 0) FailReportHere("%s", "Only render targets can use this mode");
    if (!GetHandle()) return;
    const float W = static_cast<float>(g_sDx.sPresentParams.BackBufferWidth);
    const float H = static_cast<float>(g_sDx.sPresentParams.BackBufferHeight);
    // On a 640-wide back buffer, x0 = 0.25 and x1 = 0.75 give left 160 and right 479.
    RECT rcSource = {RectEdge(W * x0, 0), RectEdge(H * y0, 0), RectEdge(W * x1, 1), RectEdge(H * y1, 1)};

    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    IDirect3DSurface9* sfDest = nullptr;
    IDirect3DSurface9* sfSource = nullptr;
    CheckResult(GetHandle()->GetSurfaceLevel(0,&sfDest));
    CheckResult(dev->GetBackBuffer(0,0,D3DBACKBUFFER_TYPE_MONO,&sfSource));
    CheckResult(dev->StretchRect(sfSource,&rcSource,sfDest,NULL ,D3DTEXF_LINEAR));
    // Both getters added a reference, which must be dropped here.
    sfSource->Release();
    sfDest->Release();
}

void CTexture::SetPixels(const uint8_t* rgba, uint32_t size) {
    const int64_t wd = GetWidth(), ht = GetHeight();
    if (static_cast<int64_t>(size) != wd * ht * 4) FailReportHere("%s", "Buffer size doesn't match picture size");
    if (m_nType == 0) FailReportHere("%s", "Render targets not allowed");
    if (!GetHandle()) return;
    // The device may hold a smaller level than asked for (above its limit): the copy
    // stays inside it.
    D3DSURFACE_DESC desc;
    CheckResult(GetHandle()->GetLevelDesc(0,&desc));
    D3DLOCKED_RECT lrc;
    CheckResult(GetHandle()->LockRect(0,&lrc,NULL,D3DLOCK_DISCARD));
    const int64_t rows = std::min<int64_t>(ht, desc.Height);
    // Pitch is in bytes and may include padding, so a quarter of it bounds the pixels per row.
    const int64_t columns = std::min<int64_t>({wd, desc.Width, lrc.Pitch / 4});
    for (int64_t row = 0; row < rows; ++row) {
        // Source rows advance by the full requested width, even when fewer columns are copied.
        const uint8_t* source = rgba + row * wd * 4;
        uint8_t* dest = static_cast<uint8_t*>(lrc.pBits) + row * lrc.Pitch;
        for (int64_t x = 0; x < columns; ++x, source += 4, dest += 4) {
            // Red and blue trade places: 10, 20, 30, 255 is stored as 30, 20, 10, 255.
            dest[0] = source[2];
            dest[1] = source[1];
            dest[2] = source[0];
            dest[3] = source[3];
        }
    }
    CheckResult(GetHandle()->UnlockRect(0));
}
