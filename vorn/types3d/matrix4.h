// 4x4 matrix in the device layout: 16 floats, row-major, element (r, c) is float r * 4 + c.
// Points are row vectors multiplied on the left (v * M); a product a * b applies a first.
// Row 3 holds the translation.
#pragma once

#include <cmath>

#include "vorn/failreport.h"
#include "vorn/types3d/mathconst.h"
#include "vorn/types3d/quaternion.h"
#include "vorn/types3d/vector3.h"
#include "vorn/types3d/vector4.h"

class CMatrix4 {
public:
    CMatrix4() = default;  // elements unset

    operator float*() { return m; }
    operator const float*() const { return m; }
    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }

    CMatrix4& operator*=(float s) {
        for (float& e : m) e *= s;
        return *this;
    }

    inline void Transpose();

    CVector3 GetAxisX() const { return CVector3(m[0], m[1], m[2]); }
    CVector3 GetAxisY() const { return CVector3(m[4], m[5], m[6]); }
    CVector3 GetAxisZ() const { return CVector3(m[8], m[9], m[10]); }
    CVector3 GetTranslation() const { return CVector3(m[12], m[13], m[14]); }
    // Write the first three elements of a row; its fourth element stays.
    void SetAxisX(const CVector3& v) { SetRow(0, v); }
    void SetAxisY(const CVector3& v) { SetRow(1, v); }
    void SetAxisZ(const CVector3& v) { SetRow(2, v); }
    void SetTranslation(const CVector3& v) { SetRow(3, v); }

    // Compares the upper-left 3x3 part only.
    bool IsEqual3x3(const CMatrix4& other, float tolerance) const;
    // The rotation part as a quaternion (not normalised). For a matrix built from a unit
    // quaternion q this is q's conjugate, or its negative.
    CQuaternion GetRotation() const;

    float m[16];

private:
    void SetRow(int row, const CVector3& v) {
        m[row * 4 + 0] = v.x;
        m[row * 4 + 1] = v.y;
        m[row * 4 + 2] = v.z;
    }
};

inline void MatrixIdentity(CMatrix4& out) {
    for (int i = 0; i < 16; ++i) out.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

inline void MatrixTranslation(CMatrix4& out, float x, float y, float z) {
    MatrixIdentity(out);
    out.m[12] = x;
    out.m[13] = y;
    out.m[14] = z;
}
inline void MatrixTranslation(CMatrix4& out, const CVector3& v) { MatrixTranslation(out, v.x, v.y, v.z); }

inline void MatrixScaling(CMatrix4& out, float x, float y, float z) {
    MatrixIdentity(out);
    out.m[0] = x;
    out.m[5] = y;
    out.m[10] = z;
}

inline void MatrixScalingTranslation(CMatrix4& out, float sx, float sy, float sz, float tx, float ty, float tz) {
    MatrixScaling(out, sx, sy, sz);
    out.m[12] = tx;
    out.m[13] = ty;
    out.m[14] = tz;
}

// out = a * b. The product is written straight into out, so out may not be a or b.
inline void MatrixMultiply(CMatrix4& out, const CMatrix4& a, const CMatrix4& b) {
    if (&out == &a || &out == &b) FailUnless(0, "Bad MatrixMultiply param");
    for (int r = 0; r < 4; ++r) {
        const float* ar = a.m + r * 4;
        for (int c = 0; c < 4; ++c)
            out.m[r * 4 + c] = ar[0] * b.m[c] + ar[1] * b.m[4 + c] + ar[2] * b.m[8 + c] + ar[3] * b.m[12 + c];
    }
}

// out = b * a.
inline void MatrixMultiplyReversed(CMatrix4& out, const CMatrix4& a, const CMatrix4& b) { MatrixMultiply(out, b, a); }

inline void MatrixTransposeInPlace(CMatrix4& m) {
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < r; ++c) {
            const float t = m.m[r * 4 + c];
            m.m[r * 4 + c] = m.m[c * 4 + r];
            m.m[c * 4 + r] = t;
        }
}

inline void MatrixTranspose(CMatrix4& out, const CMatrix4& in) {
    // Copying element by element into the input itself would mirror half of it.
    if (&out == &in) {
        MatrixTransposeInPlace(out);
        return;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = in.m[c * 4 + r];
}

inline void CMatrix4::Transpose() { MatrixTransposeInPlace(*this); }

// Rotations for row vectors; X and Z turn y towards z and x towards y.
void MatrixRotationX(CMatrix4& out, float angle);
void MatrixRotationY(CMatrix4& out, float angle);
void MatrixRotationZ(CMatrix4& out, float angle);
// Rotates as CVector3::Rotate(q); q is not normalised first.
void MatrixRotationQuaternion(CMatrix4& out, const CQuaternion& q);
// The axis is not normalised. About (0, 1, 0) it equals MatrixRotationY(angle).
void MatrixRotationAxis(CMatrix4& out, float x, float y, float z, float angle);

inline CMatrix4& MatrixAdd(CMatrix4& m, const CMatrix4& other) {
    for (int i = 0; i < 16; ++i) m.m[i] += other.m[i];
    return m;
}

inline CMatrix4& MatrixScale(CMatrix4& m, float s) { return m *= s; }

// The process-wide identity matrix: all zero until the engine start sets it.
CMatrix4& IdentityMatrix();

inline CVector3& CVector3::operator*=(const CMatrix4& mat) {
    const float* m = mat.m;
    const float ox = x, oy = y, oz = z;
    x = ox * m[0] + oy * m[4] + oz * m[8] + m[12];
    y = ox * m[1] + oy * m[5] + oz * m[9] + m[13];
    z = ox * m[2] + oy * m[6] + oz * m[10] + m[14];
    return *this;
}

inline CVector3& CVector3::TransformNormal(const CMatrix4& mat) {
    const float* m = mat.m;
    const float ox = x, oy = y, oz = z;
    x = ox * m[0] + oy * m[4] + oz * m[8];
    y = ox * m[1] + oy * m[5] + oz * m[9];
    z = ox * m[2] + oy * m[6] + oz * m[10];
    return *this;
}

inline CVector4& CVector4::operator*=(const CMatrix4& mat) {
    const float* m = mat.m;
    const float ox = x, oy = y, oz = z, ow = w;
    x = ox * m[0] + oy * m[4] + oz * m[8] + ow * m[12];
    y = ox * m[1] + oy * m[5] + oz * m[9] + ow * m[13];
    z = ox * m[2] + oy * m[6] + oz * m[10] + ow * m[14];
    w = ox * m[3] + oy * m[7] + oz * m[11] + ow * m[15];
    return *this;
}
