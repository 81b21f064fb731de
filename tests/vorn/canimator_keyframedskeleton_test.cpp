/*
 * Checks how a keyframed skeleton animator turns a model's nodes into posed bones, using a small
 * animation written before each test. The animator takes one Attach call per node, and a null
 * Attach then links those nodes into a skeleton. SetTime poses it and publishes it in s_pSkeleton,
 * from which Animate copies one bone into a node transform. The node list and s_pSkeleton are
 * static, so animators share them and the order of these calls matters.
 */
#include "vorn/canimator_keyframedskeleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/animationfixtures.h"
#include "tests/support/mathbits.h"

namespace {

const float kHalfRoot2 = 0.70710677f;
const CQuaternion kIdentity(0, 0, 0, 1);
const CQuaternion kTurnZ90(0, 0, kHalfRoot2, kHalfRoot2);
const CQuaternion kTurnX90(kHalfRoot2, 0, 0, kHalfRoot2);

// A node array as a model holds it: names, pivots and parents by index (-1 for a root).
struct SNodeSpec {
    const char* name;
    CVector3 pivot;
    int parent;
};

// The whole array exists before the loop, so a spec may name a parent that comes later, and since
// the array is not resized or copied the parent pointers stay good after the return.
std::unique_ptr<SObjectNode[]> MakeNodes(const std::vector<SNodeSpec>& specs) {
    std::unique_ptr<SObjectNode[]> nodes(new SObjectNode[specs.size()]);
    for (size_t i = 0; i < specs.size(); ++i) {
        nodes[i].m_strName = StrDup(specs[i].name);
        nodes[i].m_vPivot = specs[i].pivot;
        nodes[i].m_pParent = specs[i].parent < 0 ? nullptr : &nodes[specs[i].parent];
    }
    return nodes;
}

SBanTrack Track(const std::string& name, std::vector<SBanKey3> pos, std::vector<SBanKey4> rot) {
    SBanTrack t;
    t.strName = name;
    t.aPosKeys = std::move(pos);
    t.aRotKeys = std::move(rot);
    return t;
}

SBanKey4 RotKey(uint16_t frame, const CQuaternion& q) { return {frame, {q.x, q.y, q.z, q.w}}; }

// The play of a render object: every node attached in order, then null; the node
// attachments by node, the skeleton as the global one.
struct SPlay {
    std::vector<CAttachedInfo*> aInfos;
    CAttachedInfo* pGlobal = nullptr;
    // Owns the attachments, and deleting a null one does nothing. Hand a play around by pointer,
    // since a copy would delete the same attachments again.
    ~SPlay() {
        for (CAttachedInfo* i : aInfos) delete i;
        delete pGlobal;
    }
    CSkeletonInfo* Skeleton() const { return static_cast<CSkeletonInfo*>(pGlobal); }
};

// Attaches in array order, so a node's bone number equals its array index; the null attach comes
// last because it closes the sequence.
void AttachAll(CAnimator& anim, SObjectNode* nodes, size_t count, SPlay* play) {
    for (size_t i = 0; i < count; ++i) play->aInfos.push_back(anim.Attach(&nodes[i]));
    play->pGlobal = anim.Attach(nullptr);
}

// Tracks in the skeleton's default pose (no move, no turn, scale 1), so the keys keep
// their values as offsets.
class SkeletonTest : public CAnimationTest {
protected:
    void SetUp() override {
        CAnimationTest::SetUp();
        SBanAnimation a;
        a.nFrames = 20;
        a.nFps = 10;
        a.aTracks = {Track("root", {{0, {2, 0, 0}}, {10, {4, 0, 0}}}, {RotKey(0, kTurnZ90)}),
                     Track("turned", {{0, {50, 50, 50}}}, {RotKey(0, kTurnX90)}),
                     Track("nokeys", {}, {})};
        a.aEvents = {{0, 7}};
        WriteAnimation(a);
    }
    // Runs after the test's locals are gone. The node list is static, so nodes left by a sequence
    // that was not closed would otherwise carry over into the next test.
    void TearDown() override {
        CAnimator_KeyframedSkeleton::FreeNodeList();
        CAnimationTest::TearDown();
    }
};
using SkeletonDeathTest = SkeletonTest;

TEST_F(SkeletonTest, IsAnAbsoluteOffsetAnimatorOfTheDefaultPose) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    EXPECT_EQ(anim.IsAbsolute(), 1);
    EXPECT_EQ(anim.m_bRebuild, 1);
    EXPECT_EQ(anim.GetLength(), 2.0f);
    EXPECT_EQ(CAnimator_KeyframedSkeleton::s_pSkeleton, nullptr);
}

