// The perspective camera: eye position and orthonormal frame in the right-handed, z-up
// world, field of view, near and far distances and a 16:9 or 4:3 aspect. Its view and
// projection matrices and its frustum are rebuilt lazily after a change.
#pragma once

#include <cstdint>

#include "vorn/types3d/matrix4.h"
#include "vorn/types3d/vector3.h"

// A plane n . p + d = 0; the inner side has a positive distance.
struct SPlane {
    CVector3 n;
    float d;
};

class CViewCamera {
public:
    CViewCamera(float fov, float fNear, float fFar, bool widescreen);
    virtual ~CViewCamera();

    void SetWidescreen(bool widescreen);
    bool IsWidescreen() const { return m_bWidescreen != 0; }
    // The full vertical angle in radians.
    void SetFov(float fov);
    float GetFov() const { return m_fFov; }
    void SetNearFar(float fNear, float fFar);
    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }
    // 16:9 or 4:3 by the widescreen flag alone.
    float GetAspect() const;

    void SetPosition(const CVector3& pos);
    void SetView(const CVector3& pos, const CVector3& at, const CVector3& up);
    // SetView with the world's up (0, 0, 1).
    void LookAt(const CVector3& pos, const CVector3& at);
    const CVector3& GetPosition() const { return m_vPos; }
    const CVector3& GetDirection() const { return m_vDir; }
    const CVector3& GetUp() const { return m_vUp; }
    const CVector3& GetRight() const { return m_vRight; }

    // Brings the matrices up to date and sets them as the view and projection.
    void Apply();
    void UpdateFrustum();
    bool IsPointVisible(const CVector3& p);
    // Conservative: a box beside an edge of the frustum may count as visible.
    bool IsBoxVisible(const CVector3& min, const CVector3& max);
    bool IsSphereVisible(const CVector3& centre, float radius);
    // The ray through a screen point, x and y from -1 to 1 (left to right, top to
    // bottom); its component along the view direction is 1.
    CVector3& GetScreenRay(CVector3& ray, float x, float y);
    // The world point at view depth `depth` behind the screen point.
    CVector3& GetScreenPoint(CVector3& point, float x, float y, float depth);

protected:
    uint8_t m_bWidescreen;
    float m_fFov;
    float m_fNear;
    float m_fFar;
    CVector3 m_vPos;
    CVector3 m_vDir;
    CVector3 m_vUp;
    CVector3 m_vRight;
    // Through the corners of the view at unit depth: top-left, top-right, bottom-left,
    // bottom-right.
    CVector3 m_arrCornerDirs[4];
    CMatrix4 m_mxProj;
    CMatrix4 m_mxView;
    uint8_t m_bProjDirty;
    uint8_t m_bViewDirty;
    uint8_t m_bFrustumDirty;
    // Top, bottom, left, right, near, far.
    SPlane m_arrPlanes[6];
};

// The camera the scene renderer culls with; the game sets it. It does not own the camera.
extern CViewCamera* g_pcActiveCamera;
void SetActiveCamera(CViewCamera* camera);
CViewCamera* GetActiveCamera();
