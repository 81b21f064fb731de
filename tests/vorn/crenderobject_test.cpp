#include "vorn/crenderobject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/animationfixtures.h"
#include "tests/support/mathbits.h"
#include "tests/support/modelwriter.h"
#include "tests/support/patterns.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/canimator_keyframed.h"
#include "vorn/cmodel.h"
#include "vorn/cmodelmanager.h"
#include "vorn/graphics.h"
#include "vorn/utils.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const char* const kInsideUpdate = "CRenderObject used inside its own Update";

// A node of a test model: name, pivot and parent by index (-1 for a root). Nodes are
// listed in the file's pre-order, so a model's node i is the list's entry i.
struct SNodeSpec {
    const char* name;
    CVector3 pivot;
    int parent;
};

// The node-only model file tree of the list: each node's children in list order.
std::vector<SBmoNode> BmoTree(const std::vector<SNodeSpec>& specs, int parent) {
    std::vector<SBmoNode> nodes;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].parent != parent) continue;
        SBmoNode node;
        node.strName = specs[i].name;
        node.afPivot = {specs[i].pivot.x, specs[i].pivot.y, specs[i].pivot.z};
        node.aChildren = BmoTree(specs, static_cast<int>(i));
        nodes.push_back(node);
    }
    return nodes;
}

// What the scripted animator keeps for a node: the position it samples there.
class CPositionInfo : public CAttachedInfo {
public:
    explicit CPositionInfo(const CVector3& pos) : m_vPos(pos) {}
    CVector3 m_vPos;
};

// An animator that attaches to the nodes it has a position for, samples that position
// into them, and pushes the values queued for its next SetTime. It records what it is
// asked.
class CScriptAnimator : public CAnimator {
public:
    explicit CScriptAnimator(uint8_t absolute = 1, float length = 2.0f) : CAnimator(absolute), m_fLength(length) {}

    CAttachedInfo* Attach(SObjectNode* node) override {
        m_aAttached.push_back(node ? node->m_strName : "(null)");
        if (!node) return new CAttachedInfo;
        auto it = m_aPositions.find(node->m_strName);
        return it == m_aPositions.end() ? nullptr : new CPositionInfo(it->second);
    }
    void Animate(SNodeTransform* out, CAttachedInfo* info) override {
        ++m_nAnimates;
        out->Add(&static_cast<CPositionInfo*>(info)->m_vPos, nullptr, nullptr, IsAbsolute());
    }
    void SetTime(CAttachedInfo*, float seconds, float, uint8_t, uint8_t, const float*) override {
        m_aTimes.push_back(seconds);
        for (uint32_t value : m_aPush) g_pcAnimatorEvents->Push(value);
        m_aPush.clear();
    }
    float GetLength() override { return m_fLength; }

    float m_fLength;
    std::map<std::string, CVector3> m_aPositions;
    std::vector<uint32_t> m_aPush;
    std::vector<std::string> m_aAttached;
    std::vector<float> m_aTimes;
    int m_nAnimates = 0;
};

// Records what it hears and runs the case's handler on each event.
class CListener : public CRenderObjectListener {
public:
    void OnEvent(CAnimPlay* play, uint32_t value) override {
        m_aHeard.push_back({play, value});
        if (m_fnHandler) m_fnHandler(play, value);
    }
    std::vector<std::pair<CAnimPlay*, uint32_t>> m_aHeard;
    std::function<void(CAnimPlay*, uint32_t)> m_fnHandler;
};

// The engine's device with the shader manager that models take their cache suffix from,
// a model manager over the folder "Models", an event ring and a game clock of the case's
// own, and the model "Body" of three nodes.
class RenderObjectTest : public CShaderTest {
protected:
    void SetUp() override {
        CShaderTest::SetUp();
        m_pClock.reset(new CScopedGameClock);
        ASSERT_EQ(mkdir(Path("Models").c_str(), 0777), 0);
        m_pSavedModelMan = g_pcModelMan;
        g_pcModelMan = new CModelManager("Models", 0, nullptr);
        m_pModel = MakeModel(
            "Body", {{"root", CVector3(0, 0, 0), -1}, {"arm", CVector3(0, 1, 0), 0}, {"Hand", CVector3(0, 2, 0), 1}});
        m_mSavedIdentity = IdentityMatrix();
        m_mSavedWorld = *grGetWorldMatrix();
        MatrixIdentity(IdentityMatrix());
    }
    void TearDown() override {
        IdentityMatrix() = m_mSavedIdentity;
        grSetWorldMatrix(&m_mSavedWorld);
        SNodeTransform::s_fWeight = 1.0f;
        delete g_pcModelMan;
        g_pcModelMan = m_pSavedModelMan;
        m_pClock.reset();
        CShaderTest::TearDown();
    }
    // Writes the node-only model of the nodes as "Models/<name>.bmo" and loads it through
    // the model manager, which keeps it to the end of the case.
    CModel* MakeModel(const std::string& name, const std::vector<SNodeSpec>& specs) {
        SBmoModel file;
        file.aRoots = BmoTree(specs, -1);
        EXPECT_TRUE(WriteBmoFile(Path("Models/" + name + ".bmo"), file));
        CModel* model = g_pcModelMan->GetModel(name.c_str());
        EXPECT_EQ(model->m_nNodes, specs.size());
        for (uint32_t i = 0; i < model->m_nNodes && i < specs.size(); ++i)
            EXPECT_STREQ(model->m_pNodes[i].m_strName, specs[i].name) << "node " << i;
        return model;
    }
    void WriteAnimation(const SBanAnimation& animation) { ASSERT_TRUE(WriteBanFile(Path("anim.ban"), animation)); }
    void Wait(uint32_t ms) { m_pClock->Advance(ms); }
    static std::vector<CAnimPlay*> Plays(const CRenderObject& object) {
        std::vector<CAnimPlay*> plays;
        for (auto* node = object.m_pPlays->Next(nullptr); node; node = node->m_pNext) plays.push_back(node->m_Item);
        return plays;
    }

