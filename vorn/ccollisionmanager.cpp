/*
 * Finds overlapping spheres by testing pairs and reports each contact to the owners whose masks
 * ask for it. BeginFrame raises the frame number and refills the sphere list through
 * RegisterBounds; Resolve then reads that list and stamps an owner that accepts a contact with the
 * number. Handlers may change the lists while they are being read, so a removal nulls sphere
 * owners instead of deleting spheres, and Resolve checks ownership again after a pair handler
 * returns.
 */
#include "vorn/ccollisionmanager.h"

#include <cmath>

#include "vorn/failreport.h"

CFloor* g_pcFloor = nullptr;
uint32_t g_nCollisionFrame = 0;

namespace {
// Managers alive: the first creates the floor, the last deletes it.
uint32_t l_nManagers = 0;
}  // namespace

CCollidable::CCollidable(uint32_t nTypeMask, uint32_t nCollideMask)
    : m_nStamp(0), m_nTypeMask(nTypeMask), m_nCollideMask(nCollideMask), m_fFloorHeight(-1e10f) {}

CCollidable::~CCollidable() {}

CFloor::CFloor() : CCollidable(1, 0) {}

void CFloor::RegisterBounds() {}

bool CFloor::OnCollision(const CVector3&, const CVector3&, float, CCollidable*) { return true; }

void CFloor::Update() {}

CCollisionManager::CCollisionManager() : m_arrSpheres(20), m_nWalks(0), m_bCleared(false) {
    if (l_nManagers++ == 0) g_pcFloor = new CFloor();
}

CCollisionManager::~CCollisionManager() {
    if (--l_nManagers == 0) {
        delete g_pcFloor;
        g_pcFloor = nullptr;
    }
}

void CCollisionManager::AddCollidable(CCollidable* pCollidable) { m_lstCollidables.AddHead(pCollidable); }

void CCollisionManager::RemoveCollidable(CCollidable* pCollidable) {
    if (!pCollidable) return;
    CSimpleList<CCollidable*>::SNode* pNode = m_lstCollidables.Find(pCollidable);
    if (!pNode) return;
    if (m_nWalks) {
        pNode->m_Item = nullptr;
        m_bCleared = true;
    } else {
        m_lstCollidables.Remove(pCollidable);
    }
    // A collidable added twice still has an entry here, so its spheres keep their owner until the
    // second removal. An entry cleared above holds null and no longer matches.
    if (m_lstCollidables.Find(pCollidable)) return;
    for (uint32_t i = 0; i < m_arrSpheres.Count(); ++i)
        if (m_arrSpheres[i].m_pOwner == pCollidable) m_arrSpheres[i].m_pOwner = nullptr;
    for (uint32_t i = 0; i < m_arrBoxes.Count(); ++i)
        if (m_arrBoxes[i].m_pOwner == pCollidable) m_arrBoxes[i].m_pOwner = nullptr;
}

void CCollisionManager::AddSphere(const CVector3& center, float fRadius, CCollidable* pOwner) {
    SCollisionSphere sphere;
    sphere.m_vCenter = center;
    sphere.m_fRadius = fRadius;
    sphere.m_pOwner = pOwner;
    m_arrSpheres.Add(sphere);
}

void CCollisionManager::AddBox(const CVector3& corner, const CVector3& edge1, const CVector3& edge2,
                               const CVector3& edge3, CCollidable* pOwner) {
    SCollisionBox box;
    // For corner (0,0,0) and edges (4,0,0), (0,2,0), (0,0,6) the centre is (2,1,3) and the half
    // lengths are 2, 1 and 3.
    box.m_vCenter = corner + (edge1 + edge2 + edge3) / 2;
    const CVector3* apEdges[3] = {&edge1, &edge2, &edge3};
    float afHalf[3];
    for (int k = 0; k < 3; ++k) {
        const float fLength = apEdges[k]->Length();
        if (fLength == 0) FailReportHere("%s", "");
        box.m_avAxes[k] = *apEdges[k] / fLength;
        afHalf[k] = fLength / 2;
    }
    box.m_vHalfLengths = CVector3(afHalf[0], afHalf[1], afHalf[2]);
    box.m_pOwner = pOwner;
    m_arrBoxes.Add(box);
}

// The walks are counted, not flagged, because a call may start another walk; unlinking in the
// inner one would free nodes the outer one still stands on.
template <class F>
void CCollisionManager::WalkCollidables(F call) {
    ++m_nWalks;
    for (CSimpleList<CCollidable*>::SNode* pNode = m_lstCollidables.Next(nullptr); pNode;
         pNode = m_lstCollidables.Next(pNode))
        if (pNode->m_Item) call(pNode->m_Item);
    if (--m_nWalks || !m_bCleared) return;
    CSimpleList<CCollidable*>::SNode* pPrev = nullptr;
    for (CSimpleList<CCollidable*>::SNode* pNode = m_lstCollidables.Next(nullptr); pNode;) {
        CSimpleList<CCollidable*>::SNode* pNext = pNode->m_pNext;
        if (pNode->m_Item)
            pPrev = pNode;
        else
            m_lstCollidables.RemoveAfter(pPrev);
        pNode = pNext;
    }
    m_bCleared = false;
}

