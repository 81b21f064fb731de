// The collision manager: contacts between the game's moving objects, each approximated by
// spheres, and between those spheres and a floor height that each object keeps.
//
// A game derives its objects from CCollidable, adds them to the manager and drives it
// each frame; the order of BeginFrame, Resolve and UpdateCollidables within the frame,
// and where each collidable sets its floor height, are the game's choice. BeginFrame
// empties the sphere list and asks every collidable for its spheres; Resolve tests every
// pair once and each sphere against its owner's floor; UpdateCollidables gives every
// collidable its update. Handlers may add spheres (they take part in the next Resolve)
// and may remove collidables, themselves included, at any time.
#pragma once

#include <cstdint>

#include "vorn/extarray.h"
#include "vorn/linkedlistptr.h"
#include "vorn/types3d/vector3.h"

class CCollidable {
public:
    CCollidable(uint32_t nTypeMask, uint32_t nCollideMask);

    // Adds the collidable's spheres with CCollisionManager::AddSphere.
    virtual void RegisterBounds() = 0;
    // A contact with other: the point, a direction from this towards the other and a
    // depth. True accepts it: the collidable gets no further sphere contacts this frame.
    virtual bool OnCollision(const CVector3& point, const CVector3& direction, float fDepth, CCollidable* pOther) = 0;
    virtual void Update() = 0;
    // Games delete their collidables through this base.
    virtual ~CCollidable();

    // The collision frame in which the collidable last accepted a contact.
    uint32_t m_nStamp;
    // What the collidable is, and the types it wants to be told about; bit 0 of the
    // collide mask also asks for the floor test.
    uint32_t m_nTypeMask;
    uint32_t m_nCollideMask;
    // World height of the floor under the collidable; -1e10 is no floor.
    float m_fFloorHeight;
};

// The other party of every floor contact: type 1, wants nothing, accepts every contact.
class CFloor : public CCollidable {
public:
    CFloor();
    void RegisterBounds() override;
    bool OnCollision(const CVector3& point, const CVector3& direction, float fDepth, CCollidable* pOther) override;
    void Update() override;
};

struct SCollisionSphere {
    CVector3 m_vCenter;
    float m_fRadius;
    // Null once the owner is removed from the manager.
    CCollidable* m_pOwner;
};

// An oriented box: the centre, a unit axis and a half length per edge. Boxes are kept for
// the frame and take no part in the resolution.
struct SCollisionBox {
    CVector3 m_vCenter;
    CVector3 m_avAxes[3];
    CVector3 m_vHalfLengths;
    CCollidable* m_pOwner;
};

// The floor object while any manager exists.
extern CFloor* g_pcFloor;
// The collision frame counter, advanced by every BeginFrame and never reset.
extern uint32_t g_nCollisionFrame;

class CCollisionManager {
public:
    CCollisionManager();
    ~CCollisionManager();
    CCollisionManager(const CCollisionManager&) = delete;
    CCollisionManager& operator=(const CCollisionManager&) = delete;

    // Newest first; a collidable added twice is listed twice.
    void AddCollidable(CCollidable* pCollidable);
    // Removes the first entry that holds the collidable (the manager never deletes it).
    // Once no entry holds it, its registered spheres lose their owner and are skipped.
    void RemoveCollidable(CCollidable* pCollidable);
    void AddSphere(const CVector3& center, float fRadius, CCollidable* pOwner);
    // The box with the corner and the three edges from it. An edge of length 0 is
    // reported.
    void AddBox(const CVector3& corner, const CVector3& edge1, const CVector3& edge2, const CVector3& edge3,
                CCollidable* pOwner);

    void BeginFrame();
    void Resolve();
    void UpdateCollidables();

    CExtArray<SCollisionSphere> m_arrSpheres;
    CExtArray<SCollisionBox> m_arrBoxes;
    CSimpleList<CCollidable*> m_lstCollidables;

private:
    // A walk of the collidable list calls each live entry in order. Entries removed
    // during a walk are cleared rather than unlinked, so the walk never reads a freed
    // node; the outermost walk unlinks them when it ends.
    template <class F>
    void WalkCollidables(F call);

    uint32_t m_nWalks;
    bool m_bCleared;
};