    CScopedAnimatorEvents m_cEvents;
    std::unique_ptr<CScopedGameClock> m_pClock;
    CModelManager* m_pSavedModelMan = nullptr;
    CModel* m_pModel = nullptr;
    CMatrix4 m_mSavedIdentity, m_mSavedWorld;
};
using RenderObjectDeathTest = RenderObjectTest;

void ExpectMatrix(const CMatrix4& actual, const CMatrix4& expected, const std::string& what) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.m[i], expected.m[i]) << what << " element " << i;
}

CMatrix4 Translation(float x, float y, float z) {
    CMatrix4 m;
    MatrixTranslation(m, x, y, z);
    return m;
}

TEST_F(RenderObjectTest, InitGivesOneIdentityCopyPerNodeAndTheOffsetNode) {
    // The matrices are copies of the engine's identity, whatever it holds.
    IdentityMatrix() = Translation(7, 8, 9);
    CRenderObject plain(m_pModel, 0);
    CRenderObject offset(m_pModel, 1);
    EXPECT_EQ(plain.m_pModel, m_pModel);
    EXPECT_EQ(plain.m_bOwnsModel, 0);
    EXPECT_EQ(plain.m_pOffsetNode, nullptr);
    ASSERT_NE(offset.m_pOffsetNode, nullptr);
    EXPECT_STREQ(offset.m_pOffsetNode->m_strName, "$OFFSET$");
    EXPECT_EQ(offset.m_pOffsetNode->m_pParent, nullptr);
    for (uint32_t i = 0; i < 4; ++i) ExpectMatrix(offset.m_pMatrices[i], Translation(7, 8, 9), "matrix");
    for (const CRenderObject* o : {&plain, &offset}) {
        EXPECT_EQ(o->m_pListener, nullptr);
        EXPECT_EQ(o->GetKeepFinished(), 0u);
        ExpectBits(o->m_vPos, CVector3(0, 0, 0), "pos");
        ExpectBits(o->m_vScale, CVector3(1, 1, 1), "scale");
        CMatrix4 identity;
        MatrixIdentity(identity);
        ExpectMatrix(o->m_mRotation, identity, "rotation");
        ExpectMatrix(o->m_mWorld, identity, "world");
        EXPECT_EQ(o->m_pPlays->Count(), 0u);
    }
}

// An object made by name holds one reference of the manager's model, in any case of the
// name, and gives it back when it goes; an object given the model takes none.
TEST_F(RenderObjectTest, ObjectsByNameShareTheManagersCountedModel) {
    ASSERT_EQ(m_pModel->m_nRefCount, 1);
    {
        CRenderObject byName("Body", 1);
        EXPECT_EQ(byName.m_pModel, m_pModel);
        EXPECT_EQ(byName.m_bOwnsModel, 1);
        ASSERT_NE(byName.m_pOffsetNode, nullptr);
        EXPECT_EQ(m_pModel->m_nRefCount, 2);
        {
            CRenderObject again("BODY", 0);
            CRenderObject given(m_pModel, 0);
            EXPECT_EQ(again.m_pModel, m_pModel);
            EXPECT_EQ(m_pModel->m_nRefCount, 3);
        }
        EXPECT_EQ(m_pModel->m_nRefCount, 2);
    }
    EXPECT_EQ(m_pModel->m_nRefCount, 1);
    EXPECT_EQ(g_pcModelMan->m_Models->Count(), 1u);
}

// The last object of a model that nothing else holds takes the model with it.
TEST_F(RenderObjectTest, TheLastObjectByNameReleasesTheModelFromTheManager) {
    SBmoModel file;
    file.aRoots = {SBmoNode()};
    ASSERT_TRUE(WriteBmoFile(Path("Models/Lone.bmo"), file));
    {
        CRenderObject object("Lone", 0);
        ASSERT_EQ(object.m_pModel->m_nNodes, 1u);
        EXPECT_EQ(object.m_pModel->m_nRefCount, 1);
        EXPECT_EQ(g_pcModelMan->m_Models->Count(), 2u);
    }
    EXPECT_EQ(g_pcModelMan->m_Models->Count(), 1u);
    EXPECT_EQ(g_pcModelMan->GetModel("Body"), m_pModel);
}

