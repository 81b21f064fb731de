/*
 * Plays and blends animations on one instance of a model and keeps the resulting node matrices.
 * Play and AddPlay put entries into m_pPlays; Update advances their weights, drops or pauses the
 * faded-out ones, lets the rest add into the model's shared node transforms and turns these into
 * m_pMatrices. GetPosition, GetOffsetRotation and GetBone give access to the matrices of the last
 * Update, which are identity before the first. The accessors at the end reach an animator's first
 * play through FindPlay. g_pcFrameTimer must exist before a play is added, restarted or updated.
 */
#include "vorn/crenderobject.h"

#include <cmath>

#include "vorn/canimator.h"
#include "vorn/canimatorevents.h"
#include "vorn/cframetimer.h"
#include "vorn/cmodel.h"
#include "vorn/cmodelmanager.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"
#include "vorn/utils.h"

// Shared by all render objects; null except while an Update is applying its plays.
CRenderObject* CRenderObject::s_pUpdating = nullptr;

namespace {

CFrameTimer* FrameTimer() {
    if (!g_pcFrameTimer) FailReportHere("%s", "Failed g_pcFrameTimer!=NULL");
    return g_pcFrameTimer;
}

// A weight or fade that is not a number the blending can use counts as none.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// The first play's answer to get, or none without a play.
template <typename R, typename Getter>
R AskPlay(CAnimPlay* play, Getter get, R none) {
    return play ? (play->*get)() : none;
}

// Gives the first play the value through set; without a play nothing happens.
template <typename T, typename Setter>
void TellPlay(CAnimPlay* play, Setter set, T value) {
    if (play) (play->*set)(value);
}

}  // namespace

CRenderObjectListener::~CRenderObjectListener() {}

// The caller's model gets no reference here and the destructor does not release it. It must not be
// null, since Init reads its node count.
CRenderObject::CRenderObject(CModel* model, uint8_t withOffset) : m_pModel(model), m_bOwnsModel(0) {
    Init(withOffset);
}

CRenderObject::CRenderObject(const char* name, uint8_t withOffset) : m_bOwnsModel(1) {
    if (!g_pcModelMan) FailReportHere("%s", "Failed g_pcModelMan!=NULL");
    m_pModel = g_pcModelMan->GetModel(name);
    Init(withOffset);
}

void CRenderObject::Init(uint8_t withOffset) {
    m_pOffsetNode = nullptr;
    m_pListener = nullptr;
    m_nKeepFinished = 0;
    m_vPos = CVector3(0.0f, 0.0f, 0.0f);
    m_vScale = CVector3(1.0f, 1.0f, 1.0f);
    MatrixIdentity(m_mRotation);
    // Read before the first ApplyWorldMatrix by GetOffsetRotation.
    MatrixIdentity(m_mWorld);
    // A model of 12 nodes with the offset node gets 13 matrices, the offset node's at index 12,
    // which is m_nNodes.
    uint32_t count = m_pModel->m_nNodes;
    if (withOffset) {
        m_pOffsetNode = new SObjectNode;
        m_pOffsetNode->m_strName = StrDup("$OFFSET$");
        ++count;
    }
    m_pMatrices = new CMatrix4[count];
    for (uint32_t i = 0; i < count; ++i) m_pMatrices[i] = IdentityMatrix();
    m_pPlays = new CSimpleList<CAnimPlay*>;
    m_pNextUpdating = nullptr;
    m_bUpdating = 0;
}

CRenderObject::~CRenderObject() {
    if (m_bUpdating) FailReportHere("%s", "CRenderObject used inside its own Update");
    // The plays' channels point at the offset node and the model's nodes, so the plays are deleted
    // before the offset node and before the model is released.
    while (SPlayNode* node = m_pPlays->Next(nullptr)) {
        delete node->m_Item;
        m_pPlays->RemoveHead();
    }
    delete m_pPlays;
    m_pPlays = nullptr;
    delete[] m_pMatrices;
    m_pMatrices = nullptr;
    delete m_pOffsetNode;
    m_pOffsetNode = nullptr;
    if (m_bOwnsModel && g_pcModelMan) g_pcModelMan->ReleaseModel(m_pModel);
}

void CRenderObject::RemovePlayAfter(SPlayNode* prev) {
    SPlayNode* node = m_pPlays->Next(prev);
    CAnimPlay* play = node->m_Item;
    m_pPlays->RemoveAfter(prev);
    // A listener may be walking this play or its events: it goes when the update ends.
    if (m_bUpdating)
        m_aRemoved.push_back(play);
    else
        delete play;
}