void CCollisionManager::BeginFrame() {
    m_arrSpheres.SetSize(0);
    m_arrBoxes.SetSize(0);
    // Raising the number makes the stamps of earlier frames stale, so collidables can accept again
    // without a reset loop.
    ++g_nCollisionFrame;
    WalkCollidables([](CCollidable* p) { p->RegisterBounds(); });
}

void CCollisionManager::UpdateCollidables() {
    WalkCollidables([](CCollidable* p) { p->Update(); });
}

void CCollisionManager::Resolve() {
    // Kept from entry: if a handler begins a new frame, acceptances in this pass still carry the
    // old number and do not block contacts in the new one.
    const uint32_t nFrame = g_nCollisionFrame;
    // Spheres that handlers add wait for the next Resolve; the list may also shrink under
    // the loop (a handler that begins a frame).
    const uint32_t nAtEntry = m_arrSpheres.Count();
    auto count = [&] { return Min(nAtEntry, m_arrSpheres.Count()); };
    // The owner of sphere i while it is registered. Handlers may remove collidables, and
    // adding spheres moves the list, so spheres are read afresh after every call.
    auto owner = [&](uint32_t i) { return i < m_arrSpheres.Count() ? m_arrSpheres[i].m_pOwner : nullptr; };

    // The pairs of sphere i with every later one; false when i lost its owner.
    auto row = [&](uint32_t i) {
        for (uint32_t j = i + 1; j < count(); ++j) {
            const SCollisionSphere A = m_arrSpheres[i];
            const SCollisionSphere B = m_arrSpheres[j];
            CCollidable* a = A.m_pOwner;
            CCollidable* b = B.m_pOwner;
            if (!a) return false;
            if (!b || b == a) continue;
            // One stamped party does not end the test, since the other may still want the contact.
            if (a->m_nStamp == nFrame && b->m_nStamp == nFrame) continue;
            const uint32_t nHitA = a->m_nCollideMask & b->m_nTypeMask;
            const uint32_t nHitB = b->m_nCollideMask & a->m_nTypeMask;
            if (!nHitA && !nHitB) continue;
            const float d2 = (B.m_vCenter - A.m_vCenter).LengthSq();
            const float rsum = A.m_fRadius + B.m_fRadius;
            if (!(d2 < rsum * rsum)) continue;

            // With radii 2 and 3 and centres (0,0,0) and (4,0,0), 16 < 25 is a contact: point
            // (2,0,0), direction (2,0,0), which is not a unit vector, and depth 0.5.
            const CVector3 point = (A.m_vCenter + B.m_vCenter) / 2;
            const CVector3 direction = (B.m_vCenter - A.m_vCenter) / 2;
            const float depth = (rsum - std::sqrt(d2)) / 2;
            if (nHitA && a->m_nStamp != nFrame) {
                const bool bAccepted = a->OnCollision(point, direction, depth, b);
                // Ownership is checked before the stamp is written, because the handler may have
                // removed and deleted its own collidable.
                if (owner(i) != a) return false;
                if (bAccepted) a->m_nStamp = nFrame;
                if (owner(j) != b) continue;
            }
            const CVector3 towardsA = -direction;
            if (nHitB && b->m_nStamp != nFrame) {
                const bool bAccepted = b->OnCollision(point, towardsA, depth, a);
                if (owner(j) == b && bAccepted) b->m_nStamp = nFrame;
                if (owner(i) != a) return false;
            }
        }
        // The last sphere has no later partner, so its null owner is caught only here, before the
        // floor test dereferences it.
        return owner(i) != nullptr;
    };

    for (uint32_t i = 0; i < count(); ++i) {
        if (!row(i)) continue;
        // The floor test: no stamp is read or set, and the answer is ignored.
        const SCollisionSphere A = m_arrSpheres[i];
        CCollidable* a = A.m_pOwner;
        // The depth passed here is the centre's height above the floor: with floor 0, centre z 0.5
        // and radius 1, the test is 0 >= -0.5 and the depth 0.5. It turns negative once the centre
        // is below the floor.
        if ((a->m_nCollideMask & 1) && a->m_fFloorHeight >= A.m_vCenter.z - A.m_fRadius)
            a->OnCollision(A.m_vCenter, CVector3(0, 0, -1), A.m_vCenter.z - a->m_fFloorHeight, g_pcFloor);
    }
}