// Without a manager at the object's end there is nothing to give the model back to: the
// object leaves the count as it is.
TEST_F(RenderObjectTest, AnObjectByNameOutlivingTheManagerReleasesNothing) {
    CRenderObject* object = new CRenderObject("Body", 0);
    ASSERT_EQ(m_pModel->m_nRefCount, 2);
    CModelManager* manager = g_pcModelMan;
    g_pcModelMan = nullptr;
    delete object;
    g_pcModelMan = manager;
    EXPECT_EQ(m_pModel->m_nRefCount, 2);
    EXPECT_EQ(g_pcModelMan->m_Models->Count(), 1u);
}

TEST_F(RenderObjectTest, AddPlayAttachesEveryNodeThenTheOffsetNodeThenNull) {
    CRenderObject object(m_pModel, 1);
    CScriptAnimator animator;
    animator.m_aPositions = {{"arm", CVector3(1, 0, 0)}, {"$OFFSET$", CVector3(2, 0, 0)}};
    Wait(1500);
    CAnimPlay* play = object.AddPlay(&animator, 0.5f, 0.25f, 1, 1);
    EXPECT_EQ(animator.m_aAttached, (std::vector<std::string>{"root", "arm", "Hand", "$OFFSET$", "(null)"}));
    ASSERT_EQ(play->m_pChannels->Count(), 2u);
    EXPECT_EQ(play->m_pChannels->Next(nullptr)->m_Item.m_pNode, &m_pModel->m_pNodes[1]);
    EXPECT_EQ(play->m_pChannels->Next(nullptr)->m_pNext->m_Item.m_pNode, object.m_pOffsetNode);
    EXPECT_NE(play->m_pGlobal, nullptr);
    EXPECT_EQ(play->m_fStart, 1.5f);
    EXPECT_EQ(play->GetWeight(), 0.25f);
    EXPECT_EQ(play->GetFade(), 0.5f);
    EXPECT_EQ(play->IsLoop(), 1);
    EXPECT_EQ(play->GetDirection(), 1u);
    EXPECT_EQ(object.FindPlay(&animator), play);
}

TEST_F(RenderObjectTest, AbsolutePlaysGoFirstAdditivePlaysLast) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator absolute1, absolute2, additive1(0), additive2(0);
    CAnimPlay* b = object.AddPlay(&additive1, 0, 1, 0, 0);
    CAnimPlay* a = object.AddPlay(&absolute1, 0, 1, 0, 0);
    CAnimPlay* d = object.AddPlay(&additive2, 0, 1, 0, 0);
    CAnimPlay* c = object.AddPlay(&absolute2, 0, 1, 0, 0);
    EXPECT_EQ(Plays(object), (std::vector<CAnimPlay*>{c, a, b, d}));
}

TEST_F(RenderObjectTest, AWeightBelowOneFadesTheOthersOutAndTheNewPlayIn) {
    for (const uint32_t keep : {0u, 1u}) {
        CRenderObject object(m_pModel, 0);
        object.SetKeepFinished(keep);
        CScriptAnimator old, fresh;
        object.Play(&old, 0, 1, 1, 0, 0);
        CAnimPlay* in = object.Play(&fresh, 2, 0.5f, 1, 0, 0);
        CAnimPlay* out = object.FindPlay(&old);
        EXPECT_EQ(in->GetWeight(), 0.5f);
        EXPECT_EQ(in->GetFade(), 2.0f);
        EXPECT_EQ(out->GetFade(), -2.0f);
        Wait(125);
        object.Update();
        EXPECT_EQ(in->GetWeight(), 0.75f);
        EXPECT_EQ(out->GetWeight(), 0.75f);
        Wait(250);
        object.Update();
        EXPECT_EQ(in->GetWeight(), 1.0f) << "clamped at the update that passes 1";
        EXPECT_EQ(in->GetFade(), 0.0f);
        EXPECT_EQ(out->GetWeight(), 0.25f);
        Wait(125);
        object.Update();
        EXPECT_EQ(in->GetWeight(), 1.0f);
        if (keep) {
            EXPECT_EQ(object.FindPlay(&old), out);
            EXPECT_EQ(object.IsPaused(&old), 1);
            EXPECT_EQ(out->GetWeight(), 0.0f);
        } else {
            EXPECT_EQ(object.FindPlay(&old), nullptr);
            EXPECT_EQ(object.m_pPlays->Count(), 1u);
        }
    }
}

TEST_F(RenderObjectTest, AWeightOfOneReplacesTheOthersAtOnce) {
    for (const uint32_t keep : {0u, 1u}) {
        CRenderObject object(m_pModel, 0);
        object.SetKeepFinished(keep);
        CScriptAnimator a, b, c;
        CAnimPlay* pa = object.Play(&a, 0, 1, 0, 0, 0);
        CAnimPlay* pb = object.Play(&b, 0, 0.5f, 0, 0, 0);
        CAnimPlay* pc = object.Play(&c, 4, 2.5f, 1, 0, 0);
        EXPECT_EQ(pc->GetWeight(), 1.0f);
        EXPECT_EQ(pc->GetFade(), 1.0f);
        if (keep) {
            EXPECT_EQ(Plays(object), (std::vector<CAnimPlay*>{pc, pb, pa}));
            EXPECT_EQ(pa->IsPaused(), 1);
            EXPECT_EQ(pb->IsPaused(), 1);
        } else {
            EXPECT_EQ(Plays(object), std::vector<CAnimPlay*>{pc});
        }
    }
}

