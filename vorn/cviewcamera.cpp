/*
 * Derives from a camera's position and axes what drawing and culling need. Setters only store
 * values and mark dependent results stale. Apply rebuilds stale matrices and hands both to the
 * renderer, while visibility tests and screen rays go through UpdateFrustum. The frustum comes
 * straight from position, axes and angle, not from the matrices, so culling works before Apply.
 */
#include "vorn/cviewcamera.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/d3dx/d3dx9math.h"
#include "vorn/graphics.h"

// The camera's matrices and vectors go to D3DX as they are.
static_assert(sizeof(D3DXMATRIX) == sizeof(CMatrix4) && std::is_standard_layout<D3DXMATRIX>::value &&
                  std::is_trivially_copyable<D3DXMATRIX>::value,
              "D3DXMATRIX must have the layout of CMatrix4");
static_assert(sizeof(D3DXVECTOR3) == sizeof(CVector3) && std::is_standard_layout<D3DXVECTOR3>::value,
              "D3DXVECTOR3 must have the layout of CVector3");

CViewCamera* g_pcActiveCamera = nullptr;

namespace {

D3DXVECTOR3 ToD3DX(const CVector3& v) { return D3DXVECTOR3(v.x, v.y, v.z); }

void FromD3DX(CMatrix4& out, const D3DXMATRIX& m) { std::memcpy(out.m, m.m, sizeof(out.m)); }

float SignedDistance(const SPlane& plane, const CVector3& p) { return plane.n.Dot(p) + plane.d; }

}  // namespace

// Looks along +y with z up. All three flags start set, so matrices and planes are computed before
// their first use.
CViewCamera::CViewCamera(float fov, float fNear, float fFar, bool widescreen)
    : m_bWidescreen(widescreen ? 1 : 0),
      m_fFov(fov),
      m_fNear(fNear),
      m_fFar(fFar),
      m_vPos(0.0f, 0.0f, 0.0f),
      m_vDir(0.0f, 1.0f, 0.0f),
      m_vUp(0.0f, 0.0f, 1.0f),
      m_vRight(1.0f, 0.0f, 0.0f),
      m_bProjDirty(1),
      m_bViewDirty(1),
      m_bFrustumDirty(1) {}

CViewCamera::~CViewCamera() {
    // The active camera must not outlive its camera.
    if (g_pcActiveCamera == this) g_pcActiveCamera = nullptr;
}

void CViewCamera::SetWidescreen(bool widescreen) {
    m_bWidescreen = widescreen ? 1 : 0;
    m_bProjDirty = 1;
    m_bFrustumDirty = 1;
}

void CViewCamera::SetFov(float fov) {
    m_fFov = fov;
    m_bProjDirty = 1;
    m_bFrustumDirty = 1;
}

void CViewCamera::SetNearFar(float fNear, float fFar) {
    m_fNear = fNear;
    m_fFar = fFar;
    m_bProjDirty = 1;
    m_bFrustumDirty = 1;
}

float CViewCamera::GetAspect() const { return m_bWidescreen ? 16.0f / 9.0f : 4.0f / 3.0f; }

void CViewCamera::SetPosition(const CVector3& pos) {
    m_vPos = pos;
    m_bViewDirty = 1;
    m_bFrustumDirty = 1;
}

void CViewCamera::SetView(const CVector3& pos, const CVector3& at, const CVector3& up) {
    m_vPos = pos;
    m_vDir = (at - pos).Normalize();
    // The given up only fixes the right axis; the stored up is then rebuilt square to both and
    // needs no Normalize, as the two are perpendicular unit vectors. The target must differ from
    // pos and up must not be parallel to the direction, or a zero vector would be normalised.
    m_vRight = m_vDir.Cross(up).Normalize();
    m_vUp = m_vRight.Cross(m_vDir);
    m_bViewDirty = 1;
    m_bFrustumDirty = 1;
}

void CViewCamera::LookAt(const CVector3& pos, const CVector3& at) { SetView(pos, at, CVector3(0.0f, 0.0f, 1.0f)); }

void CViewCamera::Apply() {
    if (m_bProjDirty) {
        D3DXMATRIX proj;
        D3DXMatrixPerspectiveFovRH(&proj, m_fFov, GetAspect(), m_fNear, m_fFar);
        FromD3DX(m_mxProj, proj);
        m_bProjDirty = 0;
    }
    // Set on every call, even when nothing was rebuilt, because another camera may have set its
    // own matrices since.
    grSetProjMatrix(&m_mxProj);
    if (m_bViewDirty) {
        const D3DXVECTOR3 eye = ToD3DX(m_vPos), at = ToD3DX(m_vPos + m_vDir), up = ToD3DX(m_vUp);
        D3DXMATRIX view;
        D3DXMatrixLookAtRH(&view, &eye, &at, &up);
        FromD3DX(m_mxView, view);
        m_bViewDirty = 0;
    }
    grSetViewMatrix(&m_mxView);
}

