// The D3DX math that the engine calls: vector, matrix and colour types and the camera
// matrices. Plain float arithmetic without validation; a zero-length vector stays zero
// when normalised.
#pragma once

#include "platform/d3d9/d3d9.h"

struct D3DXVECTOR3 {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    float x, y, z;
};

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;

    float& operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }
};

// A float colour, red, green, blue and alpha nominally 0 to 1.
struct D3DXCOLOR {
    D3DXCOLOR() = default;
    D3DXCOLOR(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}

    // Packed A8R8G8B8: each channel clamped to 0..1 and scaled to 0..255, rounded.
    operator D3DCOLOR() const;

    float r, g, b, a;
};

// Right-handed perspective projection: vertical field of view fovy, aspect width /
// height, depth 0 at zn and 1 at zf. Returns out.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);

// Right-handed view matrix from the eye looking at a point, with an up direction.
// Returns out.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
