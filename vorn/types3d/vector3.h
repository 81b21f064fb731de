// 3-D vector: positions and directions.
//
// Equality is within EPSILON (squared distance below EPSILON_SQ). Division by a scalar
// multiplies by the float reciprocal, with no test for zero.
#pragma once

#include <cmath>

#include "vorn/types3d/mathconst.h"

class CQuaternion;
class CMatrix4;

class CVector3 {
public:
    CVector3() = default;  // components unset
    CVector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
    explicit CVector3(float s) : x(s), y(s), z(s) {}
    CVector3(const CVector3&) = default;
    CVector3& operator=(const CVector3&) = default;

    bool operator==(const CVector3& v) const { return (*this - v).LengthSq() < EPSILON_SQ; }

    CVector3 operator+(const CVector3& v) const { return CVector3(x + v.x, y + v.y, z + v.z); }
    CVector3 operator-(const CVector3& v) const { return CVector3(x - v.x, y - v.y, z - v.z); }
    CVector3 operator-() const { return CVector3(-x, -y, -z); }
    CVector3 operator*(float s) const { return CVector3(x * s, y * s, z * s); }
    CVector3 operator/(float s) const {
        const float r = 1.0f / s;
        return CVector3(x * r, y * r, z * r);
    }

    CVector3& operator+=(const CVector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    CVector3& operator-=(const CVector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    CVector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    CVector3& operator/=(float s) {
        const float r = 1.0f / s;
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }
    // Transforms as a point (x, y, z, 1), without division by w. Defined in matrix4.h.
    inline CVector3& operator*=(const CMatrix4& m);
    // Transforms as a direction (x, y, z, 0): by the upper 3 x 3 only. Defined in matrix4.h.
    inline CVector3& TransformNormal(const CMatrix4& m);

    float Dot(const CVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    float LengthSq() const { return Dot(*this); }
    float Length() const { return std::sqrt(LengthSq()); }
    // this x v
    CVector3 Cross(const CVector3& v) const {
        return CVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    // Unit length when longer than EPSILON; shorter vectors stay as they are.
    CVector3& Normalize() {
        const float len = Length();
        if (len > EPSILON) *this /= len;
        return *this;
    }
    CVector3 Lerp(const CVector3& to, float t) const {
        return CVector3((to.x - x) * t + x, (to.y - y) * t + y, (to.z - z) * t + z);
    }
    // Per component; ties give the argument's value.
    CVector3 Min(const CVector3& v) const { return CVector3(::Min(x, v.x), ::Min(y, v.y), ::Min(z, v.z)); }
    CVector3 Max(const CVector3& v) const { return CVector3(::Max(x, v.x), ::Max(y, v.y), ::Max(z, v.z)); }
    // q * (x, y, z, 0) * conjugate(q), vector part. Defined in quaternion.h.
    inline CVector3 Rotate(const CQuaternion& q) const;

    float x, y, z;
};

inline CVector3 operator*(float s, const CVector3& v) { return CVector3(v.x * s, v.y * s, v.z * s); }