TEST_F(SkeletonTest, ChildSitsAtItsOffsetTurnedByItsParent) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    // The node "Root" takes the track "root", so the match ignores case; "Child" matches no track.
    auto nodes = MakeNodes({{"Root", {0, 0, 0}, -1}, {"Child", {0, 1, 0}, 0}});
    SPlay play;
    AttachAll(anim, nodes.get(), 2, &play);
    ASSERT_NE(play.Skeleton(), nullptr);
    EXPECT_EQ(static_cast<CSkeletonBoneNumber*>(play.aInfos[0])->GetIndex(), 0u);
    EXPECT_EQ(static_cast<CSkeletonBoneNumber*>(play.aInfos[1])->GetIndex(), 1u);

    anim.SetTime(play.pGlobal, 0.5f, -1.0f, 0);  // frame 5: the root halfway from x 2 to 4
    EXPECT_EQ(CAnimator_KeyframedSkeleton::s_pSkeleton, play.Skeleton());
    EXPECT_EQ(anim.m_fFrame, 0.5f * 10);  // the keyframed step ran
    const SSkeletonBone* bones = play.Skeleton()->m_pBones;
    ExpectBits(bones[0].m_qRot, kTurnZ90, "root rotation");
    EXPECT_NEAR(bones[0].m_vPos.x, 3.0f, 1e-6f);
    ExpectBits(bones[1].m_qRot, kTurnZ90, "the child takes its parent's rotation");
    // The child's offset (0, 1, 0) turns to (-1, 0, 0), which puts it at (2, 0, 0) beside the root
    // at x 3. Repeating the same Rotate allows a bit for bit comparison; the figures worked by
    // hand need a tolerance, as kHalfRoot2 is rounded.
    const CVector3 arm = CVector3(0, 1, 0).Rotate(kTurnZ90);
    ExpectBits(bones[1].m_vPos, bones[0].m_vPos + arm, "child position");
    EXPECT_NEAR(arm.x, -1.0f, 1e-6f);
    EXPECT_NEAR(arm.y, 0.0f, 1e-6f);

    // Animate copies each bone's pose as an absolute sample of scale 1.
    for (int i = 0; i < 2; ++i) {
        SNodeTransform t;
        t.Reset();
        // A scale other than 1 shows that Animate writes the scale itself and does not just leave
        // what was there.
        t.m_vScale = CVector3(5, 5, 5);
        anim.Animate(&t, play.aInfos[i]);
        ExpectBits(t.m_vPos, bones[i].m_vPos);
        ExpectBits(t.m_qRot, bones[i].m_qRot);
        ExpectBits(t.m_vScale, CVector3(1, 1, 1));
        EXPECT_EQ(t.m_bAbsolute, 1);
    }
}

TEST_F(SkeletonTest, BonesWithAndWithoutTracks) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    // Root "x" has no track, "nokeys" a track without keys; "turned" has its own rotation
    // and position keys, of which a child uses only the rotation.
    auto nodes = MakeNodes({{"x", {1, 2, 3}, -1},
                            {"turned", {1, 3, 3}, 0},
                            {"nokeys", {0, 0, 7}, -1},
                            {"leaf", {1, 3, 5}, 1}});
    SPlay play;
    AttachAll(anim, nodes.get(), 4, &play);
    anim.SetTime(play.pGlobal, 1.0f, -1.0f, 1);
    const SSkeletonBone* b = play.Skeleton()->m_pBones;
    EXPECT_EQ(b[0].m_pTrack, nullptr);
    ExpectBits(b[0].m_vPos, CVector3(1, 2, 3), "a root without a track stays at its pivot");
    ExpectBits(b[0].m_qRot, kIdentity);
    ExpectBits(b[2].m_vPos, CVector3(0, 0, 7), "no keys: no move");
    ExpectBits(b[2].m_qRot, kIdentity, "no keys: no turn");
    ExpectBits(b[1].m_qRot, kTurnX90, "a child's own rotation, not composed with its parent's");
    // Its pivot less the parent's is (0, 1, 0), and the parent at (1, 2, 3) has no turn, so it
    // lands on (1, 3, 3), far from its key of (50, 50, 50).
    ExpectBits(b[1].m_vPos, CVector3(1, 3, 3), "a child's position keys are not used");
    ExpectBits(b[3].m_qRot, kTurnX90, "a child without a track turns with its parent");
    // The leaf's offset from "turned" is (1, 3, 5) - (1, 3, 3) = (0, 0, 2). Turned about x it
    // becomes (0, -2, 0), so the leaf ends at about (1, 1, 3).
    ExpectBits(b[3].m_vPos, b[1].m_vPos + CVector3(0, 0, 2).Rotate(kTurnX90));
    // Every node gets a bone and a sample, whether or not a track matches it.
    SNodeTransform t;
    t.Reset();
    anim.Animate(&t, play.aInfos[0]);
    ExpectBits(t.m_vPos, CVector3(1, 2, 3));
}

