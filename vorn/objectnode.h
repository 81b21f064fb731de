// Node records of a model's node tree and the per-node transform accumulator.
//
// Each node of a model carries one SNodeTransform. While a render object updates, the
// animators of its plays add weighted samples into the transforms of the model's nodes,
// and the render object then turns each transform into that node's matrix. The
// transforms therefore belong to the model and are shared by all of its render objects:
// each one resets, fills and reads them within its own update.
#pragma once

#include <cstdint>

#include "vorn/types3d/matrix4.h"
#include "vorn/types3d/quaternion.h"
#include "vorn/types3d/vector3.h"

// Accumulates position, scale and rotation samples. Absolute samples are averaged by
// their weights; additive samples are applied on top of what is there.
struct SNodeTransform {
    // Position (0, 0, 0), scale (1, 1, 1), identity rotation, no weight, absolute.
    void Reset();

    // Adds one sample with the weight s_fWeight. A null component leaves that part of
    // the transform unchanged. Once an additive sample has been added, every later
    // sample until the next reset is added as additive too, so callers add all their
    // absolute samples first.
    void Add(const CVector3* pos, const CVector3* scale, const CQuaternion* rot, uint8_t absolute);

    // The weight of the samples being added; the render object sets it to a play's
    // weight before that play's animator adds its samples.
    static float s_fWeight;

    float m_fWeightSum;   // sum of the weights of the absolute samples since the reset
    uint8_t m_bAbsolute;  // 1 while every sample since the reset was absolute
    CVector3 m_vPos;
    CVector3 m_vScale;    // accumulated, but no matrix takes it
    CQuaternion m_qRot;
};

// A record of the model file kept with its node; nothing in the engine interprets it.
struct SNodeRecord {
    SNodeRecord() {}  // both fields unset

    CVector3 m_vValue;
    float m_fValue;
};

struct SObjectNode {
    // No name, parent or records, pivot (0, 0, 0), the transform reset.
    SObjectNode();
    // Frees the name (C heap) and the record array (new[]).
    ~SObjectNode();
    SObjectNode(const SObjectNode&) = delete;
    SObjectNode& operator=(const SObjectNode&) = delete;

    // out = T(-pivot) x R(rotation) x T(position): a point of the node's mesh goes to
    // (point - pivot) rotated, plus the position. The scale and the parent's matrix take
    // no part, and the pivot is not added back after the rotation.
    CMatrix4* GetMatrix(CMatrix4* out) const;

    SNodeTransform m_sTransform;
    char* m_strName;          // owned, from StrDup
    SObjectNode* m_pParent;   // into the same node array; null for a root
    uint8_t m_nRecords;
    SNodeRecord* m_pRecords;  // owned, new[]; null without records
    CVector3 m_vPivot;
};
