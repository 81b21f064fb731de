// 4-D vector: also the float colour (x red, y green, z blue, w alpha, nominally 0 to 1)
// and the working type of quaternion interpolation.
#pragma once

#include "vorn/types3d/vector3.h"

class CMatrix4;

class CVector4 {
public:
    CVector4() = default;  // components unset
    CVector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    CVector4(const CVector3& v, float fw) : x(v.x), y(v.y), z(v.z), w(fw) {}

    CVector4 operator+(const CVector4& v) const { return CVector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    CVector4 operator*(float s) const { return CVector4(x * s, y * s, z * s, w * s); }
    // Row vector times matrix. Defined in matrix4.h.
    inline CVector4& operator*=(const CMatrix4& m);

    float x, y, z, w;
};
