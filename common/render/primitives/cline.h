// CLine: coloured debug lines in world space, drawn with "SimpleDiffuse.fx" and the
// current world, view and projection. The one instance is g_cLine.
#pragma once

#include <cstdint>

#include "common/render/primitives/cprimitive.h"
#include "platform/d3d9/d3d9.h"
#include "vorn/types3d/color.h"
#include "vorn/types3d/vector3.h"

// Position and diffuse colour.
#define DIF_FVF (D3DFVF_XYZ | D3DFVF_DIFFUSE)

class CLine : public CPrimitive {
public:
    // A second line object is reported: there is g_cLine.
    CLine();
    CLine(const CLine&) = delete;
    CLine& operator=(const CLine&) = delete;

    void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // One line in the stored colour, on the 7-bit scale; the stored alpha is not used.
    void DrawLine(CVector3 a, CVector3 b);
    // One line from a in colour 1 to b in colour 2, each channel on the 7-bit scale
    // (c < 128 gives 2c, anything else 255), opaque.
    void DrawLine(CVector3 a, CVector3 b, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);
    // The outline p0-p1-p2-p3-p0 in the stored colour as it is, alpha 128.
    void DrawQuad(CVector3 p0, CVector3 p1, CVector3 p2, CVector3 p3);
    // The edges of the axis-aligned box as four outlines.
    void DrawBox(float x0, float y0, float z0, float x1, float y1, float z1);

    uint8_t m_nR;
    uint8_t m_nG;
    uint8_t m_nB;
    uint8_t m_nA;

    // The line vertex: 24 bytes, of which the draw reads position and colour.
    struct SVertex {
        float x, y, z;
        CColor diffuse;
        uint8_t unused[8];
    };

private:
    // What every line draw does around its draw call: the matrix and the vertex format,
    // then the call in each pass of the effect.
    template <class Draw>
    static void DrawPasses(Draw draw);
};

static_assert(sizeof(CLine::SVertex) == 24, "the line vertex is 24 bytes");

extern CLine g_cLine;
