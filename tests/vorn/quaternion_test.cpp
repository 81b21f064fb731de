#include "vorn/types3d/types3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

static_assert(std::is_trivially_copyable<CQuaternion>::value, "");
static_assert(std::is_trivially_default_constructible<CQuaternion>::value, "");

void ExpectBits(const CQuaternion& q, float x, float y, float z, float w) {
    EXPECT_EQ(q.x, x);
    EXPECT_EQ(q.y, y);
    EXPECT_EQ(q.z, z);
    EXPECT_EQ(q.w, w);
}

void ExpectNear(const CQuaternion& q, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

TEST(Quaternion, HamiltonProductLeftOperandFirst) {
    const CQuaternion one(0, 0, 0, 1), i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    struct Case {
        CQuaternion p, q, pq;
    } cases[] = {
        {i, j, k},   {j, i, {0, 0, -1, 0}}, {j, k, i},  {k, j, {-1, 0, 0, 0}},
        {k, i, j},   {i, k, {0, -1, 0, 0}}, {i, i, {0, 0, 0, -1}},
        {one, k, k}, {k, one, k},
        // Worked by hand: w = 4*8 - (1*5 + 2*6 + 3*7), v = 4*(5,6,7) + 8*(1,2,3) + (1,2,3)x(5,6,7).
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
        {{5, 6, 7, 8}, {1, 2, 3, 4}, {32, 32, 56, -6}},
    };
    for (const Case& c : cases) {
        const CQuaternion r = c.p * c.q;
        ExpectBits(r, c.pq.x, c.pq.y, c.pq.z, c.pq.w);
        CQuaternion m = c.p;
        EXPECT_EQ(&(m *= c.q), &m);
        ExpectBits(m, c.pq.x, c.pq.y, c.pq.z, c.pq.w);
    }
}

TEST(Quaternion, InPlaceProductWithItself) {
    CQuaternion q(1, 2, 3, 4);
    q *= q;
    // w = 16 - 14, v = 2 * 4 * (1, 2, 3); the cross term is zero.
    ExpectBits(q, 8, 16, 24, 2);
}

TEST(Quaternion, ConjugateNormalizeInverse) {
    const CQuaternion q(1, -2, 3, 4);
    ExpectBits(q.Conjugate(), -1, 2, -3, 4);
    ExpectBits(q, 1, -2, 3, 4);

    ExpectBits(CQuaternion(0, 0, 0, 2).Inverse(), 0, 0, 0, 1);
    // The normalised conjugate, not the conjugate over the squared norm.
    ExpectBits(CQuaternion(0, 0, 2, 0).Inverse(), 0, 0, -1, 0);

    CQuaternion n(0, 3, 0, 4);
    EXPECT_EQ(&n.Normalize(), &n);
    const float r = 1.0f / 5.0f;
    ExpectBits(n, 0, 3 * r, 0, 4 * r);

    // Length 0.0001 or less stays as it is.
    CQuaternion tiny(0, 0, 0.00006f, 0.00008f);
    tiny.Normalize();
    ExpectBits(tiny, 0, 0, 0.00006f, 0.00008f);
    ExpectBits(CQuaternion(0, 0, 0, 0.00005f).Inverse(), -0.0f, -0.0f, -0.0f, 0.00005f);

    CQuaternion d(5, 5, 5, 5);
    EXPECT_EQ(&(d /= 3.0f), &d);
    const float third = 1.0f / 3.0f;
    ExpectBits(d, 5 * third, 5 * third, 5 * third, 5 * third);
    EXPECT_EQ(CQuaternion(1, 2, 3, 4).Dot(CQuaternion(5, 6, 7, 8)), 70.0f);
}

TEST(Quaternion, FromVector4CopiesComponents) {
    const CQuaternion q(CVector4(1, 2, 3, 4));
    ExpectBits(q, 1, 2, 3, 4);
}

// Rotation by angle a about z.
CQuaternion AboutZ(float a) { return CQuaternion(0, 0, std::sin(a / 2), std::cos(a / 2)); }

TEST(Quaternion, SlerpEndsAndMidpoint) {
    const CQuaternion from = AboutZ(0.0f), to = AboutZ(HALF_PI);
    const CQuaternion start = from.Slerp(to, 0.0f);
    ExpectNear(start, from.x, from.y, from.z, from.w);
    const CQuaternion end = from.Slerp(to, 1.0f);
    ExpectNear(end, to.x, to.y, to.z, to.w);
    const CQuaternion half = from.Slerp(to, 0.5f);
    const CQuaternion expect = AboutZ(HALF_PI / 2);
    ExpectNear(half, expect.x, expect.y, expect.z, expect.w);
    const CQuaternion quarter = from.Slerp(to, 0.25f);
    const CQuaternion q8 = AboutZ(HALF_PI / 4);
    ExpectNear(quarter, q8.x, q8.y, q8.z, q8.w);
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
    const CQuaternion from = AboutZ(0.0f), to = AboutZ(HALF_PI);
    const CQuaternion neg(-to.x, -to.y, -to.z, -to.w);  // the same rotation
    ASSERT_LT(from.Dot(neg), 0.0f);
    // t = 1 towards a negative-dot target ends at its negative.
    const CQuaternion end = from.Slerp(neg, 1.0f);
    ExpectNear(end, to.x, to.y, to.z, to.w);
    // Midway it is the 45 degree rotation, not a point on the long way round.
    const CQuaternion half = from.Slerp(neg, 0.5f);
    const CQuaternion expect = AboutZ(HALF_PI / 2);
    ExpectNear(half, expect.x, expect.y, expect.z, expect.w);
    // The start stays the start.
    const CQuaternion start = from.Slerp(neg, 0.0f);
    ExpectNear(start, from.x, from.y, from.z, from.w);
}

TEST(Quaternion, SlerpReturnsTargetWhenNearlyEqual) {
    const CQuaternion from(0, 0, 0, 1);
    // With from the identity the dot product is exactly the target's w.
    const float close = 0.999995f;
    const CQuaternion to(0, 0, std::sqrt(1 - close * close), close);
    const CQuaternion negTo(-to.x, -to.y, -to.z, -to.w);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f, -2.0f}) {
        ExpectBits(from.Slerp(to, t), to.x, to.y, to.z, to.w);
        ExpectBits(from.Slerp(negTo, t), negTo.x, negTo.y, negTo.z, negTo.w);  // not negated
    }
    // At exactly 0.99999 it interpolates: midway lies between the two.
    const float edge = 0.99999f;
    const CQuaternion atEdge(0, 0, std::sqrt(1 - edge * edge), edge);
    ASSERT_EQ(from.Dot(atEdge), edge);
    const CQuaternion half = from.Slerp(atEdge, 0.5f);
    EXPECT_LT(half.z, atEdge.z * 0.6f);
    EXPECT_GT(half.z, atEdge.z * 0.4f);
}

TEST(Quaternion, SlerpIsNotRenormalised) {
    // A start of length 2: the interpolated weights scale it as given.
    const CQuaternion from(0, 0, 0, 2), to(0, 0, 1, 0);
    const CQuaternion half = from.Slerp(to, 0.5f);
    // d = 0, theta = pi/2: weights sin(pi/4) each.
    const float w = std::sin(0.5f * std::acos(0.0f)) / std::sin(std::acos(0.0f));
    ExpectBits(half, 0, 0, w, 2 * w);
}

}  // namespace