TEST_F(SkeletonTest, RootsAndChildrenArePrependedToTheirLists) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    auto nodes = MakeNodes({{"r1", {0, 0, 0}, -1}, {"r2", {0, 0, 0}, -1}, {"c1", {0, 0, 0}, 0}, {"c2", {0, 0, 0}, 0}});
    SPlay play;
    AttachAll(anim, nodes.get(), 4, &play);
    const CSkeletonInfo* s = play.Skeleton();
    ASSERT_EQ(s->m_nBones, 4u);
    EXPECT_EQ(s->m_nFirstRoot, 1);
    // Row i belongs to bone i and -1 means none. Bone 0 gains c1, then c2 in front of it, so its
    // first child is 3, whose next sibling is 2.
    const struct {
        int32_t parent, firstChild, nextSibling;
    } links[] = {{-1, 3, -1}, {-1, -1, 0}, {0, -1, -1}, {0, -1, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->m_pBones[i].m_nParent, links[i].parent) << i;
        EXPECT_EQ(s->m_pBones[i].m_nFirstChild, links[i].firstChild) << i;
        EXPECT_EQ(s->m_pBones[i].m_nNextSibling, links[i].nextSibling) << i;
        EXPECT_EQ(s->m_pBones[i].m_pNode, &nodes[i]);
    }
    // The list is emptied by the skeleton it made.
    EXPECT_EQ(CAnimator_KeyframedSkeleton::s_pNodeList->Count(), 0u);
}

TEST_F(SkeletonTest, OnlyAnAnimatorsOwnSequenceBecomesASkeleton) {
    CAnimator_KeyframedSkeleton a("anim.ban"), b("anim.ban");
    auto nodes = MakeNodes({{"n1", {0, 0, 0}, -1}, {"n2", {0, 0, 0}, -1}, {"m1", {0, 0, 0}, -1}});
    EXPECT_EQ(a.Attach(nullptr), nullptr) << "no nodes";

    CAttachedInfo* n1 = a.Attach(&nodes[0]);
    CAttachedInfo* m1 = b.Attach(&nodes[2]);  // b's sequence takes the list
    EXPECT_EQ(a.Attach(&nodes[1]), nullptr);
    SPlay bPlay;
    bPlay.pGlobal = b.Attach(nullptr);
    ASSERT_NE(bPlay.Skeleton(), nullptr);
    ASSERT_EQ(bPlay.Skeleton()->m_nBones, 1u);
    EXPECT_EQ(bPlay.Skeleton()->m_pBones[0].m_pNode, &nodes[2]);
    EXPECT_EQ(a.Attach(nullptr), nullptr) << "a's sequence was broken";
    EXPECT_EQ(b.Attach(nullptr), nullptr) << "a second null attach has no nodes";
    delete n1;
    delete m1;

    // A new sequence starts afresh.
    SPlay aPlay;
    AttachAll(a, nodes.get(), 2, &aPlay);
    ASSERT_NE(aPlay.Skeleton(), nullptr);
    EXPECT_EQ(aPlay.Skeleton()->m_nBones, 2u);
}

// Depth is counted in links below the root: 257 nodes put the last one 256 links down, the deepest
// accepted. Only the root has a track, so its turn passes unchanged down the chain.
TEST_F(SkeletonTest, ChainsOf257LevelsPose) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    std::vector<SNodeSpec> specs;
    for (int i = 0; i < 257; ++i) specs.push_back({i == 0 ? "root" : "link", CVector3(0, static_cast<float>(i), 0), i - 1});
    auto nodes = MakeNodes(specs);
    SPlay play;
    AttachAll(anim, nodes.get(), specs.size(), &play);
    ASSERT_NE(play.Skeleton(), nullptr);
    anim.SetTime(play.pGlobal, 0.0f, -1.0f, 0);
    EXPECT_EQ(CScopedAnimatorEvents::Drain(), std::vector<uint32_t>{7});  // the event at frame 0
    const SSkeletonBone& last = play.Skeleton()->m_pBones[256];
    ExpectBits(last.m_qRot, kTurnZ90);
    // The root stands at x 2 at frame 0, so the end of the chain is at -254; the tolerance is
    // wider because 256 turned offsets are added up.
    EXPECT_NEAR(last.m_vPos.x, 2.0f - 256.0f, 1e-3f);  // each link one unit along y, turned to -x
}