TEST_F(RenderObjectTest, RestartOnlyRestartsTheFirstPlayOfTheAnimatorAndAddsNothing) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator a, other;
    CAnimPlay* first = object.AddPlay(&a, 0, 1, 0, 0);
    CAnimPlay* second = object.AddPlay(&a, 0, 1, 0, 0);  // at the head
    CAnimPlay* pOther = object.AddPlay(&other, 0, 1, 0, 0);
    second->SetSpeed(2);
    Wait(500);
    object.Update();
    second->SetPaused(1);
    const float time = second->m_fTime;
    Wait(750);
    EXPECT_EQ(object.Play(&a, 3, 0.5f, 1, 7, 1), nullptr);
    EXPECT_EQ(object.m_pPlays->Count(), 3u);
    // The first in list order is restarted from now, keeping its time and speed.
    EXPECT_EQ(second->IsPaused(), 0);
    EXPECT_EQ(second->GetFade(), 3.0f);
    EXPECT_EQ(second->GetWeight(), 0.5f);
    EXPECT_EQ(second->GetDirection(), 7u);
    EXPECT_EQ(second->IsLoop(), 1);
    EXPECT_EQ(second->m_fStart, 1.25f);
    EXPECT_EQ(second->m_fTime, time);
    EXPECT_EQ(second->GetSpeed(), 2.0f);
    EXPECT_EQ(second->m_bTimeJumped, 1);
    // The others, a later play of the same animator too, follow the weight rule.
    EXPECT_EQ(first->GetFade(), -3.0f);
    EXPECT_EQ(pOther->GetFade(), -3.0f);

    // Without a play of the animator the others change and nothing is added.
    CScriptAnimator none;
    EXPECT_EQ(object.Play(&none, 1, 1, 0, 0, 1), nullptr);
    EXPECT_EQ(object.m_pPlays->Count(), 0u);
}

TEST_F(RenderObjectTest, FinishedAndStoppedPlaysGo) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator a, b, c;
    object.AddPlay(&a, 0, 0, 0, 0);  // weight 0, fade 0: finished at the next update
    CAnimPlay* pb = object.AddPlay(&b, 0, 1, 0, 0);
    object.AddPlay(&c, 0, 1, 0, 0);
    CAnimPlay* pb2 = object.AddPlay(&b, 0, 1, 0, 0);
    object.Update();
    EXPECT_EQ(object.FindPlay(&a), nullptr);
    EXPECT_EQ(object.FindPlay(&b), pb2);
    object.Stop(&b);
    EXPECT_EQ(object.FindPlay(&b), pb);
    object.SetFade(&b, -0.5f, -1);
    EXPECT_EQ(pb->GetFade(), -0.5f);
    EXPECT_EQ(pb->GetWeight(), 1.0f) << "a negative weight leaves it";
    object.SetFade(&b, 0.25f, 0.75f);
    EXPECT_EQ(pb->GetWeight(), 0.75f);
    object.SetFade(&b, kNaN, kInf);
    EXPECT_EQ(pb->GetFade(), 0.0f);
    EXPECT_EQ(pb->GetWeight(), 0.0f);
    object.Stop(&b);
    object.Stop(&b);  // none left: nothing
    object.SetFade(&b, 1, 1);
    EXPECT_EQ(object.m_pPlays->Count(), 1u);
}

TEST_F(RenderObjectTest, AccessorsWithoutAPlayGiveTheirDefaults) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator played, absent;
    object.AddPlay(&played, 0, 1, 1, 0);
    // Setters of an animator without a play change nothing, and report nothing.
    object.SetPaused(&absent, 0);
    object.SetDuration(&absent, 0);
    object.SetDirection(&absent, 0);
    object.SetSpeed(&absent, 0);
    object.SetPhase(&absent, 0.5f);
    object.SetElapsed(&absent, 1);
    object.SetRemaining(&absent, 1);
    object.SetLoop(&absent, 1);
    EXPECT_EQ(object.IsPaused(&absent), 1);
    EXPECT_EQ(object.GetDuration(&absent), -1.0f);
    EXPECT_EQ(object.GetDirection(&absent), 2u);
    EXPECT_EQ(object.GetSpeed(&absent), -1.0f);
    EXPECT_EQ(object.GetPhase(&absent), -1.0f);
    EXPECT_EQ(object.GetElapsed(&absent), -1.0f);
    EXPECT_EQ(object.GetRemaining(&absent), -1.0f);
    EXPECT_EQ(object.IsLoop(&absent), 0);
}

TEST_F(RenderObjectTest, AccessorsForwardToThePlay) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator animator;  // 2 seconds
    CAnimPlay* play = object.AddPlay(&animator, 0, 1, 0, 0);
    object.SetSpeed(&animator, 4);
    EXPECT_EQ(object.GetSpeed(&animator), 4.0f);
    EXPECT_EQ(object.GetDuration(&animator), 0.5f);
    object.SetDuration(&animator, 1);
    EXPECT_EQ(play->GetSpeed(), 2.0f);
    object.SetPhase(&animator, 0.25f);
    EXPECT_EQ(object.GetPhase(&animator), 0.25f);
    Wait(250);
    EXPECT_EQ(object.GetElapsed(&animator), play->GetElapsed());
    object.SetElapsed(&animator, 0.125f);
    EXPECT_EQ(object.GetElapsed(&animator), 0.125f);
    object.SetRemaining(&animator, 0.25f);
    EXPECT_EQ(object.GetRemaining(&animator), 0.25f);
    object.SetLoop(&animator, 1);
    EXPECT_EQ(object.IsLoop(&animator), 1);
    object.SetDirection(&animator, 1);
    EXPECT_EQ(object.GetDirection(&animator), 1u);
    object.SetPaused(&animator, 1);
    EXPECT_EQ(object.IsPaused(&animator), 1);
}