void CViewCamera::UpdateFrustum() {
    if (!m_bFrustumDirty) return;
    const CVector3& P = m_vPos;
    const CVector3& D = m_vDir;
    const CVector3& U = m_vUp;
    const CVector3& R = m_vRight;
    // Half the height and half the width of the view at unit depth: 90 degrees at 16:9 gives t = 1
    // and h = 1.78.
    const float t = std::tan(m_fFov / 2);
    const float h = t * GetAspect();

    SPlane& nearPlane = m_arrPlanes[4];
    nearPlane.n = D;
    // With the eye at the origin, looking along +y, near 1 and far 100, a point at y = 3 lies 2
    // inside this plane and 97 inside the far one.
    nearPlane.d = -(D.Dot(P + D * m_fNear));
    SPlane& farPlane = m_arrPlanes[5];
    farPlane.n = -D;
    farPlane.d = D.Dot(P + D * m_fFar);

    // The side planes pass through the eye.
    m_arrPlanes[0].n = ((D + U * t).Cross(R)).Normalize();
    // The order of the operands turns each normal inwards. With t = 1 and the starting axes this
    // one points along (0, 1, 1), forward and up.
    m_arrPlanes[1].n = (R.Cross(D - U * t)).Normalize();
    m_arrPlanes[3].n = (U.Cross(D + R * h)).Normalize();
    m_arrPlanes[2].n = ((D - R * h).Cross(U)).Normalize();
    for (int i = 0; i < 4; ++i) m_arrPlanes[i].d = -(m_arrPlanes[i].n.Dot(P));

    m_arrCornerDirs[0] = D + U * t - R * h;
    m_arrCornerDirs[1] = D + U * t + R * h;
    m_arrCornerDirs[2] = D - U * t - R * h;
    m_arrCornerDirs[3] = D - U * t + R * h;
    m_bFrustumDirty = 0;
}

// A NaN distance compares false and so rejects nothing.
bool CViewCamera::IsPointVisible(const CVector3& p) {
    UpdateFrustum();
    for (const SPlane& plane : m_arrPlanes)
        if (SignedDistance(plane, p) < 0) return false;
    return true;
}

bool CViewCamera::IsBoxVisible(const CVector3& min, const CVector3& max) {
    UpdateFrustum();
    const CVector3 corners[8] = {
        CVector3(min.x, min.y, min.z), CVector3(max.x, min.y, min.z), CVector3(min.x, max.y, min.z),
        CVector3(max.x, max.y, min.z), CVector3(min.x, min.y, max.z), CVector3(max.x, min.y, max.z),
        CVector3(min.x, max.y, max.z), CVector3(max.x, max.y, max.z),
    };
    for (const SPlane& plane : m_arrPlanes) {
        bool inside = false;
        for (const CVector3& corner : corners) {
            // Written as a negation so that a NaN distance counts as inside and never hides a box.
            if (!(SignedDistance(plane, corner) < 0)) {
                inside = true;
                break;
            }
        }
        if (!inside) return false;
    }
    return true;
}

bool CViewCamera::IsSphereVisible(const CVector3& centre, float radius) {
    UpdateFrustum();
    // The normals have unit length, so distances compare with the radius: a centre 2 outside
    // passes with radius 3.
    for (const SPlane& plane : m_arrPlanes)
        if (SignedDistance(plane, centre) < -radius) return false;
    return true;
}

CVector3& CViewCamera::GetScreenRay(CVector3& ray, float x, float y) {
    UpdateFrustum();
    // Maps -1..1 to 0..1, so x = 0 becomes 0.5, halfway between the left and right corners.
    const float u = Clamp(x, -1.0f, 1.0f) * 0.5f + 0.5f;
    const float v = Clamp(y, -1.0f, 1.0f) * 0.5f + 0.5f;
    const CVector3 top = m_arrCornerDirs[0].Lerp(m_arrCornerDirs[1], u);
    const CVector3 bottom = m_arrCornerDirs[2].Lerp(m_arrCornerDirs[3], u);
    ray = top.Lerp(bottom, v);
    return ray;
}

CVector3& CViewCamera::GetScreenPoint(CVector3& point, float x, float y, float depth) {
    CVector3 ray;
    // The ray is not normalised, so depth counts along the view direction, not along the ray.
    point = m_vPos + depth * GetScreenRay(ray, x, y);
    return point;
}

void SetActiveCamera(CViewCamera* camera) { g_pcActiveCamera = camera; }

CViewCamera* GetActiveCamera() { return g_pcActiveCamera; }