// One node more than the longest accepted chain, so 257 links deep. EXPECT_DEATH takes a regular
// expression, in which a space and a star stand for any run of spaces before the newline.
TEST_F(SkeletonDeathTest, DeeperChainsAreRefused) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    std::vector<SNodeSpec> specs;
    for (int i = 0; i < 258; ++i) specs.push_back({"link", CVector3(0, 0, 0), i - 1});
    auto nodes = MakeNodes(specs);
    for (size_t i = 0; i < specs.size(); ++i) delete anim.Attach(&nodes[i]);
    EXPECT_DEATH(anim.Attach(nullptr), "> Skeleton deeper than 256 levels *\n");
}

TEST_F(SkeletonDeathTest, AParentMissingFromTheSequenceIsReportedAtTheNullAttach) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    // Only the child gets attached, so its parent pointer leads to a node without a bone. Parents
    // are looked up when the null attach links the bones.
    auto nodes = MakeNodes({{"parent", {0, 0, 0}, -1}, {"child", {0, 0, 0}, 0}});
    CAttachedInfo* child = anim.Attach(&nodes[1]);
    EXPECT_NE(child, nullptr);  // attaching the node alone is fine
    delete child;
    EXPECT_DEATH(anim.Attach(nullptr), "> No parent bone found! *\n");
}

// EXPECT_DEATH runs its statement in a child process, so a failed Animate there changes nothing
// here and the test can go on with the same animator and play.
TEST_F(SkeletonDeathTest, AnimateNeedsAPosedSkeleton) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    auto nodes = MakeNodes({{"root", {0, 0, 0}, -1}});
    SNodeTransform t;
    t.Reset();
    auto play = std::make_unique<SPlay>();
    AttachAll(anim, nodes.get(), 1, play.get());
    CSkeletonBoneNumber stray(0);
    EXPECT_DEATH(anim.Animate(&t, &stray), "> Not SetTime was called before Animate *\n");

    anim.SetTime(play->pGlobal, 0.0f, -1.0f, 0);
    CSkeletonBoneNumber past(1);
    EXPECT_DEATH(anim.Animate(&t, &past), "> Array index out of bounds *\n");

    // A deleted play's skeleton is forgotten rather than read after it is freed.
    play.reset();
    EXPECT_EQ(CAnimator_KeyframedSkeleton::s_pSkeleton, nullptr);
    EXPECT_DEATH(anim.Animate(&t, &stray), "> Not SetTime was called before Animate *\n");

    // A time set without a skeleton leaves none posed.
    SPlay other;
    AttachAll(anim, nodes.get(), 1, &other);
    anim.SetTime(other.pGlobal, 0.0f, -1.0f, 0);
    anim.SetTime(nullptr, 0.0f, -1.0f, 0);
    EXPECT_EQ(CAnimator_KeyframedSkeleton::s_pSkeleton, nullptr);
    EXPECT_DEATH(anim.Animate(&t, other.aInfos[0]), "> Not SetTime was called before Animate *\n");
}

TEST_F(SkeletonTest, BonesNoRootReachesKeepTheirRestPose) {
    CAnimator_KeyframedSkeleton anim("anim.ban");
    // The nodes "a" and "b" name each other as parent, so neither is a root or hangs below one,
    // and posing from the roots does not come to them.
    auto nodes = MakeNodes({{"root", {0, 0, 0}, -1}, {"a", {1, 0, 0}, 2}, {"b", {0, 4, 0}, 1}});
    SPlay play;
    AttachAll(anim, nodes.get(), 3, &play);
    anim.SetTime(play.pGlobal, 0.0f, -1.0f, 0);
    const SSkeletonBone* b = play.Skeleton()->m_pBones;
    // The rest pose is the pivot less the parent's, with no turn: (1, 0, 0) - (0, 4, 0) = (1, -4,
    // 0), and the opposite for the other node.
    ExpectBits(b[1].m_vPos, CVector3(1, -4, 0));
    ExpectBits(b[1].m_qRot, kIdentity);
    ExpectBits(b[2].m_vPos, CVector3(-1, 4, 0));
}

}  // namespace
