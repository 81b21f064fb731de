/*
 * Drives the view camera through its setters and compares the results with values worked out by
 * hand or by D3DX. Changes to the view or the field of view reach the visibility tests at once,
 * while the matrices held by the graphics layer change only when Apply is called. A probe subclass
 * refreshes the frustum before handing out a plane or a corner, so reads follow directly after a
 * setter. The fixture starts the graphics layer before each test and clears the global active
 * camera after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/d3dx/d3dx9math.h"
#include "vorn/cviewcamera.h"
#include "vorn/graphics.h"

namespace {

// Opens the camera's planes and matrices to the tests.
class CProbeCamera : public CViewCamera {
public:
    CProbeCamera(float fov = PI / 4, float fNear = 5.0f, float fFar = 1000.0f, bool widescreen = false)
        : CViewCamera(fov, fNear, fFar, widescreen) {}
    // UpdateFrustum comes first because the array alone could still describe the view before the
    // last setter.
    const SPlane& Plane(int i) {
        UpdateFrustum();
        return m_arrPlanes[i];
    }
    const CVector3& Corner(int i) {
        UpdateFrustum();
        return m_arrCornerDirs[i];
    }
    // Returned as a writable reference so that a test can spoil the kept projection and see
    // whether Apply builds it again.
    CMatrix4& Proj() { return m_mxProj; }
};

// A tolerance of 0 asks for exactly equal components; the default leaves room for rounding in
// normalised vectors.
void ExpectVector(const CVector3& got, const CVector3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

// Compares by row and column, so the storage order of the two matrix types doesn't matter. A
// failure prints the indices of the element.
void ExpectMatrix(const CMatrix4* got, const D3DXMATRIX& expected) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ((*got)(r, c), expected(r, c)) << r << "," << c;
}

class ViewCameraTest : public testing::Test {
protected:
    void SetUp() override { grInit(); }
    // The active camera is a global, so a pointer left by one test would still be seen by the
    // next.
    void TearDown() override { SetActiveCamera(nullptr); }
};

TEST_F(ViewCameraTest, ConstructionAndAspect) {
    CViewCamera camera(1.0f, 2.0f, 300.0f, true);
    EXPECT_TRUE(camera.IsWidescreen());
    EXPECT_EQ(camera.GetFov(), 1.0f);
    EXPECT_EQ(camera.GetNear(), 2.0f);
    EXPECT_EQ(camera.GetFar(), 300.0f);
    // 16/9 and 4/3 rounded to float. The aspect follows the widescreen flag without any further
    // call.
    EXPECT_EQ(camera.GetAspect(), 1.7777778f);
    camera.SetWidescreen(false);
    EXPECT_EQ(camera.GetAspect(), 1.3333334f);
    ExpectVector(camera.GetPosition(), CVector3(0, 0, 0), 0);
    ExpectVector(camera.GetDirection(), CVector3(0, 1, 0), 0);
    ExpectVector(camera.GetUp(), CVector3(0, 0, 1), 0);
    ExpectVector(camera.GetRight(), CVector3(1, 0, 0), 0);
}

TEST_F(ViewCameraTest, FrustumOfTheStartView) {
    CProbeCamera camera;
    // The default field of view is PI/4, so this is the tangent of 22.5 degrees: half the view's
    // height at distance 1.
    const float t = 0.41421357f;
    EXPECT_EQ(std::tan(camera.GetFov() / 2), t);
    // The normal points into the frustum. A point (0, y, z) is inside this plane while t * y - z
    // is not negative.
    CVector3 top(0, t, -1);
    top.Normalize();
    ExpectVector(camera.Plane(0).n, top);
    EXPECT_EQ(camera.Plane(0).d, 0.0f);
    ExpectVector(camera.Plane(4).n, CVector3(0, 1, 0));
    // Inside means n.p + d >= 0. For the near plane that is y - 5 >= 0, for the far plane below
    // 1000 - y >= 0.
    EXPECT_FLOAT_EQ(camera.Plane(4).d, -5.0f);
    ExpectVector(camera.Plane(5).n, CVector3(0, -1, 0));
    EXPECT_FLOAT_EQ(camera.Plane(5).d, 1000.0f);

    EXPECT_TRUE(camera.IsPointVisible(CVector3(0, 10, 0)));
    // At depth 10 half the view's height is about 4.14, so a height of 5 is outside the top plane.
    CVector3 above(0, 10, 5);
    EXPECT_FALSE(camera.IsPointVisible(above));
    EXPECT_LT(camera.Plane(0).n.Dot(above) + camera.Plane(0).d, 0.0f);
    EXPECT_FALSE(camera.IsPointVisible(CVector3(0, 2, 0)));
    // On the near plane counts as inside.
    EXPECT_TRUE(camera.IsPointVisible(CVector3(0, 5, 0)));
    EXPECT_FALSE(camera.IsPointVisible(CVector3(0, 1001, 0)));
}

TEST_F(ViewCameraTest, BoxesAcrossTheNearPlaneAndBehindTheEye) {
    CProbeCamera camera;
    EXPECT_TRUE(camera.IsBoxVisible(CVector3(-1, 4, -1), CVector3(1, 6, 1)));
    EXPECT_FALSE(camera.IsBoxVisible(CVector3(-1, -5, -1), CVector3(1, -3, 1)));
    // Every corner is outside the frustum here: at depth 60 half the height is about 25 against
    // 100. The box surrounds the view, so a test that asked for a visible corner would wrongly
    // drop it.
    EXPECT_TRUE(camera.IsBoxVisible(CVector3(-100, 50, -100), CVector3(100, 60, 100)));
    // Even at depth 20 half the width is about 11, so the whole box lies beyond the right plane.
    EXPECT_FALSE(camera.IsBoxVisible(CVector3(50, 10, -1), CVector3(60, 20, 1)));
}

TEST_F(ViewCameraTest, BoxTestIsConservativeBesideAnEdge) {
    // Looking along the diagonal of the xy plane, a box below the frustum and to its
    // left has a corner inside every single plane.
    CProbeCamera camera;
    camera.LookAt(CVector3(0, 0, 0), CVector3(1, 1, 0));
    // Corner (0, 8, -2) has depth 5.66, so it passes the near plane and the bottom one, where half
    // the height is 2.34. It still lies 5.66 to the left, where half the width is 3.12.
    const CVector3 min(-8, 0, -10), max(0, 8, -2);
    // Samples the box at whole units, corners included, to show that none of these points is
    // visible.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
            for (int k = 0; k <= 8; ++k)
                ASSERT_FALSE(camera.IsPointVisible(CVector3(min.x + i, min.y + j, min.z + k))) << i << j << k;
    // A box is dropped only when a single plane has all its corners outside, so this one is kept
    // though nothing of it shows.
    EXPECT_TRUE(camera.IsBoxVisible(min, max));
}

TEST_F(ViewCameraTest, SpheresTouchingFromOutsideAreVisible) {
    CProbeCamera camera;
    // (0, 2, 0) lies 3 in front of the near plane's outer side.
    EXPECT_TRUE(camera.IsSphereVisible(CVector3(0, 2, 0), 3.0f));
    // The centre is at -3 from the near plane. Radius 3 brings the sum to 0, which is kept; 2.5
    // leaves -0.5, which is rejected.
    EXPECT_FALSE(camera.IsSphereVisible(CVector3(0, 2, 0), 2.5f));
    EXPECT_TRUE(camera.IsSphereVisible(CVector3(0, 100, 0), 0.0f));
}

// Comparisons with NaN are false, so a rejection written as "less than zero" is not taken and the
// object counts as visible.
TEST_F(ViewCameraTest, NaNNeverRejects) {
    CProbeCamera camera;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(camera.IsPointVisible(CVector3(nan, nan, nan)));
    EXPECT_TRUE(camera.IsBoxVisible(CVector3(nan, nan, nan), CVector3(nan, nan, nan)));
    // The centre is 55 behind the near plane, so an ordinary radius below 55 would be rejected.
    EXPECT_TRUE(camera.IsSphereVisible(CVector3(0, -50, 0), nan));
    // A NaN corner is enough for a plane that rejects every other corner.
    EXPECT_TRUE(camera.IsBoxVisible(CVector3(-1, -5, -1), CVector3(1, nan, 1)));
}

TEST_F(ViewCameraTest, ScreenRaysAndPoints) {
    CProbeCamera camera;
    camera.SetView(CVector3(1, 2, 3), CVector3(4, 6, 3), CVector3(0, 0, 1));
    CVector3 ray;
    ExpectVector(camera.GetScreenRay(ray, 0, 0), camera.GetDirection());
    // PI / 8 is half the default field of view; t and h are half the height and half the width of
    // the view at distance 1.
    const float t = std::tan(PI / 8), h = t * camera.GetAspect();
    const CVector3 topLeft = camera.GetDirection() + camera.GetUp() * t - camera.GetRight() * h;
    ExpectVector(camera.Corner(0), topLeft);
    // Screen coordinates run from -1 to 1 with -1, -1 at the top left, so y grows downwards.
    // Corner 0 is top left and corner 3 bottom right.
    ExpectVector(camera.GetScreenRay(ray, -1, -1), topLeft);
    ExpectVector(camera.GetScreenRay(ray, 1, 1), camera.Corner(3));
    CVector3 clamped;
    camera.GetScreenRay(clamped, 1, 1);
    // Coordinates beyond the screen are clamped, so (5, 7) gives the ray of (1, 1).
    ExpectVector(camera.GetScreenRay(ray, 5, 7), clamped);
    // The result is written into the caller's vector, which is also returned; the checks below go
    // on using ray.
    EXPECT_EQ(&camera.GetScreenRay(ray, 0.5f, 0.5f), &ray);
    // Not normalised: one unit along the view direction.
    EXPECT_FLOAT_EQ(ray.Dot(camera.GetDirection()), 1.0f);
    EXPECT_GT(ray.Length(), 1.0f);

    CVector3 point;
    EXPECT_EQ(&camera.GetScreenPoint(point, 0.5f, 0.5f, 10), &point);
    // The distance counts along the view direction, not along the ray. The ray is about 1.058
    // long, so this point is about 10.58 from the eye.
    ExpectVector(point, camera.GetPosition() + ray * 10, 1e-5f);
    EXPECT_FLOAT_EQ((point - camera.GetPosition()).Dot(camera.GetDirection()), 10.0f);
}

TEST_F(ViewCameraTest, FrameFromSetViewAndPlacement) {
    CViewCamera camera(PI / 4, 5, 1000, false);
    camera.SetView(CVector3(0, 0, 0), CVector3(0, 10, 10), CVector3(0, 0, 1));
    const float s = std::sqrt(0.5f);
    ExpectVector(camera.GetDirection(), CVector3(0, s, s));
    ExpectVector(camera.GetRight(), CVector3(1, 0, 0));
    // The given up vector (0, 0, 1) is only a hint: it is turned to stand at a right angle to the
    // direction.
    ExpectVector(camera.GetUp(), CVector3(0, -s, s));
    // Moving the eye keeps the direction.
    camera.SetPosition(CVector3(5, 5, 5));
    ExpectVector(camera.GetDirection(), CVector3(0, s, s));
    ExpectVector(camera.GetPosition(), CVector3(5, 5, 5), 0);
    // An up vector along the view leaves right and up at zero length.
    camera.SetView(CVector3(0, 0, 0), CVector3(0, 0, 3), CVector3(0, 0, 1));
    ExpectVector(camera.GetDirection(), CVector3(0, 0, 1));
    ExpectVector(camera.GetRight(), CVector3(0, 0, 0), 0);
    ExpectVector(camera.GetUp(), CVector3(0, 0, 0), 0);
}

TEST_F(ViewCameraTest, ApplySetsTheD3DXMatricesAsViewAndProjection) {
    CProbeCamera camera(1.1f, 2.0f, 500.0f, true);
    camera.SetView(CVector3(1, 2, 3), CVector3(-4, 6, 0), CVector3(0, 0, 1));
    camera.Apply();
    D3DXMATRIX proj, view;
    D3DXMatrixPerspectiveFovRH(&proj, 1.1f, 16.0f / 9.0f, 2.0f, 500.0f);
    // The look-at call needs a target point. The eye plus the direction gives the same view as the
    // target passed to SetView.
    const CVector3 at = camera.GetPosition() + camera.GetDirection();
    const D3DXVECTOR3 eye(1, 2, 3), target(at.x, at.y, at.z),
        up(camera.GetUp().x, camera.GetUp().y, camera.GetUp().z);
    D3DXMatrixLookAtRH(&view, &eye, &target, &up);
    ExpectMatrix(grGetProjMatrix(), proj);
    ExpectMatrix(grGetViewMatrix(), view);

    // Applied again, the kept matrices are set again.
    CMatrix4 other;
    // Overwrites the graphics layer's matrices from outside. An Apply that skipped its work
    // because the camera had not changed would leave the identity in place.
    MatrixIdentity(other);
    grSetProjMatrix(&other);
    grSetViewMatrix(&other);
    camera.Apply();
    ExpectMatrix(grGetProjMatrix(), proj);
    ExpectMatrix(grGetViewMatrix(), view);
}

TEST_F(ViewCameraTest, FovChangeReachesTheTestsAtOnceAndTheProjectionAtApply) {
    CProbeCamera camera;
    camera.Apply();
    const CMatrix4 before = *grGetProjMatrix();
    // At depth 10 half the height is 4.14 with PI/4 and 10 with PI/2, so a height of 5 goes from
    // outside to inside.
    const CVector3 edge(0, 10, 5);
    EXPECT_FALSE(camera.IsPointVisible(edge));
    camera.SetFov(PI / 2);
    EXPECT_TRUE(camera.IsPointVisible(edge));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grGetProjMatrix()->m[i], before.m[i]);
    camera.Apply();
    // Element (1, 1) is the cotangent of half the field of view: about 2.414 before and 1 after.
    EXPECT_NE((*grGetProjMatrix())(1, 1), before(1, 1));
}

TEST_F(ViewCameraTest, SettersMarkEvenWhenTheValueIsUnchanged) {
    CProbeCamera camera;
    camera.Apply();
    const CMatrix4 proj = camera.Proj();
    // If SetFov ignored an equal value, Apply would send this identity instead of a rebuilt
    // projection.
    MatrixIdentity(camera.Proj());
    camera.SetFov(camera.GetFov());
    camera.Apply();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grGetProjMatrix()->m[i], proj.m[i]);
}

TEST_F(ViewCameraTest, ActiveCameraIsClearedWhenItsCameraGoes) {
    EXPECT_EQ(GetActiveCamera(), nullptr);
    CViewCamera* active = new CViewCamera(1, 1, 10, false);
    CViewCamera* other = new CViewCamera(1, 1, 10, false);
    SetActiveCamera(active);
    EXPECT_EQ(GetActiveCamera(), active);
    // Destroying a camera that is not the active one must leave the global alone; destroying the
    // active one clears it.
    delete other;
    EXPECT_EQ(g_pcActiveCamera, active);
    delete active;
    EXPECT_EQ(g_pcActiveCamera, nullptr);
}

}  // namespace
