/*
 * Pins down the conventions of the 4x4 and 2x2 matrices: row-major storage, row vectors multiplied
 * from the left, and translation in the fourth row. Make loads known elements, the code under test
 * changes or combines them, and the Expect helpers compare the outcome. Comparison is exact where
 * the arithmetic is exact or must follow a given formula, and within a tolerance where rounding
 * enters. Rotations are cross-checked between the axis, angle and quaternion builders and a
 * separate double-precision formula. Death tests cover forbidden arguments and the state of the
 * shared identity matrix before anyone sets it.
 */
#include "vorn/types3d/types3d.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <random>
#include <type_traits>

namespace {

static_assert(std::is_trivially_copyable<CMatrix4>::value, "");
// A trivial default constructor leaves the elements unset, so a matrix declared without a value
// must be filled before it is read.
static_assert(std::is_trivially_default_constructible<CMatrix4>::value, "");
static_assert(sizeof(CMatrix4) == 64, "handed to the device as 16 floats");
static_assert(std::is_trivially_copyable<CMatrix2>::value, "");
static_assert(sizeof(CMatrix2) == 16, "");

// Taking the array by reference fixes its size at 16. A longer braced list does not compile, and a
// shorter one is filled up with zeros.
CMatrix4 Make(const float (&e)[16]) {
    CMatrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = e[i];
    return m;
}

void ExpectElements(const CMatrix4& m, const float (&e)[16]) {
    // The index splits into row i / 4 and column i % 4, so element 7 is reported as (1, 3). The
    // comparison is exact, except that 0 and -0 count as equal.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], e[i]) << "element (" << i / 4 << ", " << i % 4 << ")";
}

void ExpectNearMatrix(const CMatrix4& a, const CMatrix4& b, float tol = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element (" << i / 4 << ", " << i % 4 << ")";
}

void ExpectNearVector(const CVector3& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Takes the vector by value because *= changes it in place. The vector is treated as a point, so
// translation applies.
CVector3 Transformed(CVector3 v, const CMatrix4& m) {
    v *= m;
    return v;
}

// Element (r, c) holds 4r + c + 1, so each value names its own position and a misplaced element
// shows at once.
const float kA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const float kB[16] = {1, 0, 2, 0, 0, 1, 0, 2, 3, 0, 1, 0, 0, 3, 0, 1};

TEST(Matrix4, ElementAccessIsRowMajor) {
    CMatrix4 m = Make(kA);
    EXPECT_EQ(m(0, 0), 1.0f);
    // Row 1, column 2 is index 1 * 4 + 2 = 6, which holds 7. A column-major layout would give 10
    // here.
    EXPECT_EQ(m(1, 2), 7.0f);
    EXPECT_EQ(m(3, 0), 13.0f);
    m(2, 3) = 99.0f;
    // The matrix converts to a pointer to its first element, so the write to (2, 3) is seen at
    // index 2 * 4 + 3 = 11.
    const float* p = m;
    EXPECT_EQ(p[11], 99.0f);
    EXPECT_EQ(m.GetAxisX(), CVector3(1, 2, 3));
    EXPECT_EQ(m.GetAxisY(), CVector3(5, 6, 7));
    EXPECT_EQ(m.GetAxisZ(), CVector3(9, 10, 11));
    EXPECT_EQ(m.GetTranslation(), CVector3(13, 14, 15));
}

TEST(Matrix4, SettersKeepTheFourthColumn) {
    CMatrix4 m = Make(kA);
    m.SetAxisX(CVector3(-1, -2, -3));
    m.SetAxisY(CVector3(-5, -6, -7));
    m.SetAxisZ(CVector3(-9, -10, -11));
    m.SetTranslation(CVector3(-13, -14, -15));
    // The old 4, 8, 12 and 16 must survive, since each setter writes three elements of a
    // four-element row.
    ExpectElements(m, {-1, -2, -3, 4, -5, -6, -7, 8, -9, -10, -11, 12, -13, -14, -15, 16});
}

TEST(Matrix4, ProductsAgainstHandWorkedValues) {
    const CMatrix4 a = Make(kA), b = Make(kB);
    CMatrix4 out;
    MatrixMultiply(out, a, b);
    // The first element is row 0 of a times column 0 of b: 1 * 1 + 2 * 0 + 3 * 3 + 4 * 0 = 10.
    // Small whole numbers keep every product and sum exact in float.
    ExpectElements(out, {10, 14, 5, 8, 26, 30, 17, 20, 42, 46, 29, 32, 58, 62, 41, 44});
    MatrixMultiplyReversed(out, a, b);
    // Reversed means b times a: row 0 of b with column 0 of a gives 1 * 1 + 2 * 9 = 19.
    ExpectElements(out, {19, 22, 25, 28, 31, 34, 37, 40, 12, 16, 20, 24, 28, 32, 36, 40});
}

TEST(Matrix4, ProductAppliesTheLeftMatrixFirst) {
    CMatrix4 t, r, out;
    MatrixTranslation(t, 1, 2, 3);
    MatrixRotationZ(r, HALF_PI);
    MatrixMultiply(out, t, r);
    // Translating first takes (1, 0, 0) to (2, 2, 3), and the quarter turn then maps (x, y) to
    // (-y, x), giving (-2, 2, 3).
    ExpectNearVector(Transformed(CVector3(1, 0, 0), out), -2, 2, 3);
    MatrixMultiplyReversed(out, t, r);  // rotate, then translate
    ExpectNearVector(Transformed(CVector3(1, 0, 0), out), 1, 3, 3);
}

// The output must be a matrix distinct from both operands. This test does not depend on
// VORN_ASSERTS, so the check is expected in release builds as well.
TEST(Matrix4DeathTest, ProductIntoAnOperandIsReported) {
    CMatrix4 a = Make(kA), b = Make(kB);
    EXPECT_DEATH(MatrixMultiply(a, a, b), "Bad MatrixMultiply param *\n");
    EXPECT_DEATH(MatrixMultiply(b, a, b), "Bad MatrixMultiply param *\n");
    EXPECT_DEATH(MatrixMultiplyReversed(a, a, b), "Bad MatrixMultiply param *\n");
    EXPECT_DEATH(MatrixMultiplyReversed(b, a, b), "Bad MatrixMultiply param *\n");
    EXPECT_DEATH(MatrixMultiply(a, a, a), "Bad MatrixMultiply param *\n");
}

TEST(Matrix4, Builders) {
    // Each builder starts from a matrix full of non-zero values, so an element it forgets to write
    // shows up as a leftover.
    CMatrix4 m = Make(kA);
    MatrixIdentity(m);
    ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    m = Make(kA);
    MatrixTranslation(m, 2, 3, 4);
    ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1});
    m = Make(kA);
    MatrixTranslation(m, CVector3(-2, -3, -4));
    ExpectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, -3, -4, 1});
    m = Make(kA);
    MatrixScaling(m, 2, 3, 4);
    ExpectElements(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    m = Make(kA);
    MatrixScalingTranslation(m, 2, 3, 4, 5, 6, 7);
    ExpectElements(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1});
    // Scale comes before translation: 1 * 2 + 5 = 7, 1 * 3 + 6 = 9 and 1 * 4 + 7 = 11.
    ExpectNearVector(Transformed(CVector3(1, 1, 1), m), 7, 9, 11);
}

