/*
 * Builds rotation matrices from angles, quaternions and axes, and reads a quaternion back from a
 * matrix. Each builder fills all 16 elements, so out needs no earlier value. The direction of turn
 * differs between builders, and GetRotation gives the conjugate of the quaternion
 * MatrixRotationQuaternion took, so check the signs before swapping one route for another.
 */
#include "vorn/types3d/matrix4.h"

#include <cmath>

namespace {
// Zero until the engine start fills it with MatrixIdentity.
CMatrix4 l_mIdentity;
}  // namespace

CMatrix4& IdentityMatrix() { return l_mIdentity; }

bool CMatrix4::IsEqual3x3(const CMatrix4& other, float tolerance) const {
    // Written as not (difference <= tolerance) so that NaN compares unequal; a difference equal to
    // the tolerance passes.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(m[r * 4 + c] - other.m[r * 4 + c]) <= tolerance)) return false;
    return true;
}

CQuaternion CMatrix4::GetRotation() const {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[4], m11 = m[5], m12 = m[6];
    const float m20 = m[8], m21 = m[9], m22 = m[10];
    // For a unit quaternion this sum is 4w², so s below is 1 / (4|w|). A quarter turn from
    // MatrixRotationZ gives 2, s = 0.354, z = -2 * 0.354 = -0.707 and w = 0.707.
    const float trace = m00 + m11 + m22 + 1.0f;
    if (trace > EPSILON) {
        const float s = 0.5f / std::sqrt(trace);
        return CQuaternion((m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25f / s);
    }
    // Near a half turn the trace is no use; work from the largest diagonal element.
    if (m00 > m11 && m00 > m22) {
        // s is 4|x| here. A half turn about x has the diagonal 1, -1, -1, so s = 4 and the result
        // is (1, 0, 0, 0).
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        return CQuaternion(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
    }
    if (m11 > m22) {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        return CQuaternion((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
    }
    const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
    return CQuaternion((m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s);
}

void MatrixRotationX(CMatrix4& out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    MatrixIdentity(out);
    out.m[5] = c;
    out.m[6] = s;
    out.m[9] = -s;
    out.m[10] = c;
}

// Turns x towards z, the opposite sense to a quaternion with positive y and w.
void MatrixRotationY(CMatrix4& out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    MatrixIdentity(out);
    out.m[0] = c;
    out.m[2] = s;
    out.m[8] = -s;
    out.m[10] = c;
}

void MatrixRotationZ(CMatrix4& out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    MatrixIdentity(out);
    out.m[0] = c;
    out.m[1] = s;
    out.m[4] = -s;
    out.m[5] = c;
}

// The squared terms do not assume unit length: a q of length 2 scales the 3x3 part by 4.
void MatrixRotationQuaternion(CMatrix4& out, const CQuaternion& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
    const float xy = q.x * q.y, zw = q.z * q.w, xz = q.x * q.z, yw = q.y * q.w;
    const float yz = q.y * q.z, xw = q.x * q.w;
    float* m = out.m;
    m[0] = xx - yy - zz + ww;
    m[1] = 2.0f * (xy + zw);
    m[2] = 2.0f * (xz - yw);
    m[3] = 0.0f;
    m[4] = 2.0f * (xy - zw);
    m[5] = -xx + yy - zz + ww;
    m[6] = 2.0f * (yz + xw);
    m[7] = 0.0f;
    m[8] = 2.0f * (xz + yw);
    m[9] = 2.0f * (yz - xw);
    m[10] = -xx - yy + zz + ww;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

// About x or z the sine terms have the opposite sign to MatrixRotationX and MatrixRotationZ.
void MatrixRotationAxis(CMatrix4& out, float x, float y, float z, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float t = 1.0f - c;
    float* m = out.m;
    m[0] = t * x * x + c;
    m[1] = t * x * y - z * s;
    m[2] = t * x * z + y * s;
    m[3] = 0.0f;
    m[4] = t * x * y + z * s;
    m[5] = t * y * y + c;
    m[6] = t * y * z - x * s;
    m[7] = 0.0f;
    m[8] = t * x * z - y * s;
    m[9] = t * y * z + x * s;
    m[10] = t * z * z + c;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}
