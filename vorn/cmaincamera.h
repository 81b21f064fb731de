// The free-flying debug camera: W/S forward and back, A/D left and right, R/F up and
// down, Q/E slower and faster, Z/X a wider or narrower field of view, Shift ten times
// the step, and a drag with the left button turns the view.
#pragma once

#include <cstdint>

#include "vorn/cviewcamera.h"
#include "vorn/types3d/vector2.h"

class CMainCamera : public CViewCamera {
public:
    CMainCamera();
    ~CMainCamera() override;

    // Back to the start view at (1, 1, 1) looking at the origin.
    void Reset();
    // One frame of controls; dt is the frame time in seconds.
    void Update(float dt);

    void MoveForward(float d);
    void Strafe(float right, float up);
    // Turn the view direction about the up or right vector.
    void Yaw(float angle);
    void Pitch(float angle);
    void SpeedUp(float dt);
    void SlowDown(float dt);
    float GetSpeed() const { return m_fSpeed; }
    void SetSpeed(float speed) { m_fSpeed = speed; }

    CVector3 GetAt() const { return m_vPos + m_vDir; }
    CVector3 GetPosition() const { return m_vPos; }
    CVector3 GetDirection() const { return m_vDir; }
    CVector3 GetUp() const { return m_vUp; }
    CVector3 GetRight() const { return m_vRight; }

    // Writes eye and look-at point to the console, clearing and showing it when asked.
    void PrintPosition(uint8_t x, uint8_t y, bool show);
    // A picking ray from a point of the 2-D virtual screen.
    void GetMouseRay(const CVector2& point, CVector3& origin, CVector3& direction);

protected:
    // Where the cursor is put back while the view is dragged, in screen pixels.
    int32_t m_nAnchorX;
    int32_t m_nAnchorY;
    float m_fSpeed;
};
