// The 2-D sprite drawer: single textured or untextured quads on the virtual screen of the
// 2-D drawing (centre 2048, 2048; visible from 1792 to 2304 on both axes; y downwards),
// one draw call per quad. The fonts draw their bound images through it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/d3dx/d3dx9effect.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/types3d/matrix4.h"

class CTexture;

// The matrix of the virtual screen: x' = (x - 2048) / 256, y' = (2048 - y) / 256, z kept.
// The fonts set it too.
const CMatrix4& VirtualScreenMatrix();

// The effect of "Simple.fx" as it is now, null while the device is lost, with the
// handles of the parameters that the 2-D drawing sets. A device reset makes a new effect
// object, whose handles are not the old one's: when the object is not the one whose
// creation number is held in creation, the handles are taken again and the number
// updated. The numbers and handles may be shared by the threads that draw.
ID3DXEffect* SimpleFxWithHandles(CFx* fx, std::atomic<uint32_t>& creation, std::atomic<D3DXHANDLE>& mxWorldViewProj,
                                 std::atomic<D3DXHANDLE>& texDiffuse);

// A colour byte on the 7-bit scale of the 2-D drawing: c gives 2c below 128, else 255.
inline uint8_t Channel7(uint8_t c) { return c < 128 ? static_cast<uint8_t>(2 * c) : 255; }

class CSlowSprite2D {
public:
    CSlowSprite2D();
    // Gives back the effect, when there still is an effect manager to give it to.
    ~CSlowSprite2D();
    CSlowSprite2D(const CSlowSprite2D&) = delete;
    CSlowSprite2D& operator=(const CSlowSprite2D&) = delete;

    // Loads "Simple.fx" the first time, then sets its matrix, the vertex format and no
    // culling. Call before drawing and whenever other code may have changed them.
    void Begin();
    void End() {}
    // Texture addressing of untextured quads: wrap, or clamp.
    void SetWrap(bool wrapU, bool wrapV);
    // The quad from (x1, y1) to (x2, y2) with (tu1, tv1) at the first corner and (tu2, tv2)
    // at the second; colour bytes on the 7-bit scale; texture may be null, and a texture
    // with a master draws its master.
    void DrawQuad(CTexture* texture, float x1, float y1, float tu1, float tv1, float x2, float y2, float tu2,
                  float tv2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The whole texture upright in the rectangle: v is 1 at the top edge, as bottom-up
    // images need.
    void DrawRect(CTexture* texture, float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    CFx* m_pcFx;
    uint8_t m_bWrapU;
    uint8_t m_bWrapV;
};

extern CSlowSprite2D* g_pcSlowSprite2D;