TEST_F(RenderObjectDeathTest, PlaySettersReportRatesOfNothing) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator animator;
    object.AddPlay(&animator, 0, 1, 0, 0);
    EXPECT_DEATH(object.SetSpeed(&animator, 0.0001f), ReportPattern("Value should be >0"));
    EXPECT_DEATH(object.SetDuration(&animator, 0), ReportPattern("Value should be >0"));
}

TEST_F(RenderObjectTest, UpdateBlendsThePlaysIntoTheNodeMatrices) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator a, b, add(0);
    a.m_aPositions = {{"root", CVector3(2, 0, 0)}, {"arm", CVector3(0, 4, 0)}};
    b.m_aPositions = {{"root", CVector3(4, 0, 0)}};
    add.m_aPositions = {{"root", CVector3(0, 0, 8)}};
    object.AddPlay(&a, 0, 1, 0, 0);
    object.AddPlay(&b, 0, 1, 0, 0);
    object.AddPlay(&add, 0, 0.5f, 0, 0);
    object.Update();
    // root: the mean of the absolute samples, then half the additive one on top.
    ExpectMatrix(object.m_pMatrices[0], Translation(3, 0, 4), "root");
    // Each node's matrix is its own, without its parent's: arm moves by minus its pivot.
    ExpectMatrix(object.m_pMatrices[1], Translation(0, 3, 0), "arm");
    ExpectMatrix(object.m_pMatrices[2], Translation(0, -2, 0), "Hand, not animated");
    EXPECT_EQ(a.m_nAnimates, 2);

    // A paused play neither moves its weight nor animates.
    object.SetPaused(&b, 1);
    Wait(500);
    object.Update();
    ExpectMatrix(object.m_pMatrices[0], Translation(2, 0, 4), "root without b");
}

TEST_F(RenderObjectTest, TwoObjectsOfOneModelKeepTheirOwnMatrices) {
    CRenderObject one(m_pModel, 0), two(m_pModel, 0);
    CScriptAnimator a, b;
    a.m_aPositions = {{"root", CVector3(1, 0, 0)}};
    b.m_aPositions = {{"root", CVector3(0, 5, 0)}};
    one.AddPlay(&a, 0, 1, 0, 0);
    two.AddPlay(&b, 0, 1, 0, 0);
    one.Update();
    two.Update();
    ExpectMatrix(one.m_pMatrices[0], Translation(1, 0, 0), "one");
    ExpectMatrix(two.m_pMatrices[0], Translation(0, 5, 0), "two");
}

TEST_F(RenderObjectTest, WeightsStayFiniteAtInfiniteFadesAndNegativeWeights) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator a, b;
    a.m_aPositions = {{"root", CVector3(2, 0, 0)}};
    b.m_aPositions = {{"root", CVector3(4, 0, 0)}};
    CAnimPlay* pa = object.AddPlay(&a, kInf, 0.5f, 0, 0);
    EXPECT_EQ(pa->GetFade(), 0.0f) << "a fade that is not finite is none";
    pa->m_fFade = kInf;  // a fade of no duration, set on the play itself
    // Absolute weights of 0.5 and -0.5 sum to 0: the blend must not divide by it.
    object.AddPlay(&b, 1, -0.5f, 0, 0);
    object.Update();  // delta 0: no weight step, so no 0 x inf
    EXPECT_EQ(pa->GetWeight(), 0.5f);
    ExpectMatrix(object.m_pMatrices[0], Translation(4, 0, 0), "root: the first sample, the second of sum 0 skipped");
    Wait(10);
    object.Update();
    EXPECT_EQ(pa->GetWeight(), 1.0f);
    EXPECT_EQ(pa->GetFade(), 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(object.m_pMatrices[0].m[i])) << i;

    CAnimPlay* pc = object.Play(&b, kNaN, kNaN, 0, 0, 0);
    EXPECT_EQ(pc->GetWeight(), 0.0f);
    EXPECT_EQ(pa->GetFade(), 0.0f);
}

TEST_F(RenderObjectTest, EventsReachTheListenerWithTheirPlay) {
    CRenderObject object(m_pModel, 0);
    CListener listener;
    CScriptAnimator a, b(0);
    CAnimPlay* pa = object.AddPlay(&a, 0, 1, 0, 0);
    CAnimPlay* pb = object.AddPlay(&b, 0, 1, 0, 0);
    a.m_aPush = {1, 2};
    b.m_aPush = {3};
    object.Update();  // no listener: dropped
    EXPECT_TRUE(g_pcAnimatorEvents->IsEmpty());

    object.m_pListener = &listener;
    a.m_aPush = {4, 5};
    b.m_aPush = {6};
    g_pcAnimatorEvents->Push(99);  // pushed outside an update: no play's
    object.Update();
    using SHeard = std::pair<CAnimPlay*, uint32_t>;
    EXPECT_EQ(listener.m_aHeard, (std::vector<SHeard>{{pa, 4}, {pa, 5}, {pb, 6}}));
    EXPECT_TRUE(g_pcAnimatorEvents->IsEmpty());
    object.Update();
    EXPECT_EQ(listener.m_aHeard.size(), 3u);
}

