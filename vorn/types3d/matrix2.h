// 2x2 matrix, row-major: a00 a01 / a10 a11.
#pragma once

#include "vorn/types3d/mathconst.h"

// A value type whose in-place methods return the matrix itself, so calls chain; the free operators
// below leave their operands alone and return a new matrix.
class CMatrix2 {
public:
    CMatrix2() = default;  // elements unset
    // Explicit, so a float does not silently become a matrix: m + 2.0f does not compile.
    explicit CMatrix2(float s) : a00(s), a01(0.0f), a10(0.0f), a11(s) {}
    CMatrix2(float e00, float e01, float e10, float e11) : a00(e00), a01(e01), a10(e10), a11(e11) {}
    CMatrix2(const CMatrix2&) = default;
    CMatrix2& operator=(const CMatrix2&) = default;
    // s on the diagonal, 0 elsewhere.
    CMatrix2& operator=(float s) { return *this = CMatrix2(s); }

    CMatrix2& operator+=(const CMatrix2& b) {
        a00 += b.a00;
        a01 += b.a01;
        a10 += b.a10;
        a11 += b.a11;
        return *this;
    }
    CMatrix2& operator-=(const CMatrix2& b) {
        a00 -= b.a00;
        a01 -= b.a01;
        a10 -= b.a10;
        a11 -= b.a11;
        return *this;
    }
    inline CMatrix2& operator*=(const CMatrix2& b);
    CMatrix2& operator*=(float s) {
        a00 *= s;
        a01 *= s;
        a10 *= s;
        a11 *= s;
        return *this;
    }
    // A true division of each element.
    CMatrix2& operator/=(float s) {
        // s is not tested: zero turns the elements into infinities or NaN.
        a00 /= s;
        a01 /= s;
        a10 /= s;
        a11 /= s;
        return *this;
    }

    // Diagonal (2, 3) gives 6, a rotation 1 and a mirror -1.
    float Det() const { return a00 * a11 - a01 * a10; }
    // Inverts in place; the determinant must be above EPSILON (checked in debug builds).
    CMatrix2& Inverse();
    CMatrix2& Transpose() {
        // t keeps a01, which the next line overwrites. For a rotation matrix the transpose is also
        // the inverse.
        const float t = a01;
        a01 = a10;
        a10 = t;
        return *this;
    }

    static const CMatrix2& Identity();

    float a00, a01, a10, a11;
};

inline CMatrix2 operator+(const CMatrix2& a, const CMatrix2& b) {
    return CMatrix2(a.a00 + b.a00, a.a01 + b.a01, a.a10 + b.a10, a.a11 + b.a11);
}
inline CMatrix2 operator-(const CMatrix2& a, const CMatrix2& b) {
    return CMatrix2(a.a00 - b.a00, a.a01 - b.a01, a.a10 - b.a10, a.a11 - b.a11);
}
// Rows of a times columns of b, so the order matters: MirrorX times a quarter turn gives 0 -1 / -1
// 0, the reverse order 0 1 / 1 0.
inline CMatrix2 operator*(const CMatrix2& a, const CMatrix2& b) {
    return CMatrix2(a.a00 * b.a00 + a.a01 * b.a10, a.a00 * b.a01 + a.a01 * b.a11,
                    a.a10 * b.a00 + a.a11 * b.a10, a.a10 * b.a01 + a.a11 * b.a11);
}
inline CMatrix2 operator*(const CMatrix2& m, float s) { return CMatrix2(m.a00 * s, m.a01 * s, m.a10 * s, m.a11 * s); }
inline CMatrix2 operator*(float s, const CMatrix2& m) { return m * s; }

// Defined down here because the body needs the free operator* declared first.
inline CMatrix2& CMatrix2::operator*=(const CMatrix2& b) {
    const CMatrix2 a(*this);  // b may be this
    *this = a * b;
    return *this;
}

inline CMatrix2 Matrix2Diagonal(float a, float b) { return CMatrix2(a, 0.0f, 0.0f, b); }
CMatrix2 Matrix2Rotation(float angle);
// The determinant is -1, below the bound Inverse checks; a mirror is its own inverse, so it can be
// applied again instead.
inline CMatrix2 Matrix2MirrorX() { return CMatrix2(-1.0f, 0.0f, 0.0f, 1.0f); }
inline CMatrix2 Matrix2MirrorY() { return CMatrix2(1.0f, 0.0f, 0.0f, -1.0f); }