// One pass settles the existing plays, then a new one is added unless restartOnly is set. With
// weight 0 and fade 2, the new play needs 0.5 of the timer's units to reach 1, while the others
// lose weight at the same rate. Under restartOnly the other plays are still faded, paused or
// removed, even when no play of the animator is found.
CAnimPlay* CRenderObject::Play(CAnimator* animator, float fade, float weight, uint8_t loop, uint32_t direction,
                               uint8_t restartOnly) {
    fade = FiniteOrZero(fade);
    weight = FiniteOrZero(weight);
    uint8_t restarted = 0;
    SPlayNode* prev = nullptr;
    for (SPlayNode* node = m_pPlays->Next(nullptr); node;) {
        SPlayNode* next = node->m_pNext;
        CAnimPlay* play = node->m_Item;
        // Only the first match restarts; a second play of the same animator is treated like the
        // others below.
        if (restartOnly && !restarted && play->m_pAnimator == animator) {
            restarted = 1;
            play->m_bPaused = 0;
            play->m_fFade = fade;
            play->m_fWeight = weight;
            play->m_nDirection = direction;
            play->m_bLoop = loop;
            play->m_fStart = FrameTimer()->GetTime();
            // The frames between the old and the new time were not passed.
            play->m_bTimeJumped = 1;
        } else if (weight < 1.0f) {
            // The negative rate makes Update lower the weight. Paused plays get it too, but their
            // weight stands while they are paused.
            play->m_fFade = -fade;
        } else if (m_nKeepFinished == 0) {
            // prev stays where it is, because after the removal next follows it directly.
            RemovePlayAfter(prev);
            node = next;
            continue;
        } else {
            play->m_bPaused = 1;
        }
        prev = node;
        node = next;
    }
    if (restartOnly) return nullptr;
    // The rate of 1 lasts until time passes in an Update: a delta of 0.02 gives a weight of 1.02,
    // which is cut back to 1 and the rate set to 0.
    if (weight >= 1.0f) weight = fade = 1.0f;
    return AddPlay(animator, fade, weight, loop, direction);
}

CAnimPlay* CRenderObject::AddPlay(CAnimator* animator, float fade, float weight, uint8_t loop, uint32_t direction) {
    CAnimPlay* play = new CAnimPlay(animator, weight, fade, loop, direction);
    // Attached in node order, offset node last; the channel list is built from the back
    // so that it keeps that order.
    std::vector<SAnimChannel> channels;
    for (uint32_t i = 0; i < m_pModel->m_nNodes; ++i) {
        SObjectNode* node = &m_pModel->m_pNodes[i];
        if (CAttachedInfo* info = animator->Attach(node)) channels.push_back({node, info});
    }
    if (m_pOffsetNode)
        if (CAttachedInfo* info = animator->Attach(m_pOffsetNode)) channels.push_back({m_pOffsetNode, info});
    for (auto it = channels.rbegin(); it != channels.rend(); ++it) play->m_pChannels->AddHead(*it);
    play->m_pGlobal = animator->Attach(nullptr);
    play->m_fStart = FrameTimer()->GetTime();
    if (animator->IsAbsolute())
        m_pPlays->AddHead(play);
    else
        m_pPlays->AddTail(play);
    return play;
}

void CRenderObject::Stop(CAnimator* animator) {
    SPlayNode* prev = nullptr;
    for (SPlayNode* node = m_pPlays->Next(nullptr); node; prev = node, node = node->m_pNext) {
        if (node->m_Item->m_pAnimator == animator) {
            // The loop must end here, because node has left the list and its link can no longer be
            // followed.
            RemovePlayAfter(prev);
            return;
        }
    }
}

void CRenderObject::SetFade(CAnimator* animator, float fade, float weight) {
    CAnimPlay* play = FindPlay(animator);
    if (!play) return;
    // A weight that is not finite becomes 0 and is therefore set, while -1 leaves the present
    // weight alone.
    weight = FiniteOrZero(weight);
    if (weight >= 0.0f) play->SetWeight(weight);
    play->SetFade(fade);
}

// Absolute plays enter the list at the head and others at the tail, so of two plays of one
// absolute animator this finds the newer, and of two plays of another animator the older.
CAnimPlay* CRenderObject::FindPlay(CAnimator* animator) const {
    for (SPlayNode* node = m_pPlays->Next(nullptr); node; node = node->m_pNext)
        if (node->m_Item->m_pAnimator == animator) return node->m_Item;
    return nullptr;
}