// Handlers that change the plays of the object that is telling them.
TEST_F(RenderObjectTest, HandlersMayStopStartAndFadePlays) {
    const struct {
        const char* what;
        std::function<void(CRenderObject&, CScriptAnimator*)> handler;  // the animators a, b, c
        std::vector<int> walkedThisUpdate;  // SetTime count of a, b, c
        std::vector<int> playsAfter;        // which animators still play, in list order
    } cases[] = {
        {"stop its own play", [](CRenderObject& o, CScriptAnimator* an) { o.Stop(&an[0]); }, {1, 1}, {1}},
        {"stop the next play", [](CRenderObject& o, CScriptAnimator* an) { o.Stop(&an[1]); }, {1, 0}, {0}},
        {"play at full weight",
         [](CRenderObject& o, CScriptAnimator* an) { o.Play(&an[2], 1, 1, 0, 0, 0); }, {1, 0, 0}, {2}},
        {"add a play", [](CRenderObject& o, CScriptAnimator* an) { o.AddPlay(&an[2], 0, 1, 0, 0); }, {1, 1, 0},
         {2, 0, 1}},
        {"fade out all", [](CRenderObject& o, CScriptAnimator* an) { o.Play(&an[2], 2, 0.5f, 0, 0, 1); },
         {1, 1, 0}, {0, 1}},
    };
    for (const auto& c : cases) {
        CRenderObject object(m_pModel, 0);
        CScriptAnimator an[3];
        for (auto& animator : an) animator.m_aPositions = {{"root", CVector3(1, 2, 3)}};
        CListener listener;
        object.m_pListener = &listener;
        object.AddPlay(&an[1], 0, 1, 0, 0);
        object.AddPlay(&an[0], 0, 1, 0, 0);
        an[0].m_aPush = {10, 11};
        an[1].m_aPush = {20};
        bool handled = false;
        listener.m_fnHandler = [&](CAnimPlay*, uint32_t) {
            if (handled) return;
            handled = true;
            c.handler(object, an);
        };
        object.Update();
        for (size_t i = 0; i < c.walkedThisUpdate.size(); ++i)
            EXPECT_EQ(an[i].m_aTimes.size(), size_t(c.walkedThisUpdate[i])) << c.what << " animator " << i;
        // Both events of the first play went out with it, also when it was stopped.
        ASSERT_GE(listener.m_aHeard.size(), 2u) << c.what;
        EXPECT_EQ(listener.m_aHeard[0].first, listener.m_aHeard[1].first) << c.what;
        EXPECT_EQ(listener.m_aHeard[1].second, 11u) << c.what;
        std::vector<int> after;
        for (CAnimPlay* play : Plays(object)) after.push_back(int(static_cast<CScriptAnimator*>(play->m_pAnimator) - an));
        EXPECT_EQ(after, c.playsAfter) << c.what;
        // What was added applies from the next update.
        const size_t walked = an[2].m_aTimes.size();
        object.Update();
        if (object.FindPlay(&an[2])) {
            EXPECT_EQ(an[2].m_aTimes.size(), walked + 1) << c.what;
        }
    }
}

TEST_F(RenderObjectDeathTest, AnObjectCannotBeUsedFromInsideItsOwnUpdate) {
    // Deleted only in the death tests' children.
    CRenderObject* heap = new CRenderObject(m_pModel, 0);
    std::unique_ptr<CRenderObject> owner(heap);
    CRenderObject& object = *heap;
    CRenderObject sibling(m_pModel, 0);
    CModel* otherModel = MakeModel("Other", {{"root", CVector3(0, 0, 0), -1}});
    CRenderObject stranger(otherModel, 0);
    CScriptAnimator a, s;
    CListener listener;
    object.m_pListener = &listener;
    object.AddPlay(&a, 0, 1, 0, 0);
    stranger.AddPlay(&s, 0, 1, 0, 0);
    const struct {
        const char* what;
        std::function<void()> handler;
    } cases[] = {
        {"deleting it", [&] { delete heap; }},
        {"updating it", [&] { object.Update(); }},
        {"updating an object of the same model", [&] { sibling.Update(); }},
    };
    for (const auto& c : cases) {
        listener.m_fnHandler = [&](CAnimPlay*, uint32_t) { c.handler(); };
        a.m_aPush = {1};
        EXPECT_DEATH(object.Update(), ReportPattern(kInsideUpdate)) << c.what;
    }
    // An object of another model may update.
    listener.m_fnHandler = [&](CAnimPlay*, uint32_t) { stranger.Update(); };
    a.m_aPush = {1};
    object.Update();
    EXPECT_EQ(s.m_aTimes.size(), 1u);
}

