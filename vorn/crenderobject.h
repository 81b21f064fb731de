// Render objects: one instance of a model in a game. The object holds a position, scale
// and rotation for the whole object, one matrix per model node and a list of animation
// plays. Each update resets the model's node transforms, advances the plays' times and
// weights, lets every play's animator add its weighted samples into the nodes, hands the
// animation events the plays raised to the object's listener and turns every node
// transform into the object's matrix of that node. The object draws nothing: the game
// draws the model's meshes with the object's matrices.
//
// The node transforms belong to the model, so render objects of one model update one
// after another; an update of such an object from inside another's listener is reported.
#pragma once

#include <cstdint>
#include <vector>

#include "vorn/canimplay.h"
#include "vorn/linkedlistptr.h"
#include "vorn/objectnode.h"
#include "vorn/types3d/matrix4.h"
#include "vorn/types3d/vector3.h"

class CAnimator;
class CModel;

// The game's receiver of the animation events of a render object's plays.
class CRenderObjectListener {
public:
    virtual ~CRenderObjectListener();
    // One event value, with the play whose animator raised it.
    virtual void OnEvent(CAnimPlay* play, uint32_t value) = 0;
};

// A node of a render object's model with the object's matrix of that node.
struct SRenderBone {
    SRenderBone() : m_pNode(nullptr), m_pMatrix(nullptr) {}

    bool operator==(const SRenderBone& other) const { return m_pNode == other.m_pNode; }
    CMatrix4* GetMatrix() const { return m_pMatrix; }
    CVector3* GetPivot() const { return &m_pNode->m_vPivot; }

    SObjectNode* m_pNode;
    CMatrix4* m_pMatrix;
};

class CRenderObject {
public:
    // An object of a model that the caller keeps.
    CRenderObject(CModel* model, uint8_t withOffset);
    // An object of the model that g_pcModelMan gives for the name; the object releases it.
    CRenderObject(const char* name, uint8_t withOffset);
    ~CRenderObject();
    CRenderObject(const CRenderObject&) = delete;
    CRenderObject& operator=(const CRenderObject&) = delete;

    // withOffset adds a node "$OFFSET$" after the model's nodes, which an animator's
    // track of that name moves to move the whole object.
    void Init(uint8_t withOffset);

    // Starts the animator. A weight below 1 fades every other play out at the fade rate;
    // a weight of 1 or more removes them (pauses them while finished plays are kept) and
    // starts the new play at full weight. With restartOnly the first play of the animator
    // starts again from now instead, and no play is added. The result is the new play,
    // or null.
    CAnimPlay* Play(CAnimator* animator, float fade, float weight, uint8_t loop, uint32_t direction,
                    uint8_t restartOnly);
    // A new play of the animator on every node it attaches to, beside the other plays:
    // absolute animators' plays go first, so that their samples are added first.
    CAnimPlay* AddPlay(CAnimator* animator, float fade, float weight, uint8_t loop, uint32_t direction);
    // Removes the first play of the animator.
    void Stop(CAnimator* animator);
    // The first play of the animator gets the fade rate, and the weight unless it is
    // negative.
    void SetFade(CAnimator* animator, float fade, float weight);
    // The first play of the animator, or null.
    CAnimPlay* FindPlay(CAnimator* animator) const;

    // Animates the model by the plays and gives every node its matrix (not combined with
    // the parents' matrices).
    void Update();

    // m_mWorld = scale x rotation x translation, which becomes the graphics layer's world
    // matrix.
    void ApplyWorldMatrix();
    // The offset node's origin through the current world matrix (made from the object
    // first when applyWorld is set).
    CVector3* GetPosition(CVector3* out, uint8_t applyWorld);
    // The rotation of the world matrix and the offset node together, without translation.
    CMatrix4* GetOffsetRotation(CMatrix4* out) const;
    // The node of that name (case-sensitive) with its matrix; a missing name is reported.
    SRenderBone* GetBone(SRenderBone* out, const char* name);

    void SetKeepFinished(uint32_t keep) { m_nKeepFinished = keep; }
    uint32_t GetKeepFinished() const { return m_nKeepFinished; }

    // The first play of the animator's settings. Without a play a setter does nothing and
    // a getter gives the value noted.
    void SetPaused(CAnimator* animator, uint8_t paused);
    uint8_t IsPaused(CAnimator* animator) const;  // 1
    float GetDuration(CAnimator* animator) const;  // -1
    void SetDuration(CAnimator* animator, float duration);
    void SetDirection(CAnimator* animator, uint32_t direction);
    uint32_t GetDirection(CAnimator* animator) const;  // 2
    void SetSpeed(CAnimator* animator, float speed);
    float GetSpeed(CAnimator* animator) const;  // -1
    void SetPhase(CAnimator* animator, float phase);
    float GetPhase(CAnimator* animator) const;  // -1
    void SetElapsed(CAnimator* animator, float elapsed);
    float GetElapsed(CAnimator* animator) const;  // -1
    void SetRemaining(CAnimator* animator, float remaining);
    float GetRemaining(CAnimator* animator) const;  // -1
    void SetLoop(CAnimator* animator, uint8_t loop);
    uint8_t IsLoop(CAnimator* animator) const;  // 0

    CModel* m_pModel;
    uint8_t m_bOwnsModel;            // 1 when the model came from the model manager
    SObjectNode* m_pOffsetNode;      // "$OFFSET$", owned; or null
    CMatrix4* m_pMatrices;           // one per model node, then the offset node's
    CRenderObjectListener* m_pListener;  // the game's; null drops the events
    uint32_t m_nKeepFinished;        // non-zero: finished plays are paused, not removed
    CVector3 m_vPos;
    CVector3 m_vScale;
    CMatrix4 m_mRotation;
    CMatrix4 m_mWorld;
    CSimpleList<CAnimPlay*>* m_pPlays;  // absolute animators' plays first; owned

private:
    typedef CSimpleList<CAnimPlay*>::SNode SPlayNode;

    // Takes the play after prev (the head when prev is null) out of the list and deletes
    // it, or, inside an update, keeps it until the update ends.
    void RemovePlayAfter(SPlayNode* prev);
    // Hands the events that the play's step raised to the listener; the ring is empty
    // before the first is told, so a handler may use the ring and the object freely.
    void TellEvents(CAnimPlay* play);
    bool IsInList(CAnimPlay* play) const;

    // Objects in their Update, innermost first, through m_pNextUpdating.
    static CRenderObject* s_pUpdating;
    CRenderObject* m_pNextUpdating;
    uint8_t m_bUpdating;
    std::vector<CAnimPlay*> m_aWalk;     // the plays that an update applies
    std::vector<CAnimPlay*> m_aRemoved;  // taken out during the update, deleted after it
};
