// The skeleton animator: a BAN animation (keys relative to each track's default pose)
// that poses a model's node tree as a skeleton.
//
// For every play it builds a CSkeletonInfo with one bone per attached node, linked by
// the nodes' parents. Setting the time poses the bones depth first: a root takes its
// track's position and rotation, a child takes its track's rotation and sits at its
// fixed offset from its parent, turned by the parent's rotation. Animate copies a bone's
// pose into its node's transform as an absolute sample.
#pragma once

#include <cstdint>

#include "vorn/canimator_keyframed.h"
#include "vorn/extarray.h"

struct SSkeletonBone {
    SObjectNode* m_pNode;
    CKeyframedAnimation* m_pTrack;  // the node's track, or null
    CVector3 m_vOffset;             // a root's pivot; a child's pivot minus its parent's
    int32_t m_nPosKey;              // key caches of the position and rotation lists
    int32_t m_nRotKey;
    CVector3 m_vPos;                // the pose of the last SetTime
    CQuaternion m_qRot;
    int32_t m_nParent;              // bone indices, -1 for none
    int32_t m_nFirstChild;
    int32_t m_nNextSibling;
};

// A play's bones: its global attachment.
class CSkeletonInfo : public CAttachedInfo {
public:
    explicit CSkeletonInfo(uint32_t count);
    // Also forgets the skeleton as the last one posed, if it is.
    ~CSkeletonInfo() override;

    SSkeletonBone* m_pBones;  // new[]
    uint32_t m_nBones;
    int32_t m_nFirstRoot;     // -1 when there is none
};

// A node's attachment: the index of its bone.
class CSkeletonBoneNumber : public CAttachedInfo {
public:
    explicit CSkeletonBoneNumber(uint32_t bone) : m_nBone(bone) {}
    uint32_t GetIndex() const { return m_nBone; }

    uint32_t m_nBone;
};

class CAnimator_KeyframedSkeleton : public CAnimator_KeyframedOffset {
public:
    explicit CAnimator_KeyframedSkeleton(const char* file);
    ~CAnimator_KeyframedSkeleton() override;

    // A node gets a bone number, whether or not a track matches it; the null node ends
    // the sequence and gets the skeleton of the nodes attached since the previous null
    // attach (null when there were none, or another animator's sequence came between).
    // Deeper skeletons than the pose walk's 256 levels below the roots are refused.
    CAttachedInfo* Attach(SObjectNode* node) override;
    // Adds the pose of the info's bone in the skeleton that was posed last.
    void Animate(SNodeTransform* out, CAttachedInfo* info) override;
    // The keyframed time step (frame, events), then the play's skeleton is posed and
    // becomes the one that Animate reads.
    void SetTime(CAttachedInfo* global, float seconds, float delta, uint8_t loop, uint8_t backward = 0,
                 const float* previous = nullptr) override;

    // Deletes the node list shared by the skeleton animators.
    static void FreeNodeList();

    // The nodes of the attach sequence in progress, shared by all skeleton animators;
    // created on first use.
    static CExtArray<SObjectNode*>* s_pNodeList;
    // The skeleton of the play whose time was set last.
    static CSkeletonInfo* s_pSkeleton;

    uint8_t m_bRebuild;  // 1 when the next node attach starts a new sequence

private:
    CSkeletonInfo* BuildSkeleton() const;
    void Pose(CSkeletonInfo* skeleton) const;

    // The animator whose sequence the node list holds.
    static const CAnimator_KeyframedSkeleton* s_pNodeListOwner;
};