TEST_F(RenderObjectTest, ThePositionFollowsTheOffsetNodeAndTheWorld) {
    CRenderObject object(m_pModel, 1);
    CScriptAnimator mover;
    mover.m_aPositions = {{"$OFFSET$", CVector3(1, 0, 0)}};
    object.AddPlay(&mover, 0, 1, 0, 0);
    object.Update();
    object.m_vPos = CVector3(10, 20, 30);
    object.m_vScale = CVector3(2, 2, 2);
    MatrixRotationZ(object.m_mRotation, HALF_PI);
    CVector3 p;
    EXPECT_EQ(object.GetPosition(&p, 1), &p);
    // (1, 0, 0) scaled by 2, turned a quarter about z, then moved.
    CVector3 expected(1, 0, 0);
    expected *= object.m_mWorld;
    ExpectBits(p, expected, "position");
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 22, 1e-5);
    ExpectMatrix(*grGetWorldMatrix(), object.m_mWorld, "world set");

    // Without applyWorld the current world matrix serves, whatever set it.
    grSetWorldMatrix(&IdentityMatrix());
    object.GetPosition(&p, 0);
    ExpectBits(p, CVector3(1, 0, 0), "through the identity");

    CMatrix4 r;
    object.GetOffsetRotation(&r);
    CMatrix4 product;
    MatrixMultiply(product, object.m_mWorld, object.m_pMatrices[3]);
    for (int i : {3, 7, 11, 12, 13, 14}) product.m[i] = 0;
    product.m[15] = 1;
    ExpectMatrix(r, product, "offset rotation");
    EXPECT_EQ(r.m[0], object.m_mWorld.m[0]);

    CRenderObject plain(m_pModel, 0);
    plain.m_vPos = CVector3(1, 2, 3);
    plain.GetPosition(&p, 1);
    ExpectBits(p, CVector3(1, 2, 3), "no offset node");
    CMatrix4 identity;
    MatrixIdentity(identity);
    ExpectMatrix(*plain.GetOffsetRotation(&r), identity, "no offset node");
}

TEST_F(RenderObjectDeathTest, BonesAreFoundByTheirExactName) {
    CRenderObject object(m_pModel, 0);
    SRenderBone bone, none;
    EXPECT_EQ(none.m_pNode, nullptr);
    EXPECT_EQ(none.GetMatrix(), nullptr);
    EXPECT_EQ(object.GetBone(&bone, "Hand"), &bone);
    EXPECT_EQ(bone.m_pNode, &m_pModel->m_pNodes[2]);
    EXPECT_EQ(bone.GetMatrix(), &object.m_pMatrices[2]);
    EXPECT_EQ(bone.GetPivot(), &m_pModel->m_pNodes[2].m_vPivot);
    SRenderBone again;
    object.GetBone(&again, "Hand");
    EXPECT_TRUE(again == bone);
    EXPECT_DEATH(object.GetBone(&none, "hand"), ReportPattern("Bone hand not found"));
}

TEST_F(RenderObjectDeathTest, PlaysNeedTheFrameTimerAndNamesTheModelManager) {
    CRenderObject object(m_pModel, 0);
    CScriptAnimator a;
    object.AddPlay(&a, 0, 1, 0, 0);
    CFrameTimer* timer = g_pcFrameTimer;
    g_pcFrameTimer = nullptr;
    EXPECT_DEATH(object.Play(&a, 0, 1, 0, 0, 1), ReportPattern("Failed g_pcFrameTimer!=NULL"));
    EXPECT_DEATH(object.Update(), ReportPattern("Failed g_pcFrameTimer!=NULL"));
    g_pcFrameTimer = timer;
    CModelManager* manager = g_pcModelMan;
    g_pcModelMan = nullptr;
    EXPECT_DEATH(CRenderObject("model", 0), ReportPattern("Failed g_pcModelMan!=NULL"));
    g_pcModelMan = manager;
}

// A keyframed animation through a render object: every event reaches the listener once
// per passage, across loop wraps, pauses and restarts.
TEST_F(RenderObjectTest, KeyframedEventsArriveOncePerPassage) {
    SBanAnimation ban;
    ban.nFrames = 10;
    ban.nFps = 10;  // 1 second
    SBanTrack track;
    track.strName = "ROOT";
    track.aPosKeys = {{0, {0, 0, 0}}, {5, {5, 0, 0}}};
    ban.aTracks = {track};
    for (uint32_t f = 0; f < 10; ++f) ban.aEvents.push_back({f, 100 + f});
    WriteAnimation(ban);
    CAnimator_Keyframed animator("anim.ban");
    CRenderObject object(m_pModel, 0);
    CListener listener;
    object.m_pListener = &listener;
    std::vector<uint32_t> heard;
    listener.m_fnHandler = [&](CAnimPlay*, uint32_t value) { heard.push_back(value); };

    object.Play(&animator, 1, 1, 1, 0, 0);
    object.Update();  // frame 0
    for (int i = 0; i < 5; ++i) {
        Wait(250);
        object.Update();
    }
    // 1.25 seconds: frames 0 to 9 once, then 0 to 2 of the next loop.
    EXPECT_EQ(heard, (std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 100, 101, 102}));
    ExpectMatrix(object.m_pMatrices[0], Translation(2.5f, 0, 0), "root at frame 2.5");

    heard.clear();
    object.SetPaused(&animator, 1);
    Wait(250);
    object.Update();
    object.SetPaused(&animator, 0);
    object.Update();
    EXPECT_TRUE(heard.empty()) << "a pause passes nothing";

    // A restart goes back to 0 without passing the frames between.
    Wait(250);
    object.Play(&animator, 1, 1, 1, 0, 1);
    object.Update();
    Wait(150);
    object.Update();
    EXPECT_EQ(heard, (std::vector<uint32_t>{100, 101}));
}

