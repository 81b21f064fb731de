#include "vorn/objectnode.h"

#include <cstdlib>

float SNodeTransform::s_fWeight = 1.0f;

void SNodeTransform::Reset() {
    m_fWeightSum = 0.0f;
    m_bAbsolute = 1;
    m_vPos = CVector3(0.0f, 0.0f, 0.0f);
    m_vScale = CVector3(1.0f, 1.0f, 1.0f);
    m_qRot = CQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

void SNodeTransform::Add(const CVector3* pos, const CVector3* scale, const CQuaternion* rot, uint8_t absolute) {
    const float w = s_fWeight;
    m_bAbsolute = (m_bAbsolute && absolute) ? 1 : 0;

    if (m_bAbsolute) {
        m_fWeightSum = m_fWeightSum + w;
        if (m_fWeightSum == w) {
            // The first sample with weight since the reset: taken as it is.
            if (pos) m_vPos = *pos;
            if (scale) m_vScale = *scale;
            if (rot) m_qRot = *rot;
            return;
        }
        // Weights that cancel out (a negative play weight) leave no mean to move
        // towards; dividing by the zero sum would spread NaN into the shared node.
        if (m_fWeightSum == 0.0f) return;
        const float f = w / m_fWeightSum;
        if (pos) m_vPos = m_vPos.Lerp(*pos, f);
        if (scale) m_vScale = m_vScale.Lerp(*scale, f);
        if (rot) m_qRot = m_qRot.Slerp(*rot, f);
        return;
    }

    if (pos) m_vPos += w * *pos;
    if (scale) {
        m_vScale.x = ((scale->x - 1.0f) * w + 1.0f) * m_vScale.x;
        m_vScale.y = ((scale->y - 1.0f) * w + 1.0f) * m_vScale.y;
        m_vScale.z = ((scale->z - 1.0f) * w + 1.0f) * m_vScale.z;
    }
    if (rot) {
        const CQuaternion q = m_qRot * *rot;
        m_qRot = m_qRot.Slerp(q, w);
    }
}

SObjectNode::SObjectNode()
    : m_strName(nullptr), m_pParent(nullptr), m_nRecords(0), m_pRecords(nullptr), m_vPivot(0.0f, 0.0f, 0.0f) {
    // Nothing reads the transform before a render object resets it, but a node that is
    // never animated then still gives a defined matrix.
    m_sTransform.Reset();
}

SObjectNode::~SObjectNode() {
    std::free(m_strName);
    m_strName = nullptr;
    delete[] m_pRecords;
    m_pRecords = nullptr;
}

CMatrix4* SObjectNode::GetMatrix(CMatrix4* out) const {
    CMatrix4 toPivot, rotation, toPos, turned;
    MatrixTranslation(toPivot, -m_vPivot);
    MatrixRotationQuaternion(rotation, m_sTransform.m_qRot);
    MatrixTranslation(toPos, m_sTransform.m_vPos);
    MatrixMultiply(turned, toPivot, rotation);
    MatrixMultiply(*out, turned, toPos);
    return out;
}