bool CRenderObject::IsInList(CAnimPlay* play) const { return m_pPlays->Find(play) != nullptr; }

// The order of the steps is fixed: reset the transforms, advance the weights, settle finished
// plays, apply the rest, then make the matrices. The plays add into the transforms, so the reset
// comes first; the matrices are this object's own copy, because the next object of the same model
// resets the transforms again.
void CRenderObject::Update() {
    // The node transforms are the model's: no other update of the same model may run
    // while this one fills them, nor this object change under its own update.
    for (CRenderObject* other = s_pUpdating; other; other = other->m_pNextUpdating)
        if (other->m_pModel == m_pModel)
            FailReportHere("%s", "CRenderObject used inside its own Update");

    const uint32_t nodes = m_pModel->m_nNodes;
    for (uint32_t i = 0; i < nodes; ++i) m_pModel->m_pNodes[i].m_sTransform.Reset();
    if (m_pOffsetNode) m_pOffsetNode->m_sTransform.Reset();

    // With no time passed the weights stand, also at an infinite fade rate.
    const float delta = FrameTimer()->GetDelta();
    // Zero times an infinite rate would be NaN, which passes neither weight test below, so the
    // play would be neither capped nor finished.
    if (delta != 0.0f)
        for (SPlayNode* node = m_pPlays->Next(nullptr); node; node = node->m_pNext) {
            CAnimPlay* play = node->m_Item;
            if (!play->m_bPaused) play->m_fWeight = play->m_fWeight + delta * play->m_fFade;
        }

    SPlayNode* prev = nullptr;
    for (SPlayNode* node = m_pPlays->Next(nullptr); node;) {
        SPlayNode* next = node->m_pNext;
        CAnimPlay* play = node->m_Item;
        if (!play->m_bPaused) {
            // A rising play is capped: 0.9 at rate 2 with a delta of 0.1 gives 1.1, then 1 with
            // rate 0. One that starts at weight 0 is kept, since the test for finished plays
            // covers only rates that are not positive.
            if (play->m_fFade > 0.0f) {
                if (play->m_fWeight > 1.0f) {
                    play->m_fWeight = 1.0f;
                    play->m_fFade = 0.0f;
                }
            } else if (play->m_fWeight <= 0.0f) {
                // A play at 0.1 with rate -2 and a delta of 0.1 falls to -0.1 and ends here.
                if (m_nKeepFinished == 0) {
                    // The plays before it are settled already, so going on from here is
                    // the same as starting the pass again.
                    RemovePlayAfter(prev);
                    node = next;
                    continue;
                }
                play->m_bPaused = 1;
            }
        }
        prev = node;
        node = next;
    }

    // Listeners run inside this walk: the plays it applies are those of its start, so
    // that plays added meanwhile apply from the next update, and plays taken out
    // meanwhile are skipped and deleted once it is over.
    m_bUpdating = 1;
    // Joining the chain of running updates lets a listener update an object of another model,
    // while one of the same model is caught by the check at the top.
    m_pNextUpdating = s_pUpdating;
    s_pUpdating = this;
    m_aWalk.clear();
    for (SPlayNode* node = m_pPlays->Next(nullptr); node; node = node->m_pNext) m_aWalk.push_back(node->m_Item);
    for (CAnimPlay* play : m_aWalk) {
        // A play removed by a listener can still be read here, because RemovePlayAfter parks it in
        // m_aRemoved while m_bUpdating is set.
        if (play->m_bPaused || !IsInList(play)) continue;
        // Values pushed outside an update are not this play's.
        if (g_pcAnimatorEvents) g_pcAnimatorEvents->Clear();
        play->Apply();
        // Events are told before the next play applies, so that each value reaches the listener
        // with the play that raised it.
        TellEvents(play);
    }
    s_pUpdating = m_pNextUpdating;
    m_pNextUpdating = nullptr;
    m_bUpdating = 0;
    for (CAnimPlay* play : m_aRemoved) delete play;
    m_aRemoved.clear();

    for (uint32_t i = 0; i < nodes; ++i) m_pModel->m_pNodes[i].GetMatrix(&m_pMatrices[i]);
    if (m_pOffsetNode) m_pOffsetNode->GetMatrix(&m_pMatrices[nodes]);
}

// The ring is emptied into a local array first, because a handler may update another object, and
// that Update clears the ring before each play it applies.
void CRenderObject::TellEvents(CAnimPlay* play) {
    if (!g_pcAnimatorEvents) return;
    if (!m_pListener) {
        g_pcAnimatorEvents->Clear();
        return;
    }
    uint32_t values[CAnimatorEvents::s_nSlots];
    int32_t count = 0;
    while (!g_pcAnimatorEvents->IsEmpty()) values[count++] = g_pcAnimatorEvents->Pop();
    g_pcAnimatorEvents->Clear();
    for (int32_t i = 0; i < count; ++i) m_pListener->OnEvent(play, values[i]);
}