// An animator that raises one new event at each SetTime and notes it.
class CCountingAnimator : public CScriptAnimator {
public:
    CCountingAnimator(uint8_t absolute, uint32_t id, std::vector<uint32_t>* raised)
        : CScriptAnimator(absolute), m_nId(id), m_pRaised(raised) {}
    void SetTime(CAttachedInfo*, float, float, uint8_t, uint8_t, const float*) override {
        const uint32_t value = m_nId << 16 | m_nSerial++;
        g_pcAnimatorEvents->Push(value);
        m_pRaised->push_back(value);
    }
    uint32_t m_nId;
    uint32_t m_nSerial = 0;
    std::vector<uint32_t>* m_pRaised;
};

// Handlers that stop, start, fade, pause and keep plays at random, and update an object
// of another model, while the object tells them its events: every event raised reaches
// the listener once, in order, with a play of the animator that raised it, and the
// weights and matrices stay finite.
TEST_F(RenderObjectTest, RandomHandlersKeepEveryEventOnceAndThePlaysSound) {
    std::vector<uint32_t> raised, strangerRaised;
    std::vector<std::unique_ptr<CCountingAnimator>> animators;
    for (uint32_t i = 0; i < 4; ++i) {
        animators.emplace_back(new CCountingAnimator(i < 2, i, &raised));
        animators.back()->m_aPositions = {{"root", CVector3(float(i), 1, 2)}, {"arm", CVector3(0, float(i), 0)}};
    }
    CModel* otherModel = MakeModel("Other", {{"root", CVector3(0, 0, 0), -1}});
    CRenderObject stranger(otherModel, 0);
    CCountingAnimator strangerAnimator(1, 9, &strangerRaised);
    stranger.AddPlay(&strangerAnimator, 0, 1, 1, 0);

    CRenderObject object(m_pModel, 1);
    CListener listener;
    object.m_pListener = &listener;
    std::mt19937 random(15);
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    const float weights[] = {0.5f, 1.0f, 1.5f, 0.0f, -0.5f};
    const float fades[] = {0.0f, 2.0f, 8.0f, kInf};
    // The play, the value and the id of the play's animator, while the play is alive.
    struct SHeard {
        CAnimPlay* pPlay;
        uint32_t nValue, nAnimator;
    };
    std::vector<SHeard> heardInUpdate;
    listener.m_fnHandler = [&](CAnimPlay* play, uint32_t value) {
        heardInUpdate.push_back({play, value, static_cast<CCountingAnimator*>(play->m_pAnimator)->m_nId});
        CCountingAnimator* animator = animators[pick(4)].get();
        switch (pick(9)) {
        case 0: object.Stop(animator); break;
        case 1: object.Play(animator, fades[pick(4)], weights[pick(5)], uint8_t(pick(2)), pick(3), uint8_t(pick(2))); break;
        case 2: object.AddPlay(animator, fades[pick(4)], weights[pick(5)], uint8_t(pick(2)), pick(2)); break;
        case 3: object.SetFade(animator, -fades[pick(4)], weights[pick(5)]); break;
        case 4: object.SetPaused(animator, uint8_t(pick(2))); break;
        case 5: object.SetKeepFinished(pick(2)); break;
        case 6: stranger.Update(); break;
        default: break;
        }
    };
    for (auto& animator : animators) object.AddPlay(animator.get(), 1, 1, 1, 0);
    for (int step = 0; step < 3000; ++step) {
        if (object.m_pPlays->Count() == 0) object.Play(animators[pick(4)].get(), 2, 0.5f, 1, pick(2), 0);
        Wait(pick(4) * 10);
        raised.clear();
        heardInUpdate.clear();
        const std::vector<CAnimPlay*> before = Plays(object);
        object.Update();
        ASSERT_EQ(heardInUpdate.size(), raised.size()) << "step " << step;
        for (size_t i = 0; i < raised.size(); ++i) {
            EXPECT_EQ(heardInUpdate[i].nValue, raised[i]) << "step " << step;
            EXPECT_NE(std::find(before.begin(), before.end(), heardInUpdate[i].pPlay), before.end()) << "step " << step;
            EXPECT_EQ(heardInUpdate[i].nAnimator, raised[i] >> 16) << "step " << step;
        }
        for (CAnimPlay* play : Plays(object)) {
            ASSERT_TRUE(std::isfinite(play->GetWeight())) << "step " << step;
            ASSERT_TRUE(std::isfinite(play->GetFade())) << "step " << step;
        }
        for (uint32_t n = 0; n < 4; ++n)
            for (float e : object.m_pMatrices[n].m) ASSERT_TRUE(std::isfinite(e)) << "step " << step;
    }
    EXPECT_GT(strangerRaised.size(), 0u);
}

}  // namespace
