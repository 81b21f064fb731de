/*
 * Checks how a node's transform builds up from weighted animation samples and how the node turns
 * it into a matrix. Reset gives the rest pose, each AddSample call then blends in the channels a
 * sample has, and GetMatrix combines the accumulated rotation and position with the pivot. The
 * sample weight travels through a static member instead of a parameter, so it must be set before
 * each Add and restored after each test. Most results are compared bit for bit, which makes the
 * order of the arithmetic part of what is checked.
 */
#include "vorn/objectnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/mathbits.h"
#include "vorn/utils.h"

namespace {

// A quaternion holds half the turn, so a 90 degree rotation about z uses the sine and cosine of 45
// degrees for z and w.
const float kHalfRoot2 = 0.70710677f;  // sin and cos of 45 degrees
const CQuaternion kTurnZ90(0.0f, 0.0f, kHalfRoot2, kHalfRoot2);

// One call to Add. An empty optional is passed as a null pointer, meaning that the sample does not
// touch that channel.
struct SSample {
    float fWeight;
    std::optional<CVector3> vPos;
    std::optional<CVector3> vScale;
    std::optional<CQuaternion> qRot;
    uint8_t bAbsolute;
};

void AddSample(SNodeTransform& t, const SSample& s) {
    SNodeTransform::s_fWeight = s.fWeight;
    t.Add(s.vPos ? &*s.vPos : nullptr, s.vScale ? &*s.vScale : nullptr, s.qRot ? &*s.qRot : nullptr, s.bAbsolute);
}

// Each case puts s_fWeight back, since the weight is process-wide.
class NodeTransformTest : public testing::Test {
protected:
    // TearDown runs even after a failed fatal check, so a leftover weight cannot leak into the
    // next test.
    void TearDown() override { SNodeTransform::s_fWeight = 1.0f; }
};

TEST_F(NodeTransformTest, ResetGivesTheRestPose) {
    SNodeTransform t;
    // Every field is moved away from its rest value first, so a field that Reset skipped would be
    // noticed.
    t.m_fWeightSum = 7.0f;
    t.m_bAbsolute = 0;
    t.m_vPos = CVector3(1, 2, 3);
    t.m_vScale = CVector3(4, 5, 6);
    t.m_qRot = CQuaternion(1, 2, 3, 4);
    t.Reset();
    EXPECT_EQ(t.m_fWeightSum, 0.0f);
    EXPECT_EQ(t.m_bAbsolute, 1);
    ExpectBits(t.m_vPos, CVector3(0, 0, 0), "pos");
    ExpectBits(t.m_vScale, CVector3(1, 1, 1), "scale");
    ExpectBits(t.m_qRot, CQuaternion(0, 0, 0, 1), "rot");
    EXPECT_EQ(SNodeTransform::s_fWeight, 1.0f);
}

// Sequences of samples after a reset and the transform they leave, bit for bit.
TEST_F(NodeTransformTest, SamplesBlendByWeight) {
    const CVector3 a(2, 4, 6), b(4, 8, 10), c(9, 12, 30);
    const float third = 1.0f / 3.0f;
    // The means are written as steps from the current value, (new - old) * fraction + old, because
    // a sum divided by a count could differ in the last bit. For x, 2 and 4 give 3, then 9 moves
    // it a third of the way to 5.
    const CVector3 mean2((b.x - a.x) * 0.5f + a.x, (b.y - a.y) * 0.5f + a.y, (b.z - a.z) * 0.5f + a.z);
    const CVector3 mean3((c.x - mean2.x) * third + mean2.x, (c.y - mean2.y) * third + mean2.y,
                         (c.z - mean2.z) * third + mean2.z);
    const CQuaternion id(0, 0, 0, 1);
    const CVector3 zero(0, 0, 0), one(1, 1, 1);
    const struct {
        const char* name;
        std::vector<SSample> samples;
        CVector3 pos, scale;
        CQuaternion rot;
        float weightSum;
        uint8_t absolute;
    } cases[] = {
        {"one absolute sample is copied", {{0.3f, a, b, kTurnZ90, 1}}, a, b, kTurnZ90, 0.3f, 1},
        {"one absolute sample of weight 0 is copied", {{0.0f, a, b, kTurnZ90, 1}}, a, b, kTurnZ90, 0.0f, 1},
        {"two of weight 1: the mean", {{1, a, a, {}, 1}, {1, b, b, {}, 1}}, mean2, mean2, id, 2.0f, 1},
        {"three of weight 1: the third moves a third",
         {{1, a, {}, {}, 1}, {1, b, {}, {}, 1}, {1, c, {}, {}, 1}}, mean3, one, id, 3.0f, 1},
        {"weight 0 then 0.5: the second is copied too", {{0, a, {}, {}, 1}, {0.5f, b, {}, {}, 1}}, b, one, id, 0.5f, 1},
        {"rotation only keeps the rest position and scale", {{0.7f, {}, {}, kTurnZ90, 1}}, zero, one, kTurnZ90, 0.7f, 1},
        {"additive scale 2 at weight 0.5", {{0.5f, {}, CVector3(2, 2, 2), {}, 0}}, zero, CVector3(1.5f, 1.5f, 1.5f), id,
         0.0f, 0},
        {"additive position is weighted and summed", {{1, a, {}, {}, 1}, {0.5f, b, {}, {}, 0}},
         CVector3(a.x + 0.5f * b.x, a.y + 0.5f * b.y, a.z + 0.5f * b.z), one, id, 1.0f, 0},
        {"absolute after additive is added as additive", {{0.5f, a, {}, {}, 0}, {1, b, {}, {}, 1}},
         CVector3(a.x * 0.5f + b.x, a.y * 0.5f + b.y, a.z * 0.5f + b.z), one, id, 0.0f, 0},
        {"additive rotation of weight 1 turns by the sample", {{1, {}, {}, kTurnZ90, 0}}, zero, one, kTurnZ90, 0.0f, 0},
        // Weights that cancel leave the first sample rather than divide by their zero sum.
        {"weights summing to 0 keep the values", {{0.5f, a, b, kTurnZ90, 1}, {-0.5f, c, c, id, 1}}, a, b, kTurnZ90, 0.0f,
         1},
    };
    // In these cases only absolute samples add to the weight sum. The first additive sample clears
    // m_bAbsolute, and from then on even a sample marked absolute is added and leaves the sum
    // alone.
    for (const auto& tc : cases) {
        SNodeTransform t;
        t.Reset();
        for (const SSample& s : tc.samples) AddSample(t, s);
        ExpectBits(t.m_vPos, tc.pos, std::string(tc.name) + ": pos");
        ExpectBits(t.m_vScale, tc.scale, std::string(tc.name) + ": scale");
        ExpectBits(t.m_qRot, tc.rot, std::string(tc.name) + ": rot");
        EXPECT_EQ(t.m_fWeightSum, tc.weightSum) << tc.name;
        EXPECT_EQ(t.m_bAbsolute, tc.absolute) << tc.name;
    }
}

TEST_F(NodeTransformTest, RotationsBlendBySlerpWithTheRunningFactor) {
    // Absolute: the second sample of weight 1 moves the rotation halfway.
    SNodeTransform t;
    t.Reset();
    const CQuaternion id(0, 0, 0, 1);
    AddSample(t, {1, {}, {}, id, 1});
    AddSample(t, {1, {}, {}, kTurnZ90, 1});
    // The fraction is the sample's weight over the running sum, 1 / 2. Halfway from 0 to 90
    // degrees is 45, so z is the sine of 22.5 degrees, or PI / 8.
    ExpectBits(t.m_qRot, id.Slerp(kTurnZ90, 0.5f), "absolute");
    EXPECT_NEAR(t.m_qRot.z, std::sin(PI / 8), 1e-6f);

    // Additive: the current rotation times the sample, reached by the weight.
    SNodeTransform u;
    u.Reset();
    AddSample(u, {1, {}, {}, kTurnZ90, 1});
    AddSample(u, {0.5f, {}, {}, kTurnZ90, 0});
    // The target is the current turn followed by the sample, 180 degrees. Half the way there from
    // 90 is 135, so z is the sine of 67.5 degrees, or 3 * PI / 8.
    ExpectBits(u.m_qRot, kTurnZ90.Slerp(kTurnZ90 * kTurnZ90, 0.5f), "additive");
    EXPECT_NEAR(u.m_qRot.z, std::sin(3 * PI / 8), 1e-6f);
}

TEST_F(NodeTransformTest, AdditiveScaleMultipliesPerAxis) {
    SNodeTransform t;
    t.Reset();
    AddSample(t, {1, {}, CVector3(2, 3, 4), {}, 1});
    // An additive scale of 1 is neutral, so y stays at 3. Even a scale of 0 only shrinks z by the
    // weight, to 0.75 of its value.
    AddSample(t, {0.25f, {}, CVector3(3, 1, 0), {}, 0});
    // ((s - 1) * w + 1) * current: 1.5 * 2, 1 * 3, 0.75 * 4.
    ExpectBits(t.m_vScale, CVector3(3, 3, 3), "scale");
}

TEST(ObjectNode, ConstructionAndDestruction) {
    SObjectNode parent;
    {
        SObjectNode node;
        EXPECT_EQ(node.m_strName, nullptr);
        EXPECT_EQ(node.m_pParent, nullptr);
        EXPECT_EQ(node.m_nRecords, 0);
        EXPECT_EQ(node.m_pRecords, nullptr);
        ExpectBits(node.m_vPivot, CVector3(0, 0, 0), "pivot");
        // An untouched node gives the rest pose's matrix.
        EXPECT_EQ(node.m_sTransform.m_bAbsolute, 1);
        EXPECT_EQ(node.m_sTransform.m_fWeightSum, 0.0f);
        // The node takes ownership of the name and of the record array below, and its destructor
        // releases both.
        node.m_strName = StrDup("Bone");
        node.m_nRecords = 2;
        node.m_pRecords = new SNodeRecord[2];
        // The parent is a stack object that outlives the node, so destroying the node must not
        // delete it.
        node.m_pParent = &parent;
    }  // the sanitizers see the name and the records freed with the right functions
}

void ExpectMatrixBits(const CMatrix4& m, const CMatrix4& e) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], e.m[i]) << "element " << i;
}

