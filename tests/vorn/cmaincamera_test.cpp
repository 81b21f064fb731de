/*
 * Drives a camera with simulated keys and cursor positions and checks the view, speed, field of
 * view and picking ray that result. A frame runs in a fixed order: the platform key table is
 * filled, g_cInput takes it over, then the camera updates from that input. The platform state and
 * g_cInput are global, so the fixture resets both before and after a test. Expected positions are
 * built from the vectors read off the camera before it moves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "platform/window/windowscript.h"
#include "tests/support/fixtures.h"
#include "vorn/cinput.h"
#include "vorn/cmaincamera.h"

namespace {

// A tolerance of 0 demands exact equality; it is used where a value must be untouched rather than
// recomputed.
void ExpectVector(const CVector3& got, const CVector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

// Every key up and the cursor at (300, 200) when the camera is made.
class MainCameraTest : public testing::Test {
protected:
    void SetUp() override {
        PlatformResetInput();
        g_cInput = CInput();
        PlatformMoveCursor(300, 200);
    }
    void TearDown() override {
        PlatformResetInput();
        g_cInput = CInput();
    }

    // One frame with these keys held (and all others up).
    void Frame(CMainCamera& camera, std::initializer_list<BYTE> keys, float dt) {
        // Keys from the previous frame are released first, so a frame holds just the listed ones.
        // The counter is an int because a BYTE would wrap at 255 and the loop would not end.
        for (int k = 0; k < 256; ++k) PlatformSetKeyDown(static_cast<BYTE>(k), false);
        for (BYTE k : keys) PlatformSetKeyDown(k, true);
        g_cInput.Update();
        camera.Update(dt);
    }
};

TEST_F(MainCameraTest, StartsAtOneOneOneLookingAtTheOrigin) {
    CMainCamera camera;
    ExpectVector(camera.GetPosition(), CVector3(1, 1, 1), 0);
    // The view from (1, 1, 1) to the origin has three equal components of length 1/sqrt(3), about
    // 0.577. The look-at point lies one unit ahead of the eye, at 1 - 0.577 = 0.423 on each axis.
    const float s = 1 / std::sqrt(3.0f);
    ExpectVector(camera.GetDirection(), CVector3(-s, -s, -s));
    ExpectVector(camera.GetAt(), CVector3(1 - s, 1 - s, 1 - s));
    EXPECT_EQ(camera.GetFov(), PI / 4);
    EXPECT_EQ(camera.GetNear(), 5.0f);
    EXPECT_EQ(camera.GetFar(), 50000.0f);
    EXPECT_EQ(camera.GetAspect(), 4.0f / 3.0f);
    EXPECT_EQ(camera.GetSpeed(), 20.0f);
    // Moving and resetting gives the start view again.
    camera.MoveForward(10);
    camera.SetFov(1);
    camera.Reset();
    ExpectVector(camera.GetPosition(), CVector3(1, 1, 1), 0);
    EXPECT_EQ(camera.GetFov(), PI / 4);
}

TEST_F(MainCameraTest, ForwardStepIsSpeedTimesTenOrAHundredTimesDt) {
    CMainCamera camera;
    const CVector3 dir = camera.GetDirection(), eye = camera.GetPosition(), at = camera.GetAt();
    // Speed 20 times 10 times 0.01 s is 2 units forward.
    Frame(camera, {'W'}, 0.01f);
    ExpectVector(camera.GetPosition(), eye + dir * 2);
    ExpectVector(camera.GetAt(), at + dir * 2);
    // Shift raises the factor to 100, so S goes back 20 units: from +2 to -18 along the view.
    Frame(camera, {'S', VK_SHIFT}, 0.01f);
    ExpectVector(camera.GetPosition(), eye + dir * -18);
    ExpectVector(camera.GetDirection(), dir);
}

TEST_F(MainCameraTest, StrafeAlongTheCamerasOwnRightAndUp) {
    CMainCamera camera;
    const CVector3 eye = camera.GetPosition(), right = camera.GetRight(), up = camera.GetUp();
    Frame(camera, {'D'}, 0.1f);
    ExpectVector(camera.GetPosition(), eye + right * 20);
    // A undoes the 20 units of D while R climbs 20, so just the upward part is left.
    Frame(camera, {'A', 'R'}, 0.1f);
    ExpectVector(camera.GetPosition(), eye + up * 20);
    Frame(camera, {'F'}, 0.1f);
    ExpectVector(camera.GetPosition(), eye);
}

TEST_F(MainCameraTest, SpeedKeysAndTheSpeedUsedByTheKeysAfterThem) {
    // Q multiplies the speed by 1 - dt and E by 1 + dt. A negative product becomes 0.1 (20 * -0.5
    // = -10), but exactly 0 is kept.
    const struct {
        float speed, dt;
        BYTE key;
        float expected;
    } cases[] = {
        {20, 1.5f, 'Q', 0.1f}, {20, 0.5f, 'Q', 10}, {20, 1.0f, 'Q', 0}, {20, 0.5f, 'E', 30}, {0.1f, 3, 'E', 0.4f},
    };
    for (const auto& c : cases) {
        CMainCamera camera;
        camera.SetSpeed(c.speed);
        Frame(camera, {c.key}, c.dt);
        EXPECT_FLOAT_EQ(camera.GetSpeed(), c.expected) << c.key << " " << c.dt;
    }
    // E comes before D and after W in the same update.
    CMainCamera camera;
    const CVector3 eye = camera.GetPosition(), dir = camera.GetDirection(), right = camera.GetRight();
    // W still moves with speed 20: 20 * 10 * 0.5 = 100. E then raises the speed to 30, so D moves
    // 30 * 10 * 0.5 = 150.
    Frame(camera, {'W', 'E', 'D'}, 0.5f);
    EXPECT_FLOAT_EQ(camera.GetSpeed(), 30);
    ExpectVector(camera.GetPosition(), eye + dir * 100 + right * 150, 1e-3f);
}

TEST_F(MainCameraTest, FieldOfViewKeysAreUnlimited) {
    CMainCamera camera;
    for (int i = 0; i < 10; ++i) Frame(camera, {'Z'}, 0.01f);
    EXPECT_NEAR(camera.GetFov(), PI / 4 + 0.1f, 1e-5f);
    // The angle changes by one radian per second. After +0.1 and -1.0 it is about -0.115, so it
    // may even go below zero.
    for (int i = 0; i < 100; ++i) Frame(camera, {'X'}, 0.01f);
    EXPECT_NEAR(camera.GetFov(), PI / 4 - 0.9f, 1e-4f);
}

TEST_F(MainCameraTest, DragTurnsByClampedPixelsAndKeepsTheCursorAtTheAnchor) {
    CMainCamera camera;
    const CVector3 dir = camera.GetDirection(), right = camera.GetRight();
    Frame(camera, {VK_LBUTTON}, 0.01f);
    // Pressing anchors the cursor where it is, putting it there twice.
    EXPECT_EQ(PlatformCursorSetCount(), 2u);
    PlatformMoveCursor(400, 200);
    Frame(camera, {VK_LBUTTON}, 0.01f);
    EXPECT_EQ(PlatformCursorSetCount(), 3u);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 300);
    EXPECT_EQ(cursor.y, 200);
    // 100 pixels clamp to 50, 0.3 radians, turning to the right.
    EXPECT_NEAR(std::acos(camera.GetDirection().Dot(dir)), 0.3f, 1e-4f);
    EXPECT_GT(camera.GetDirection().Dot(right), 0);
    // Down the screen turns the view down.
    const float height = camera.GetDirection().z;
    // The last frame put the cursor back at (300, 200), so this is a move of 10 pixels straight
    // down.
    PlatformMoveCursor(300, 210);
    Frame(camera, {VK_LBUTTON}, 0.01f);
    EXPECT_LT(camera.GetDirection().z, height);
    // Released, the cursor is left alone.
    PlatformMoveCursor(0, 0);
    // The second drag raised the count from 3 to 4; this frame must add nothing.
    Frame(camera, {}, 0.01f);
    EXPECT_EQ(PlatformCursorSetCount(), 4u);
}

TEST_F(MainCameraTest, YawAndPitchTurnByMinusTheAngle) {
    CMainCamera camera;
    camera.LookAt(CVector3(0, 0, 0), CVector3(0, 1, 0));
    // A positive turn about z would take +y to -x. The result is +x, so the angle is applied
    // negated; pitch likewise tips the view down for a positive angle.
    camera.Yaw(HALF_PI);
    ExpectVector(camera.GetDirection(), CVector3(1, 0, 0));
    camera.LookAt(CVector3(0, 0, 0), CVector3(0, 1, 0));
    camera.Pitch(0.5f);
    ExpectVector(camera.GetDirection(), CVector3(0, std::cos(0.5f), -std::sin(0.5f)));
    ExpectVector(camera.GetPosition(), CVector3(0, 0, 0), 0);
}

TEST_F(MainCameraTest, ExtremeOrUnreadableCursorsTurnBoundedOrNotAtAll) {
    PlatformMoveCursor(INT32_MAX, INT32_MIN);
    CMainCamera camera;
    Frame(camera, {VK_LBUTTON}, 0.01f);
    const CVector3 dir = camera.GetDirection();
    // The distance from the anchor is 2^32 - 1 on both axes, more than a 32-bit int holds, and
    // must still clamp to 50 pixels.
    PlatformMoveCursor(INT32_MIN, INT32_MAX);
    Frame(camera, {VK_LBUTTON}, 0.01f);
    // Rounding can push the dot product just above 1, where acos gives NaN.
    const float turned = std::acos(std::min(1.0f, camera.GetDirection().Dot(dir)));
    EXPECT_GT(turned, 0.3f);
    // Two perpendicular turns of 0.3 combine to about 0.42, so the bounds show that both axes
    // turned and both were clamped.
    EXPECT_LT(turned, 0.43f);  // at most 0.3 on each axis

    const CVector3 still = camera.GetDirection();
    PlatformMoveCursor(INT32_MAX, INT32_MIN);
    PlatformSetCursorPosFails(true);
    Frame(camera, {VK_LBUTTON}, 0.01f);
    ExpectVector(camera.GetDirection(), still, 0);
    // The anchor survives a reset that cannot read the cursor.
    camera.Reset();
    PlatformSetCursorPosFails(false);
    Frame(camera, {VK_LBUTTON}, 0.01f);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, INT32_MAX);
    EXPECT_EQ(cursor.y, INT32_MIN);
}

TEST_F(MainCameraTest, MouseRayThroughTheVirtualScreen) {
    CMainCamera camera;
    const CVector3 eye = camera.GetPosition(), dir = camera.GetDirection();
    const CVector3 right = camera.GetRight(), up = camera.GetUp();
    CVector3 origin, ray;
    // (2048, 2048) is the centre of the virtual screen; the ray starts one unit ahead of the eye,
    // at the look-at point.
    camera.GetMouseRay(CVector2(2048, 2048), origin, ray);
    ExpectVector(origin, eye + dir);
    ExpectVector(ray, dir);
    // 256 pixels right and below the centre: x by the aspect and tan of the whole field
    // of view, y towards up.
    camera.GetMouseRay(CVector2(2048 + 256, 2048 + 256), origin, ray);
    const float t = std::tan(PI / 4);
    CVector3 expected = dir + right * (4.0f / 3.0f * t * 1.0f) + up * (2 * t * 0.5f);
    expected.Normalize();
    ExpectVector(ray, expected);
    EXPECT_GT(ray.Dot(up), 0);
}

TEST_F(MainCameraTest, PrintPositionWritesBothTextsAtTheCursor) {
    CScopedConsole console;
    CMainCamera camera;
    camera.PrintPosition(0, 0, false);
    // No closing parenthesis, no line feed: the texts follow each other on one line.
    const std::string expected = "Camera Eye(1.00 1.00 1.00Camera At(0.42 0.42 0.42";
    const std::string text = g_pcConsole->GetText();
    // The blank after the expected text shows that nothing follows the last digit.
    EXPECT_EQ(text.substr(0, expected.size() + 1), expected + " ");
    CConsole* saved = g_pcConsole;
    // Printing must cope with a null console. The pointer is put back before the scoped console is
    // destroyed.
    g_pcConsole = nullptr;
    camera.PrintPosition(0, 0, true);
    g_pcConsole = saved;
}

}  // namespace
