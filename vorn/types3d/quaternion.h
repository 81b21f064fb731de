// Rotation quaternion: w is the scalar part, identity is (0, 0, 0, 1). Products are
// Hamilton products with the left operand first.
#pragma once

#include <cmath>

#include "vorn/types3d/mathconst.h"
#include "vorn/types3d/vector3.h"
#include "vorn/types3d/vector4.h"

class CQuaternion {
public:
    CQuaternion() = default;  // components unset
    CQuaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    CQuaternion(const CQuaternion&) = default;
    CQuaternion& operator=(const CQuaternion&) = default;
    CQuaternion(const CVector4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}

    CQuaternion Conjugate() const { return CQuaternion(-x, -y, -z, w); }

    // Unit length when longer than EPSILON; otherwise unchanged.
    CQuaternion& Normalize() {
        const float len = std::sqrt(Dot(*this));
        if (len > EPSILON) *this /= len;
        return *this;
    }
    CQuaternion& operator/=(float s) {
        const float r = 1.0f / s;
        x *= r;
        y *= r;
        z *= r;
        w *= r;
        return *this;
    }
    // The normalised conjugate (for a non-unit quaternion not the true inverse).
    CQuaternion Inverse() const { return Conjugate().Normalize(); }

    // this (x) q
    CQuaternion operator*(const CQuaternion& q) const {
        return CQuaternion(w * q.x + x * q.w + y * q.z - z * q.y,
                           w * q.y - x * q.z + y * q.w + z * q.x,
                           w * q.z + x * q.y - y * q.x + z * q.w,
                           w * q.w - x * q.x - y * q.y - z * q.z);
    }
    CQuaternion& operator*=(const CQuaternion& q) {
        const CQuaternion p(*this);  // q may be this
        *this = p * q;
        return *this;
    }

    float Dot(const CQuaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

    // Spherical interpolation from this towards to along the shorter arc; nearly equal
    // rotations (|dot| > 0.99999) give to itself. The result is not renormalised.
    CQuaternion Slerp(const CQuaternion& to, float t) const {
        float d = Dot(to);
        if (std::fabs(d) > 0.99999f) return to;
        const float k = 1.0f - t;
        if (d < 0) {
            d = -d;
            t = -t;
        }
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        const float wTo = std::sin(t * theta) / s;
        const float wFrom = std::sin(k * theta) / s;
        return CQuaternion(CVector4(x, y, z, w) * wFrom + CVector4(to.x, to.y, to.z, to.w) * wTo);
    }

    float x, y, z, w;
};

inline CVector3 CVector3::Rotate(const CQuaternion& q) const {
    const CQuaternion r = q * CQuaternion(x, y, z, 0.0f) * q.Conjugate();
    return CVector3(r.x, r.y, r.z);
}
