/*
 * Flies a camera from keyboard and mouse. Update reads g_cInput, which must be updated earlier in
 * the frame, and turns keys and drags into moves, turns, and speed or field-of-view changes. Moves
 * shift eye and target together, turns keep the eye and rotate the direction, and both end in
 * LookAt. GetMouseRay goes the other way, from a screen point to a ray in the world.
 */
#include "vorn/cmaincamera.h"

#include <algorithm>
#include <cmath>

#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "vorn/cconsole.h"
#include "vorn/cinput.h"
#include "vorn/types3d/mathconst.h"
#include "vorn/types3d/matrix4.h"

namespace {

// Cursor movement from the anchor, in pixels, clamped to -50..50; taken in 64 bits, as
// the difference of two positions may not fit 32.
int32_t DragStep(LONG cursor, int32_t anchor) {
    const int64_t d = static_cast<int64_t>(cursor) - anchor;
    return static_cast<int32_t>(std::max<int64_t>(-50, std::min<int64_t>(d, 50)));
}

CVector3 Rotated(const CVector3& v, const CVector3& axis, float angle) {
    CMatrix4 rotation;
    MatrixRotationAxis(rotation, axis.x, axis.y, axis.z, angle);
    CVector3 out = v;
    out *= rotation;
    return out;
}

}  // namespace

CMainCamera::CMainCamera() : CViewCamera(PI / 4, 5.0f, 50000.0f, false), m_nAnchorX(0), m_nAnchorY(0), m_fSpeed(20.0f) {
    Reset();
}

CMainCamera::~CMainCamera() {}

// m_fSpeed is left alone, so a changed speed survives a reset.
void CMainCamera::Reset() {
    // A cursor that cannot be read keeps the old anchor.
    POINT cursor;
    if (GetCursorPos(&cursor)) {
        m_nAnchorX = cursor.x;
        m_nAnchorY = cursor.y;
    }
    SetFov(PI / 4);
    SetView(CVector3(1.0f, 1.0f, 1.0f), CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
}

void CMainCamera::Update(float dt) {
    // A cursor that cannot be read stays at the anchor: no turn.
    POINT cursor;
    if (!GetCursorPos(&cursor)) cursor = POINT{m_nAnchorX, m_nAnchorY};

    if (g_cInput.WasPressed(VK_LBUTTON)) {
        // The press only sets the anchor; turning starts at a later update, so the first drag step
        // cannot jump from an old anchor.
        m_nAnchorX = cursor.x;
        m_nAnchorY = cursor.y;
        SetCursorPos(m_nAnchorX, m_nAnchorY);
        SetCursorPos(m_nAnchorX, m_nAnchorY);
    } else if (g_cInput.IsDown(VK_LBUTTON)) {
        const int32_t dx = DragStep(cursor.x, m_nAnchorX);
        const int32_t dy = DragStep(cursor.y, m_nAnchorY);
        // Putting the cursor back makes the next reading hold only new movement and keeps a long
        // drag from ending at the screen edge.
        SetCursorPos(m_nAnchorX, m_nAnchorY);
        Yaw(static_cast<float>(dx) * 0.006f);
        Pitch(static_cast<float>(dy) * 0.006f);
    }

    // With speed 20 and dt 0.02 a move covers 20 * 0.2 = 4 units, or 40 with Shift.
    const float step = g_cInput.IsDown(VK_SHIFT) ? dt * 100 : dt * 10;
    if (g_cInput.IsDown('W')) MoveForward(m_fSpeed * step);
    if (g_cInput.IsDown('S')) MoveForward(-m_fSpeed * step);
    // Speed changes at this point, so A, D, R and F use the new speed in this frame, W and S from
    // the next.
    if (g_cInput.IsDown('Q')) SlowDown(dt);
    if (g_cInput.IsDown('E')) SpeedUp(dt);
    if (g_cInput.IsDown('A')) Strafe(-m_fSpeed * step, 0);
    if (g_cInput.IsDown('D')) Strafe(m_fSpeed * step, 0);
    if (g_cInput.IsDown('R')) Strafe(0, m_fSpeed * step);
    if (g_cInput.IsDown('F')) Strafe(0, -m_fSpeed * step);
    if (g_cInput.IsDown('Z')) SetFov(GetFov() + 0.01f);
    if (g_cInput.IsDown('X')) SetFov(GetFov() - 0.01f);
}

void CMainCamera::MoveForward(float d) {
    const CVector3 at = GetAt();
    LookAt(m_vPos + m_vDir * d, at + m_vDir * d);
}

void CMainCamera::Strafe(float right, float up) {
    const CVector3 at = GetAt();
    LookAt(m_vPos + m_vRight * right + m_vUp * up, at + m_vRight * right + m_vUp * up);
}

void CMainCamera::Yaw(float angle) { LookAt(m_vPos, m_vPos + Rotated(m_vDir, m_vUp, angle)); }

void CMainCamera::Pitch(float angle) { LookAt(m_vPos, m_vPos + Rotated(m_vDir, m_vRight, angle)); }

void CMainCamera::SpeedUp(float dt) { m_fSpeed = (dt + 1) * m_fSpeed; }

void CMainCamera::SlowDown(float dt) {
    m_fSpeed = (1 - dt) * m_fSpeed;
    // From a positive speed only a dt above 1 gets here: 20 at dt 1.5 gives -10, which would swap
    // forward and back.
    if (m_fSpeed < 0) m_fSpeed = 0.1f;
}

void CMainCamera::PrintPosition(uint8_t x, uint8_t y, bool show) {
    if (!g_pcConsole) return;
    if (show) g_pcConsole->Clear();
    const CVector3 at = GetAt();
    g_pcConsole->Locate(x, y);
    g_pcConsole->Printf("Camera Eye(%.2f %.2f %.2f", m_vPos.x, m_vPos.y, m_vPos.z);
    g_pcConsole->Locate(x, y + 1);
    g_pcConsole->Printf("Camera At(%.2f %.2f %.2f", at.x, at.y, at.z);
    if (show) g_pcConsole->Show();
}

void CMainCamera::GetMouseRay(const CVector2& point, CVector3& origin, CVector3& direction) {
    // Both axes 1/256 per pixel from the centre, scaled by the whole field of view.
    const float t = std::tan(GetFov());
    // Point (2304, 2304) gives sx 1 and sy 0.5; the 2 in the up term below evens them out, and a
    // larger y points further up.
    const float sx = 2 * (point.x - 2048) / 512;
    const float sy = (point.y - 2048) / 512;
    origin = m_vPos + m_vDir;
    direction = m_vDir + m_vRight * (GetAspect() * t * sx) + m_vUp * (2 * t * sy);
    direction.Normalize();
}