// The leftmost factor applies first: with scale 2, no rotation and position x 5, a point at x 1
// goes to 7.
void CRenderObject::ApplyWorldMatrix() {
    CMatrix4 scaling, translation, scaled;
    MatrixScaling(scaling, m_vScale.x, m_vScale.y, m_vScale.z);
    MatrixTranslation(translation, m_vPos);
    MatrixMultiply(scaled, scaling, m_mRotation);
    MatrixMultiply(m_mWorld, scaled, translation);
    grSetWorldMatrix(&m_mWorld);
}

// Without applyWorld the point goes through the world matrix that was set last, which may be
// another object's. The offset matrix applies before it.
CVector3* CRenderObject::GetPosition(CVector3* out, uint8_t applyWorld) {
    CVector3 p(0.0f, 0.0f, 0.0f);
    if (applyWorld) ApplyWorldMatrix();
    if (m_pOffsetNode) p *= m_pMatrices[m_pModel->m_nNodes];
    p *= *grGetWorldMatrix();
    *out = p;
    return out;
}

CMatrix4* CRenderObject::GetOffsetRotation(CMatrix4* out) const {
    if (!m_pOffsetNode) {
        MatrixIdentity(*out);
        return out;
    }
    CMatrix4 product;
    // m_mWorld is the matrix of this object's last ApplyWorldMatrix, not the graphics layer's
    // current one.
    MatrixMultiply(product, m_mWorld, m_pMatrices[m_pModel->m_nNodes]);
    // Clearing the fourth row and column leaves the 3x3 part, in which the object's scale remains.
    for (int i : {3, 7, 11, 12, 13, 14}) product.m[i] = 0.0f;
    product.m[15] = 1.0f;
    *out = product;
    return out;
}

// Searches the model's nodes, not the added offset node. The matrix pointer leads into
// m_pMatrices, so a later Update changes the value behind it, and the bone must not be used once
// the object is gone.
SRenderBone* CRenderObject::GetBone(SRenderBone* out, const char* name) {
    SObjectNode* node = m_pModel->FindNode(name);
    if (!node) FailReportHere("Bone %s not found", name);
    out->m_pNode = node;
    // The pointer difference is the node's index, and m_pMatrices has the same order.
    out->m_pMatrix = &m_pMatrices[node - m_pModel->m_pNodes];
    return out;
}

// This and the accessors below reach a single play, so further plays of the same animator keep
// their settings.
void CRenderObject::SetPaused(CAnimator* animator, uint8_t paused) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetPaused, paused);
}

// A missing play reads as paused; FindPlay tells the two cases apart.
uint8_t CRenderObject::IsPaused(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::IsPaused, uint8_t(1));
}

float CRenderObject::GetDuration(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::GetDuration, -1.0f);
}

void CRenderObject::SetDuration(CAnimator* animator, float duration) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetDuration, duration);
}

void CRenderObject::SetDirection(CAnimator* animator, uint32_t direction) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetDirection, direction);
}

uint32_t CRenderObject::GetDirection(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::GetDirection, 2u);
}

void CRenderObject::SetSpeed(CAnimator* animator, float speed) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetSpeed, speed);
}

float CRenderObject::GetSpeed(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::GetSpeed, -1.0f);
}

void CRenderObject::SetPhase(CAnimator* animator, float phase) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetPhase, phase);
}

float CRenderObject::GetPhase(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::GetPhase, -1.0f);
}

void CRenderObject::SetElapsed(CAnimator* animator, float elapsed) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetElapsed, elapsed);
}

float CRenderObject::GetElapsed(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::GetElapsed, -1.0f);
}

void CRenderObject::SetRemaining(CAnimator* animator, float remaining) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetRemaining, remaining);
}

float CRenderObject::GetRemaining(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::GetRemaining, -1.0f);
}

void CRenderObject::SetLoop(CAnimator* animator, uint8_t loop) {
    TellPlay(FindPlay(animator), &CAnimPlay::SetLoop, loop);
}

// The answer 0 covers both a play that does not loop and no play.
uint8_t CRenderObject::IsLoop(CAnimator* animator) const {
    return AskPlay(FindPlay(animator), &CAnimPlay::IsLoop, uint8_t(0));
}
