// 2-D vector, used by the path code for xy positions and bounds.
#pragma once

#include "vorn/types3d/vector3.h"

class CVector2 {
public:
    CVector2() = default;  // components unset
    CVector2(float fx, float fy) : x(fx), y(fy) {}

    float Dot(const CVector2& v) const { return x * v.x + y * v.y; }

    float x, y;
};

inline CVector2 operator-(const CVector2& a, const CVector2& b) { return CVector2(a.x - b.x, a.y - b.y); }

// The xy part of a 3-D vector.
inline CVector2 ToVector2(const CVector3& v) { return CVector2(v.x, v.y); }