TEST(Matrix4, AxisRotationsPlaceSineAndCosine) {
    // The sines and cosines are computed in float and compared exactly, so a builder that used
    // another precision or an approximation could fail.
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    CMatrix4 m = Make(kA);
    MatrixRotationX(m, a);
    ExpectElements(m, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
    m = Make(kA);
    MatrixRotationY(m, a);
    // The sine signs sit the other way round from a right-handed turn about y: a positive angle
    // carries x towards z. The X and Z builders are right-handed, taking y to z and x to y.
    ExpectElements(m, {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
    m = Make(kA);
    MatrixRotationZ(m, a);
    ExpectElements(m, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    MatrixRotationX(m, HALF_PI);
    ExpectNearVector(Transformed(CVector3(0, 1, 0), m), 0, 0, 1);
    MatrixRotationY(m, HALF_PI);
    ExpectNearVector(Transformed(CVector3(1, 0, 0), m), 0, 0, 1);
    MatrixRotationZ(m, HALF_PI);
    ExpectNearVector(Transformed(CVector3(1, 0, 0), m), 0, 1, 0);
}

// Rotation of v by angle a about the unit axis n (right hand), in double.
CVector3 Rodrigues(const CVector3& v, const CVector3& n, double a) {
    const double c = std::cos(a), s = std::sin(a);
    // d is the dot product of axis and vector, and cx, cy, cz form the cross product n x v. The
    // result is v cos a + (n x v) sin a + n d (1 - cos a).
    const double d = double(n.x) * v.x + double(n.y) * v.y + double(n.z) * v.z;
    const double cx = double(n.y) * v.z - double(n.z) * v.y;
    const double cy = double(n.z) * v.x - double(n.x) * v.z;
    const double cz = double(n.x) * v.y - double(n.y) * v.x;
    return CVector3(float(v.x * c + cx * s + n.x * d * (1 - c)), float(v.y * c + cy * s + n.y * d * (1 - c)),
                    float(v.z * c + cz * s + n.z * d * (1 - c)));
}

TEST(Matrix4, RotationAxisIsTheReverseTurn) {
    CMatrix4 axis, ref;
    for (float a : {0.3f, -1.2f, 2.5f}) {
        MatrixRotationAxis(axis, 0, 0, 1, a);
        // The axis builder turns opposite to the X and Z builders, hence the negated angle. It
        // agrees with the Y builder at the same sign, because that one is itself left-handed.
        MatrixRotationZ(ref, -a);
        ExpectNearMatrix(axis, ref);
        MatrixRotationAxis(axis, 1, 0, 0, a);
        MatrixRotationX(ref, -a);
        ExpectNearMatrix(axis, ref);
        MatrixRotationAxis(axis, 0, 1, 0, a);
        MatrixRotationY(ref, a);
        ExpectNearMatrix(axis, ref);
    }
    // A general unit axis: v * M turns v by -angle about the axis.
    std::mt19937 gen(5);
    // The generator has a fixed seed, so a failing case comes back on the next run.
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 50; ++i) {
        CVector3 n(u(gen), u(gen), u(gen));
        // Very short vectors are skipped, since normalising one would magnify its rounding error
        // or divide by zero.
        if (n.Length() < 0.1f) continue;
        n.Normalize();
        const float a = 3 * u(gen);
        const CVector3 v(u(gen), u(gen), u(gen));
        MatrixRotationAxis(axis, n.x, n.y, n.z, a);
        const CVector3 expect = Rodrigues(v, n, -a);
        ExpectNearVector(Transformed(v, axis), expect.x, expect.y, expect.z, 1e-5f);
    }
    // A zero angle gives the identity whatever the axis length.
    MatrixRotationAxis(axis, 3, -4, 5, 0.0f);
    // At angle 0 both the sine and 1 - cos vanish, and with them every term that contains the
    // axis, so the result is exact.
    ExpectElements(axis, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The axis is used as given: a quarter turn about (0, 0, 2) scales the sine terms by 2
    // and the t * z * z term by 4, where a normalised axis would give -1, 1 and 1.
    MatrixRotationAxis(axis, 0, 0, 2, HALF_PI);
    ExpectNearMatrix(axis, Make({0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
}

TEST(Matrix4, RotationQuaternionHandWorked) {
    CMatrix4 m = Make(kA);
    // Not normalised: squares 1, 4, 9, 16; products xy 2, zw 12, xz 3, yw 8, yz 6, xw 4.
    MatrixRotationQuaternion(m, CQuaternion(1, 2, 3, 4));
    // Element (0, 0) is w² + x² - y² - z² = 16 + 1 - 4 - 9 = 4. Element (0, 1) is 2 * (xy + zw) =
    // 28, and its mirror (1, 0) is 2 * (xy - zw) = -20.
    ExpectElements(m, {4, 28, -10, 0, -20, 10, 20, 0, 22, 4, 20, 0, 0, 0, 0, 1});
}

TEST(Matrix4, RotationQuaternionRotatesAsVectorRotate) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-1, 1);
    CMatrix4 m;
    for (int i = 0; i < 200; ++i) {
        CQuaternion q(u(gen), u(gen), u(gen), u(gen));
        if (i % 2 == 0) q.Normalize();  // odd cases stay non-unit: both scale by |q|^2
        const CVector3 v(4 * u(gen), 4 * u(gen), 4 * u(gen));
        MatrixRotationQuaternion(m, q);
        const CVector3 byMatrix = Transformed(v, m);
        const CVector3 byQuat = v.Rotate(q);
        // The tolerance is wider than the default because components reach 4 and a non-unit
        // quaternion can scale them by up to 4 again.
        ExpectNearVector(byMatrix, byQuat.x, byQuat.y, byQuat.z, 2e-5f);
    }
}

TEST(Matrix4, GetRotation) {
    CMatrix4 m;
    MatrixIdentity(m);
    const CQuaternion id = m.GetRotation();
    EXPECT_EQ(id.x, 0.0f);
    EXPECT_EQ(id.y, 0.0f);
    EXPECT_EQ(id.z, 0.0f);
    EXPECT_EQ(id.w, 1.0f);

    // The trace here counts all four diagonal elements: -1 - 1 + 1 + 1 = 0. It is not positive, so
    // the largest of the first three decides.
    MatrixRotationZ(m, PI);  // trace 0: the m22 branch
    const CQuaternion half = m.GetRotation();
    EXPECT_NEAR(half.x, 0.0f, 1e-6f);
    EXPECT_NEAR(half.y, 0.0f, 1e-6f);
    EXPECT_NEAR(half.z, 1.0f, 1e-6f);
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);

    // Unit quaternions, including half turns that take each largest-diagonal branch:
    // the result is the conjugate or its negative.
    const CQuaternion cases[] = {{0.1f, 0.2f, 0.3f, 0.9f}, {0.5f, -0.5f, 0.5f, 0.5f}, {1, 0, 0, 0}, {0, 1, 0, 0},
                                 {0, 0, 1, 0},              {3, 1, 2, 0},              {1, 3, 2, 0}, {1, 2, 3, 0},
                                 {-2, 1, 0.5f, 0.001f},     {1, -2, 0.5f, 0.001f},     {0.5f, 1, -2, 0.001f},
                                 {0.6f, 0, 0, -0.8f}};
    for (CQuaternion q : cases) {
        q.Normalize();
        MatrixRotationQuaternion(m, q);
        const CQuaternion r = m.GetRotation();
        // A quaternion and its negative describe the same rotation, so the sign is taken from the
        // dot product before comparing components. GetRotation yields the conjugate of what built
        // the matrix, so x, y and z flip while w keeps its sign.
        const float sign = r.Dot(q.Conjugate()) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(r.x, -q.x * sign, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(r.y, -q.y * sign, 1e-5f);
        EXPECT_NEAR(r.z, -q.z * sign, 1e-5f);
        EXPECT_NEAR(r.w, q.w * sign, 1e-5f);
    }
}

TEST(Matrix4, GetRotationLargestDiagonalNeedsAStrictLead) {
    // Trace 0 with two diagonal elements tied for the lead; these are not rotations, so
    // the branch taken shows in which component gets 0.25 * S = sqrt(2) / 2 and which
    // gets 1 / S = sqrt(2) / 4 (S = 2 * sqrt(2) in all three).
    const float big = 0.70710678f, small = 0.35355339f;
    struct Case {
        float e[16];
        float x, y, z;
    } cases[] = {
        // m00 == m11 > m22: m00 does not lead strictly, so the m11 branch.
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, small, big, 0},
        // m00 == m22 > m11: neither m00 nor m11 leads, so the m22 branch.
        {{0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, small, 0, big},
        // m11 == m22 > m00: m11 does not lead strictly, so the m22 branch.
        {{-1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, small, big},
    };
    // In the first case a non-strict test would pick m00 and swap the expected x and y, which is
    // how the tie rule becomes visible.
    for (const Case& c : cases) {
        const CQuaternion r = Make(c.e).GetRotation();
        EXPECT_NEAR(r.x, c.x, 1e-6f);
        EXPECT_NEAR(r.y, c.y, 1e-6f);
        EXPECT_NEAR(r.z, c.z, 1e-6f);
        EXPECT_NEAR(r.w, 0.0f, 1e-6f);
    }
}

TEST(Matrix4, IsEqual3x3IgnoresRowAndColumnThree) {
    // The changes below touch only the translation row and the fourth column, so they must not
    // count even at tolerance 0.
    const CMatrix4 a = Make(kA);
    CMatrix4 b = a;
    b(3, 0) = -1;
    b(3, 3) = -1;
    b(0, 3) = -1;
    b(2, 3) = -1;
    EXPECT_TRUE(a.IsEqual3x3(b, 0.0f));
    b(1, 2) = 7.5f;  // was 7
    EXPECT_FALSE(a.IsEqual3x3(b, 0.0f));
    EXPECT_FALSE(a.IsEqual3x3(b, 0.49f));
    // The tolerance is inclusive: the difference is exactly 0.5, which passes at 0.5 and fails at
    // 0.49.
    EXPECT_TRUE(a.IsEqual3x3(b, 0.5f));
}

TEST(Matrix4, Transposes) {
    const CMatrix4 a = Make(kA);
    const float t[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    CMatrix4 out;
    MatrixTranspose(out, a);
    ExpectElements(out, t);
    CMatrix4 m = a;
    MatrixTransposeInPlace(m);
    ExpectElements(m, t);
    m = a;
    m.Transpose();
    ExpectElements(m, t);
    // Into itself it still transposes rather than mirroring half of the matrix.
    m = a;
    // A plain element-by-element copy would write 5 over the 2 at (0, 1) and then read that 5 back
    // for (1, 0).
    MatrixTranspose(m, m);
    ExpectElements(m, t);
}

TEST(Matrix4, ScaleAndAdd) {
    CMatrix4 m = Make(kA);
    EXPECT_EQ(&(m *= 2.0f), &m);
    ExpectElements(m, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32});
    // Doubling and halving are exact in float, so the original elements return unchanged.
    EXPECT_EQ(&MatrixScale(m, 0.5f), &m);
    ExpectElements(m, kA);
    EXPECT_EQ(&MatrixAdd(m, Make(kB)), &m);
    ExpectElements(m, {2, 2, 5, 4, 5, 7, 7, 10, 12, 10, 12, 12, 13, 17, 15, 17});
}

TEST(Matrix4, VectorTimesMatrix) {
    // Point transform: w = 1, column 3 ignored, no division.
    const CMatrix4 a = Make(kA);
    CVector3 p(1, -1, 2);
    EXPECT_EQ(&(p *= a), &p);
    EXPECT_EQ(p.x, 1 - 5 + 18 + 13.0f);
    EXPECT_EQ(p.y, 2 - 6 + 20 + 14.0f);
    EXPECT_EQ(p.z, 3 - 7 + 22 + 15.0f);

    // With w = 3 the translation row counts three times, so x gains 3 * 13 = 39 where the point
    // above gained 13. Here the fourth column is used as well, to produce w.
    CVector4 v(1, -1, 2, 3);
    EXPECT_EQ(&(v *= a), &v);
    EXPECT_EQ(v.x, 1 - 5 + 18 + 39.0f);
    EXPECT_EQ(v.y, 2 - 6 + 20 + 42.0f);
    EXPECT_EQ(v.z, 3 - 7 + 22 + 45.0f);
    EXPECT_EQ(v.w, 4 - 8 + 24 + 48.0f);

    // Direction transform: w = 0, the translation row ignored.
    CVector3 d(1, -1, 2);
    EXPECT_EQ(&d.TransformNormal(a), &d);
    EXPECT_EQ(d.x, 1 - 5 + 18.0f);
    EXPECT_EQ(d.y, 2 - 6 + 20.0f);
    EXPECT_EQ(d.z, 3 - 7 + 22.0f);
}

// GoogleTest runs suites whose names end in DeathTest first, so the test below that writes the
// shared matrix has not run yet. The child reports its finding through its exit status.
TEST(Matrix4DeathTest, IdentityMatrixIsZeroUntilSet) {
    // Run in a fresh process so that no earlier test has set it.
    EXPECT_EXIT(
        {
            const CMatrix4& m = IdentityMatrix();
            bool zero = true;
            for (float e : m.m) zero = zero && e == 0.0f;
            _exit(zero ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Matrix4, IdentityMatrixIsOneSharedMatrix) {
    EXPECT_EQ(&IdentityMatrix(), &IdentityMatrix());
    // The accessor hands out a writable reference, so setting it once changes what every later
    // caller sees. It must be set before anything relies on it being an identity.
    MatrixIdentity(IdentityMatrix());
    const CMatrix4 copy = IdentityMatrix();
    ExpectElements(copy, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

void ExpectM2(const CMatrix2& m, float a00, float a01, float a10, float a11) {
    EXPECT_EQ(m.a00, a00);
    EXPECT_EQ(m.a01, a01);
    EXPECT_EQ(m.a10, a10);
    EXPECT_EQ(m.a11, a11);
}

TEST(Matrix2, ArithmeticAndProducts) {
    const CMatrix2 a(1, 2, 3, 4), b(5, 6, 7, 8);
    // The first row is 1 * 5 + 2 * 7 = 19 and 1 * 6 + 2 * 8 = 22. The next line swaps the operands
    // and gets different numbers, so order matters here too.
    ExpectM2(a * b, 19, 22, 43, 50);
    ExpectM2(b * a, 23, 34, 31, 46);
    ExpectM2(a + b, 6, 8, 10, 12);
    ExpectM2(b - a, 4, 4, 4, 4);
    ExpectM2(a * 2.0f, 2, 4, 6, 8);
    ExpectM2(2.0f * a, 2, 4, 6, 8);

    CMatrix2 m = a;
    EXPECT_EQ(&(m *= b), &m);
    ExpectM2(m, 19, 22, 43, 50);
    m = a;
    // The top row must be 1 * 1 + 2 * 3 = 7 and 1 * 2 + 2 * 4 = 10. Had the new 7 been read back
    // as an operand, the 10 would come out wrong.
    m *= m;  // from a copy of itself
    ExpectM2(m, 7, 10, 15, 22);
    m = a;
    EXPECT_EQ(&(m += b), &m);
    ExpectM2(m, 6, 8, 10, 12);
    EXPECT_EQ(&(m -= b), &m);
    ExpectM2(m, 1, 2, 3, 4);
    EXPECT_EQ(&(m *= 3.0f), &m);
    ExpectM2(m, 3, 6, 9, 12);

    // A true division, not a multiplication by the reciprocal.
    ASSERT_NE(5.0f / 3.0f, 5.0f * (1.0f / 3.0f));
    // 5 over 3 is used because division and multiplication by the reciprocal round differently
    // there. Otherwise the exact comparisons could not tell the two apart.
    CMatrix2 d(5, 5, -5, 5);
    EXPECT_EQ(&(d /= 3.0f), &d);
    ExpectM2(d, 5.0f / 3.0f, 5.0f / 3.0f, -5.0f / 3.0f, 5.0f / 3.0f);

    EXPECT_EQ(a.Det(), -2.0f);
    m = a;
    EXPECT_EQ(&m.Transpose(), &m);
    ExpectM2(m, 1, 3, 2, 4);
}

TEST(Matrix2, ConstructorsAndNamedMatrices) {
    // A single number fills the diagonal, not all four elements, and assigning a number does the
    // same.
    ExpectM2(CMatrix2(3.0f), 3, 0, 0, 3);
    CMatrix2 m(1, 2, 3, 4);
    EXPECT_EQ(&(m = 2.0f), &m);
    ExpectM2(m, 2, 0, 0, 2);
    ExpectM2(CMatrix2::Identity(), 1, 0, 0, 1);
    EXPECT_EQ(&CMatrix2::Identity(), &CMatrix2::Identity());
    ExpectM2(Matrix2Diagonal(2, -3), 2, 0, 0, -3);
    ExpectM2(Matrix2MirrorX(), -1, 0, 0, 1);
    ExpectM2(Matrix2MirrorY(), 1, 0, 0, -1);
    const CMatrix2 r = Matrix2Rotation(HALF_PI);
    EXPECT_NEAR(r.a00, 0.0f, 1e-6f);
    EXPECT_NEAR(r.a01, 1.0f, 1e-6f);
    EXPECT_NEAR(r.a10, -1.0f, 1e-6f);
    EXPECT_NEAR(r.a11, 0.0f, 1e-6f);
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    // The sine placement matches the upper-left block of the 4x4 rotation about z, so both turn x
    // towards y.
    ExpectM2(Matrix2Rotation(0.4f), c, s, -s, c);
}

TEST(Matrix2, Inverse) {
    CMatrix2 m(2, 1, 1, 1);
    EXPECT_EQ(&m.Inverse(), &m);
    // The determinant is 2 * 1 - 1 * 1 = 1, so the inverse is just the diagonal swapped and the
    // other two elements negated. The next matrix has determinant 2, giving 0.5 / 2 = 0.25 and 4 /
    // 2 = 2.
    ExpectM2(m, 1, -1, -1, 2);
    CMatrix2 n(4, 0, 0, 0.5f);
    n.Inverse();
    ExpectM2(n, 0.25f, -0.0f, -0.0f, 2);
}

#if VORN_ASSERTS
TEST(Matrix2DeathTest, InverseNeedsDeterminantAboveEpsilon) {
    // The check is signed: a mirror has determinant -1 and is rejected although an inverse exists.
    CMatrix2 neg = Matrix2Diagonal(-1, 1);
    EXPECT_DEATH(neg.Inverse(), "Failed d>eps *\n");
    CMatrix2 singular(1, 2, 2, 4);
    EXPECT_DEATH(singular.Inverse(), "Failed d>eps *\n");
    CMatrix2 tiny = Matrix2Diagonal(0.01f, 0.01f);  // determinant 0.0001, not above EPSILON
    EXPECT_DEATH(tiny.Inverse(), "Failed d>eps *\n");
}
#else
// With asserts off the same mirror is inverted normally: dividing by -1 gives -1 and 1 on the
// diagonal, so the matrix is its own inverse.
TEST(Matrix2, InverseIsUncheckedInRelease) {
    CMatrix2 neg = Matrix2Diagonal(-1, 1);
    neg.Inverse();
    ExpectM2(neg, -1, 0, 0, 1);
}
#endif

}  // namespace
