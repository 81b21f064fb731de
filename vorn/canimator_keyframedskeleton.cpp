/*
 * Poses a whole skeleton at once rather than node by node. Attach gathers the nodes of a play in a
 * static list and hands out their indices; the closing null Attach links them into a bone tree,
 * the play's global attachment. SetTime poses the bones reachable from the roots, and Animate then
 * just passes one posed bone on. The list and the current skeleton are shared by all animators of
 * this class, so a play's Animate calls must come after its own SetTime and before another play's.
 */
#include "vorn/canimator_keyframedskeleton.h"

#include "vorn/failreport.h"

CExtArray<SObjectNode*>* CAnimator_KeyframedSkeleton::s_pNodeList = nullptr;
CSkeletonInfo* CAnimator_KeyframedSkeleton::s_pSkeleton = nullptr;
const CAnimator_KeyframedSkeleton* CAnimator_KeyframedSkeleton::s_pNodeListOwner = nullptr;

namespace {

// Entries of the walk's stack: the levels below the roots that a skeleton may have.
const uint32_t l_nWalkDepth = 256;

// Visits the bones reachable from the roots depth first, each with its depth: the roots
// in their list order, each followed by its subtree. False, after visiting part of the
// tree, when the tree is deeper than the walk's stack.
template <class F>
bool WalkBones(const CSkeletonInfo* skeleton, F visit) {
    int32_t stack[l_nWalkDepth];
    uint32_t depth = 0;
    int32_t i = skeleton->m_nFirstRoot;
    while (i >= 0) {
        const SSkeletonBone& bone = skeleton->m_pBones[i];
        visit(i, depth);
        if (bone.m_nFirstChild >= 0) {
            // Bones at depth 256 are still visited; only a child below them fails the walk.
            if (depth == l_nWalkDepth) return false;
            // Where to resume once the subtree is done. It may be -1, which the popping loop below
            // skips.
            stack[depth++] = bone.m_nNextSibling;
            i = bone.m_nFirstChild;
        } else {
            i = bone.m_nNextSibling;
            while (i < 0 && depth > 0) i = stack[--depth];
        }
    }
    return true;
}

}  // namespace

CSkeletonInfo::CSkeletonInfo(uint32_t count) : m_pBones(new SSkeletonBone[count]), m_nBones(count), m_nFirstRoot(-1) {}

CSkeletonInfo::~CSkeletonInfo() {
    // Clears the shared pointer so that a later Animate reports instead of reading deleted bones.
    if (CAnimator_KeyframedSkeleton::s_pSkeleton == this) CAnimator_KeyframedSkeleton::s_pSkeleton = nullptr;
    delete[] m_pBones;
    m_pBones = nullptr;
}

CAnimator_KeyframedSkeleton::CAnimator_KeyframedSkeleton(const char* file)
    : CAnimator_KeyframedOffset(file, 0), m_bRebuild(1) {
    // Mode 0 turned the keys into differences from the default pose and made the samples additive;
    // Pose builds complete positions from the pivots, so they are absolute again.
    m_bAbsolute = 1;
}

CAnimator_KeyframedSkeleton::~CAnimator_KeyframedSkeleton() {
    // The shared list stays until FreeNodeList; only the claim to it is dropped.
    if (s_pNodeListOwner == this) s_pNodeListOwner = nullptr;
}

void CAnimator_KeyframedSkeleton::FreeNodeList() {
    delete s_pNodeList;
    s_pNodeList = nullptr;
    s_pNodeListOwner = nullptr;
}

CAttachedInfo* CAnimator_KeyframedSkeleton::Attach(SObjectNode* node) {
    if (!node) {
        // Only this animator's own sequence since its last null attach becomes a skeleton.
        const bool sequence = !m_bRebuild && s_pNodeListOwner == this && s_pNodeList && s_pNodeList->Count() > 0;
        m_bRebuild = 1;
        if (!sequence) return nullptr;
        CSkeletonInfo* skeleton = BuildSkeleton();
        s_pNodeList->Clear();
        s_pNodeListOwner = nullptr;
        return skeleton;
    }
    // The first node after a null attach starts a new sequence and takes the list over from
    // whichever animator was filling it.
    if (m_bRebuild) {
        m_bRebuild = 0;
        if (!s_pNodeList) s_pNodeList = new CExtArray<SObjectNode*>;
        s_pNodeList->Clear();
        s_pNodeListOwner = this;
    } else if (s_pNodeListOwner != this) {
        // Another animator's sequence came between: this one will get no skeleton.
        return nullptr;
    }
    s_pNodeList->Add(node);
    // BuildSkeleton keeps the list's order, so this is also the bone's index: the third node
    // attached gets 2.
    return new CSkeletonBoneNumber(s_pNodeList->Count() - 1);
}

