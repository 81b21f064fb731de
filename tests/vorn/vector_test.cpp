/*
 * Pins down the arithmetic of the vector types, including rounding, signed zeros and the epsilon
 * limits. Exact comparison is the normal case, so expected values are either exactly representable
 * or built with the same float steps as the result, such as multiplying by 1/3. Tolerances appear
 * where a rounded square root or decimal fraction enters. The tests share no state and can run in
 * any order.
 */
#include "vorn/types3d/types3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

// Plain records: copied bitwise by the containers, left unset by default construction.
static_assert(std::is_trivially_copyable<CVector2>::value, "");
static_assert(std::is_trivially_copyable<CVector3>::value, "");
static_assert(std::is_trivially_copyable<CVector4>::value, "");
static_assert(std::is_trivially_default_constructible<CVector3>::value, "");
// Rules out padding and hidden members: the sizes are exactly two, three and four floats.
static_assert(sizeof(CVector2) == 8 && sizeof(CVector3) == 12 && sizeof(CVector4) == 16, "");

// Compares component by component because CVector3's own == accepts small differences. Float ==
// still treats 0 and -0 as equal and NaN as unequal to itself, so those cases need signbit and
// isnan.
void ExpectBits(const CVector3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(Vector3, EqualityIsSquaredDistanceStrictlyBelowEpsilonSq) {
    struct Case {
        CVector3 a, b;
        bool equal;
    } cases[] = {
        {{0.0001f, 0, 0}, {0, 0, 0}, false},  // squared distance is exactly EPSILON_SQ
        {{0.00009f, 0, 0}, {0, 0, 0}, true},
        {{0, 0, 0}, {0, -0.00009f, 0}, true},
        {{0.00006f, 0.00006f, 0.00006f}, {0, 0, 0}, false},  // each axis small, sum too large
        {{1, 2, 3}, {1, 2, 3.00005f}, true},
        {{1, 2, 3}, {1, 2, 3.001f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.x << " " << c.a.y << " " << c.a.z;
        // Swapping the operands only negates the difference, which squaring removes. In the fourth
        // case the sum is 3 * 0.00006^2 = 1.08e-8, above the limit of 1e-8, although one axis
        // gives just 3.6e-9.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(Vector3, ArithmeticAndInPlaceForms) {
    const CVector3 a(1, 2, 3), b(4, -5, 6);
    ExpectBits(a + b, 5, -3, 9);
    ExpectBits(a - b, -3, 7, -3);
    ExpectBits(-a, -1, -2, -3);
    ExpectBits(a * 2.0f, 2, 4, 6);
    ExpectBits(2.0f * a, 2, 4, 6);
    ExpectBits(CVector3(7.0f), 7, 7, 7);
    EXPECT_EQ(a.Dot(b), 4.0f - 10.0f + 18.0f);
    EXPECT_EQ(CVector3(3, 4, 12).LengthSq(), 169.0f);
    EXPECT_EQ(CVector3(3, 4, 12).Length(), 13.0f);

    CVector3 v = a;
    // The address check shows that the operator returns the object itself and not a copy.
    EXPECT_EQ(&(v += b), &v);
    ExpectBits(v, 5, -3, 9);
    EXPECT_EQ(&(v -= b), &v);
    ExpectBits(v, 1, 2, 3);
    EXPECT_EQ(&(v *= 3.0f), &v);
    ExpectBits(v, 3, 6, 9);
    EXPECT_EQ(&(v /= 3.0f), &v);
    // v is (3, 6, 9) at this point; the expected values repeat the multiplication by the
    // reciprocal instead of assuming that it rounds back to 1, 2, 3.
    ExpectBits(v, 3 * (1.0f / 3.0f), 6 * (1.0f / 3.0f), 9 * (1.0f / 3.0f));
    ExpectBits(a, 1, 2, 3);  // operands of the non-assigning forms are untouched
}

TEST(Vector3, DivisionMultipliesByTheFloatReciprocal) {
    // 5 / 3 and 5 * (1 / 3) round differently in single precision.
    const float r = 1.0f / 3.0f;
    // Guards the premise: if both forms rounded alike, the checks below could not tell them apart.
    ASSERT_NE(5.0f / 3.0f, 5.0f * r);
    ExpectBits(CVector3(5, 5, 5) / 3.0f, 5.0f * r, 5.0f * r, 5.0f * r);
    CVector3 v(5, 5, 5);
    v /= 3.0f;
    ExpectBits(v, 5.0f * r, 5.0f * r, 5.0f * r);

    // No test for zero: the components become infinite, or NaN for a zero component.
    const CVector3 q = CVector3(1, -2, 0) / 0.0f;
    // The reciprocal of 0 is +infinity, so 1 and -2 keep their signs, while 0 * infinity is NaN.
    EXPECT_TRUE(std::isinf(q.x) && q.x > 0);
    EXPECT_TRUE(std::isinf(q.y) && q.y < 0);
    EXPECT_TRUE(std::isnan(q.z));
}

TEST(Vector3, NormalizeOnlyAboveEpsilonLength) {
    CVector3 v(3, 4, 0);
    EXPECT_EQ(&v.Normalize(), &v);
    ExpectBits(v, 3 * (1.0f / 5.0f), 4 * (1.0f / 5.0f), 0);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    // The second vector sits on the limit itself and the third has length of about 0.000099. The
    // square of 1e-30 underflows to 0 in single precision.
    const CVector3 unchanged[] = {{0, 0, 0}, {0.0001f, 0, 0}, {0, -0.00007f, 0.00007f}, {0, 0, 1e-30f}};
    for (CVector3 u : unchanged) {
        const CVector3 before = u;
        u.Normalize();
        ExpectBits(u, before.x, before.y, before.z);
    }

    // Twice the limit, so this one is scaled to unit length.
    CVector3 small(0, 0.0002f, 0);
    small.Normalize();
    EXPECT_FLOAT_EQ(small.y, 1.0f);
}

TEST(Vector3, CrossIsThisTimesArgument) {
    const CVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    ExpectBits(x.Cross(y), 0, 0, 1);
    ExpectBits(y.Cross(z), 1, 0, 0);
    ExpectBits(z.Cross(x), 0, 1, 0);
    ExpectBits(y.Cross(x), 0, 0, -1);
    // By hand: x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3.
    ExpectBits(CVector3(1, 2, 3).Cross(CVector3(4, 5, 6)), -3, 6, -3);
}

TEST(Vector3, LerpMinMax) {
    const CVector3 a(1, 2, 3), b(3, -2, 7);
    ExpectBits(a.Lerp(b, 0.0f), 1, 2, 3);
    // (3-1)*0.5+1 = 2, (-2-2)*0.5+2 = 0, (7-3)*0.5+3 = 5.
    ExpectBits(a.Lerp(b, 0.5f), 2, 0, 5);
    ExpectBits(a.Lerp(b, 1.0f), 3, -2, 7);
    // (to - c) * t + c: from 1e8 towards 1 the difference rounds to -1e8, so t = 1 gives 0.
    EXPECT_EQ(CVector3(1e8f, 0, 0).Lerp(CVector3(1, 0, 0), 1.0f).x, 0.0f);

    ExpectBits(CVector3(1, 5, 3).Min(CVector3(2, 5, 0)), 1, 5, 0);
    ExpectBits(CVector3(1, 5, 3).Max(CVector3(2, 5, 0)), 2, 5, 3);
    // Ties give the argument's value: visible with signed zeros.
    EXPECT_TRUE(std::signbit(CVector3(0.0f, 0, 0).Min(CVector3(-0.0f, 0, 0)).x));
    EXPECT_TRUE(std::signbit(CVector3(0.0f, 0, 0).Max(CVector3(-0.0f, 0, 0)).x));
    // The swapped operands rule out a version that simply prefers one sign of zero.
    EXPECT_FALSE(std::signbit(CVector3(-0.0f, 0, 0).Min(CVector3(0.0f, 0, 0)).x));
    EXPECT_FALSE(std::signbit(CVector3(-0.0f, 0, 0).Max(CVector3(0.0f, 0, 0)).x));
}

TEST(Vector3, RotateQuarterTurnAboutZ) {
    // sqrt(0.5) is both the sine and cosine of 45 degrees, half the angle of the quarter turn,
    // which takes the x axis to the y axis.
    const float h = std::sqrt(0.5f);
    const CVector3 r = CVector3(1, 0, 0).Rotate(CQuaternion(0, 0, h, h));
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    EXPECT_NEAR(r.z, 0.0f, 1e-6f);
    // The identity leaves a vector exactly as it was.
    ExpectBits(CVector3(1.5f, -2, 3).Rotate(CQuaternion(0, 0, 0, 1)), 1.5f, -2, 3);
    // Half turn about x: y and z flip.
    const CVector3 f = CVector3(1, 2, 3).Rotate(CQuaternion(1, 0, 0, 0));
    // This uses CVector3's ==, so it allows a distance below 0.0001.
    EXPECT_EQ(f, CVector3(1, -2, -3));
}

TEST(Vector2, DotDifferenceAndProjection) {
    const CVector2 a(1, 2), b(3, -4);
    EXPECT_EQ(a.Dot(b), 3.0f - 8.0f);
    const CVector2 d = a - b;
    EXPECT_EQ(d.x, -2.0f);
    EXPECT_EQ(d.y, 6.0f);
    const CVector2 p = ToVector2(CVector3(7, 8, 9));
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.y, 8.0f);
}

TEST(Vector4, ConstructionSumAndScale) {
    const CVector4 a(CVector3(1, 2, 3), 4);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.y, 2.0f);
    EXPECT_EQ(a.z, 3.0f);
    EXPECT_EQ(a.w, 4.0f);
    // The scaling binds first: (5, 10, 15, 20) is added to (1, 2, 3, 4), all exact in float.
    const CVector4 s = a + CVector4(10, 20, 30, 40) * 0.5f;
    EXPECT_EQ(s.x, 6.0f);
    EXPECT_EQ(s.y, 12.0f);
    EXPECT_EQ(s.z, 18.0f);
    EXPECT_EQ(s.w, 24.0f);
}

}  // namespace