TEST(ObjectNode, MatrixOfTheResetTransformMovesByMinusThePivot) {
    SObjectNode node;
    node.m_vPivot = CVector3(1.5f, -2, 4);
    node.m_sTransform.Reset();
    CMatrix4 m, e;
    EXPECT_EQ(node.GetMatrix(&m), &m);
    // With no rotation and a zero position, all that remains is the shift that brings the pivot to
    // the origin.
    MatrixTranslation(e, -1.5f, 2, -4);
    ExpectMatrixBits(m, e);
}

TEST(ObjectNode, MatrixTurnsAboutThePivotAndTakesNoScale) {
    // Both passes expect the same numbers, which shows that m_vScale has no effect on the matrix.
    for (const bool scaled : {false, true}) {
        SObjectNode node;
        node.m_vPivot = CVector3(1, 0, 0);
        node.m_sTransform.Reset();
        node.m_sTransform.m_qRot = kTurnZ90;
        node.m_sTransform.m_vPos = CVector3(0, 0, 5);
        if (scaled) node.m_sTransform.m_vScale = CVector3(2, 2, 2);
        CMatrix4 m;
        node.GetMatrix(&m);
        // A point is moved by minus the pivot, rotated, then moved by the position. The pivot
        // becomes (0, 0, 0), which no rotation changes, and ends at (0, 0, 5).
        CVector3 p(1, 0, 0);  // the pivot itself goes to the position
        p *= m;
        ExpectBits(p, CVector3(0, 0, 5), scaled ? "pivot, scaled" : "pivot");
        CVector3 q(2, 0, 0);  // one unit along x from the pivot turns to y, and is not added back
        q *= m;
        // (2, 0, 0) less the pivot is (1, 0, 0), which turns to (0, 1, 0) and then gains 5 in z.
        // Adding the pivot back would have made x equal to 1.
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
        EXPECT_NEAR(q.y, 1.0f, 1e-6f);
        EXPECT_EQ(q.z, 5.0f);
    }
}

}  // namespace
