// Fuzz target: the BAN reader, on any bytes as an animation file, through the keyframed,
// offset and skeleton animators; each animation that loads is attached to a small node
// tree, has its time set forward, backward and across its loop, animates every attached
// node and fills the event ring, which is emptied after each input.
#include <vector>

#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzseeds.h"
#include "vorn/canimator_keyframedskeleton.h"
#include "vorn/canimatorevents.h"
#include "vorn/cvfs.h"
#include "vorn/utils.h"

namespace {

const int kNodes = sizeof(g_astrBanSeedNodes) / sizeof(g_astrBanSeedNodes[0]);

struct SNodeTree {
    SNodeTree() {
        for (int i = 0; i < kNodes; ++i) {
            a[i].m_strName = StrDup(g_astrBanSeedNodes[i]);
            a[i].m_pParent = g_anBanSeedParents[i] < 0 ? nullptr : &a[g_anBanSeedParents[i]];
            a[i].m_vPivot = CVector3(static_cast<float>(i), 1.0f, 0.0f);
        }
    }
    SObjectNode a[kNodes];
};

volatile float s_fSink;

void Exercise(CAnimator* pAnim, SNodeTree& tree) {
    std::vector<CAttachedInfo*> aInfos;
    for (SObjectNode& node : tree.a) aInfos.push_back(pAnim->Attach(&node));
    CAttachedInfo* pGlobal = pAnim->Attach(nullptr);

    const float l = pAnim->GetLength();
    const struct {
        float fSeconds, fDelta;
        uint8_t bLoop, bBackward;
    } aSteps[] = {
        {0.0f, -1.0f, 0, 0},         {l * 0.5f, l * 0.5f, 0, 0},  {l, l * 0.5f, 0, 0},
        {l * 0.1f, l * 0.2f, 1, 0},  // across the loop's end
        {l * 0.9f, l * 0.2f, 1, 1},  // backward across it
        {l * 0.25f, l * 3.0f, 1, 0}, {-l, -1.0f, 1, 0},         {l * 2.5f, 0.0f, 1, 1},
    };
    // From the second step on, the previous step's time goes along as a play hands it over.
    const float* pPrevious = nullptr;
    for (const auto& s : aSteps) {
        pAnim->SetTime(pGlobal, s.fSeconds, s.fDelta, s.bLoop, s.bBackward, pPrevious);
        pPrevious = &s.fSeconds;
        for (int i = 0; i < kNodes; ++i) {
            if (!aInfos[i]) continue;
            SNodeTransform& t = tree.a[i].m_sTransform;
            t.Reset();
            pAnim->Animate(&t, aInfos[i]);
            CMatrix4 m;
            s_fSink = tree.a[i].GetMatrix(&m)->m[12] + t.m_vScale.x;
        }
        while (!g_pcAnimatorEvents->IsEmpty()) s_fSink = static_cast<float>(g_pcAnimatorEvents->Pop());
    }
    for (CAttachedInfo* pInfo : aInfos) delete pInfo;
    delete pGlobal;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    CAnimatorEvents::Create();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static SNodeTree s_sTree;
    FuzzRun("input.ban", pData, nSize, [] {
        CVFS* pPrevious = CVFS::PushInstance("");
        // One reader of each kind; a refused file ends the first.
        for (int nKind = 0; nKind < 5; ++nKind) {
            CAnimator* pAnim;
            if (nKind == 0)
                pAnim = new CAnimator_Keyframed("input.ban");
            else if (nKind < 4)
                pAnim = new CAnimator_KeyframedOffset("input.ban", static_cast<uint32_t>(nKind - 1));
            else
                pAnim = new CAnimator_KeyframedSkeleton("input.ban");
            Exercise(pAnim, s_sTree);
            delete pAnim;
        }
        CVFS::PopInstance(pPrevious);
    });
    g_pcAnimatorEvents->Clear();
    return 0;
}