CSkeletonInfo* CAnimator_KeyframedSkeleton::BuildSkeleton() const {
    const CExtArray<SObjectNode*>& nodes = *s_pNodeList;
    const uint32_t n = nodes.Count();
    CSkeletonInfo* skeleton = new CSkeletonInfo(n);
    SSkeletonBone* bones = skeleton->m_pBones;
    for (uint32_t i = 0; i < n; ++i) {
        SSkeletonBone& bone = bones[i];
        bone.m_pNode = nodes[i];
        bone.m_pTrack = FindTrack(bone.m_pNode);
        bone.m_nPosKey = 0;
        bone.m_nRotKey = 0;
        bone.m_nParent = -1;
        bone.m_nFirstChild = -1;
        bone.m_nNextSibling = -1;
    }
    // Linking needs its own pass: a child may be listed before its parent, whose links the first
    // pass would then reset.
    for (uint32_t i = 0; i < n; ++i) {
        SSkeletonBone& bone = bones[i];
        const SObjectNode* node = bone.m_pNode;
        if (node->m_pParent) {
            uint32_t j = 0;
            while (j < n && bones[j].m_pNode != node->m_pParent) ++j;
            if (j == n) FailReportHere("%s", "No parent bone found!");
            bone.m_nParent = static_cast<int32_t>(j);
            // Adding at the front reverses the order: children attached as 4, then 7 are walked as
            // 7, then 4.
            bone.m_nNextSibling = bones[j].m_nFirstChild;
            bones[j].m_nFirstChild = static_cast<int32_t>(i);
            bone.m_vOffset = node->m_vPivot - node->m_pParent->m_vPivot;
        } else {
            bone.m_nNextSibling = skeleton->m_nFirstRoot;
            skeleton->m_nFirstRoot = static_cast<int32_t>(i);
            bone.m_vOffset = node->m_vPivot;
        }
        // Bones that no walk from the roots reaches (nodes whose parents form a loop)
        // keep this pose.
        bone.m_vPos = bone.m_vOffset;
        bone.m_qRot = CQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // The empty visit just tests the depth, which lets Pose ignore the walk's result.
    if (!WalkBones(skeleton, [](int32_t, uint32_t) {})) FailReportHere("%s", "Skeleton deeper than 256 levels");
    return skeleton;
}

void CAnimator_KeyframedSkeleton::Pose(CSkeletonInfo* skeleton) const {
    SSkeletonBone* bones = skeleton->m_pBones;
    const float frame = m_fFrame;
    const uint8_t loop = m_bLoop;
    // The walk reaches a parent before its children, so the parent's pose read below is already
    // this frame's.
    WalkBones(skeleton, [bones, frame, loop](int32_t i, uint32_t depth) {
        SSkeletonBone& bone = bones[i];
        const CKeyframedAnimation* track = bone.m_pTrack;
        CQuaternion rot;
        const bool turned = track && track->m_pRot->Sample(&rot, &bone.m_nRotKey, frame, loop);
        if (depth == 0) {
            // A list without keys reads as no rotation and no move from the pivot.
            CVector3 pos(0.0f, 0.0f, 0.0f);
            if (track) track->m_pPos->Sample(&pos, &bone.m_nPosKey, frame, loop);
            bone.m_qRot = turned ? rot : CQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
            bone.m_vPos = bone.m_vOffset + pos;
        } else {
            const SSkeletonBone& parent = bones[bone.m_nParent];
            // A sampled rotation replaces the parent's rather than combining with it; without keys
            // the bone turns with its parent. Position keys count for roots only.
            bone.m_qRot = turned ? rot : parent.m_qRot;
            bone.m_vPos = parent.m_vPos + bone.m_vOffset.Rotate(parent.m_qRot);
        }
    });
}

void CAnimator_KeyframedSkeleton::Animate(SNodeTransform* out, CAttachedInfo* info) {
    if (!s_pSkeleton) FailReportHere("%s", "Not SetTime was called before Animate");
    if (!info) return;
    const uint32_t b = static_cast<CSkeletonBoneNumber*>(info)->GetIndex();
    FailCheckIndex(b < s_pSkeleton->m_nBones);
    const SSkeletonBone& bone = s_pSkeleton->m_pBones[b];
    const CVector3 scale(1.0f, 1.0f, 1.0f);
    out->Add(&bone.m_vPos, &scale, &bone.m_qRot, 1);
}

void CAnimator_KeyframedSkeleton::SetTime(CAttachedInfo* global, float seconds, float delta, uint8_t loop,
                                          uint8_t backward, const float* previous) {
    // Must run first: it sets the frame and loop flag that Pose reads.
    CAnimator_Keyframed::SetTime(global, seconds, delta, loop, backward, previous);
    s_pSkeleton = static_cast<CSkeletonInfo*>(global);
    if (s_pSkeleton) Pose(s_pSkeleton);
}
