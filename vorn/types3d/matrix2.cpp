/*
 * Holds the CMatrix2 parts that need the determinant check, a shared static or trigonometry.
 */
#include "vorn/types3d/matrix2.h"

#include <cmath>

#include "vorn/failreport.h"

CMatrix2& CMatrix2::Inverse() {
    const float d = Det();
    const float eps = EPSILON;
    FailAssert(d>eps);
    // Copied because a00 is overwritten before the last assignment reads it.
    const CMatrix2 old(*this);
    a00 = old.a11 / d;
    a01 = -old.a01 / d;
    a10 = -old.a10 / d;
    a11 = old.a00 / d;
    return *this;
}

const CMatrix2& CMatrix2::Identity() {
    static const CMatrix2 s_mIdentity(1.0f);
    return s_mIdentity;
}

CMatrix2 Matrix2Rotation(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return CMatrix2(c, s, -s, c);
}
