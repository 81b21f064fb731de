#include "vorn/canimplay.h"

#include <cmath>

#include "vorn/cframetimer.h"
#include "vorn/failreport.h"
#include "vorn/types3d/mathconst.h"

namespace {

// Speeds and durations must exceed this.
const float l_fSmallestRate = 0.0001f;

float Now() {
    if (!g_pcFrameTimer) FailReportHere("%s", "Failed g_pcFrameTimer!=NULL");
    return g_pcFrameTimer->GetTime();
}

// A weight or fade that is not a number the blending can use counts as none.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

CAnimPlay::CAnimPlay(CAnimator* animator, float weight, float fade, uint8_t loop, uint32_t direction)
    : m_nDirection(direction),
      m_bLoop(loop),
      m_fStart(0.0f),
      m_fSpeed(1.0f),
      m_fPrevTime(-1.0f),
      m_fTime(0.0f),
      m_fWeight(FiniteOrZero(weight)),
      m_fFade(FiniteOrZero(fade)),
      m_bPaused(0),
      m_pGlobal(nullptr),
      m_pChannels(new CSimpleList<SAnimChannel>),
      m_pAnimator(animator),
      m_bTimeJumped(1),
      m_fTravel(0.0f),
      m_fTakenAt(0.0f) {
    if (!animator) FailReportHere("%s", "Failed animator!=NULL");
    m_fStart = Now();
    m_fTakenAt = m_fStart;
}

CAnimPlay::~CAnimPlay() {
    for (CSimpleList<SAnimChannel>::SNode* node = m_pChannels->Next(nullptr); node; node = m_pChannels->Next(node))
        delete node->m_Item.m_pInfo;
    delete m_pGlobal;
    m_pGlobal = nullptr;
    delete m_pChannels;
    m_pChannels = nullptr;
}

float CAnimPlay::Length() const { return m_pAnimator->GetLength(); }

void CAnimPlay::UpdateTime() {
    if (m_bPaused) return;
    if (m_nDirection > 1) return;  // the clock stands still
    const float length = Length();
    const float before = m_fTime;
    const bool forward = m_nDirection == 0;
    if (!(length > 0.0f)) {
        // Nothing to wrap or clamp into: the animation has only its first frame.
        m_fTime = 0.0f;
        m_fTravel += m_fTime - before;
        return;
    }
    const float now = Now();
    const float e = (now - m_fStart) * m_fSpeed;
    const float ran = (now - m_fTakenAt) * m_fSpeed;
    m_fTakenAt = now;
    if (!m_bLoop) {
        m_fTime = forward ? Min(e, length) : Max(0.0f, length - e);
        m_fTravel += m_fTime - before;
        return;
    }
    // A negative whole number of loops (or a hair more) stands at the length itself, the
    // loop's start seen from its end.
    m_fTime = FModPositive(forward ? e : length - e, length);
    // The way the time went along the loop: of the moves that end where it is now, the one
    // nearest to what the clock ran since the time was last taken, in the play's direction.
    // A start just moved by a setter gives back the time it kept only to a rounding hair,
    // maybe a hair behind, which is then no move rather than a loop; a long wait counts
    // the whole loops it ran.
    float moved = m_fTime - before;
    moved += length * std::round(((forward ? ran : -ran) - moved) / length);
    m_fTravel += moved;
}

void CAnimPlay::Resync() {
    const float now = Now();
    m_fTakenAt = now;
    if (m_nDirection == 0 || m_nDirection == 2)
        m_fStart = now - m_fTime / m_fSpeed;
    else if (m_nDirection == 1)
        m_fStart = now + (m_fTime - Length()) / m_fSpeed;
}

void CAnimPlay::Apply() {
    UpdateTime();
    // The step since the previous Apply: where the time went, unwrapped across as many
    // loop ends as the way it went passed, so that its sign is the direction it went
    // (also when the direction changed since) and 0 means it stood still. The previous time
    // goes along, so that the animator starts the step exactly where the previous one ended.
    float delta = -1.0f;
    uint8_t backward = 0;
    const float* previous = nullptr;
    if (!m_bTimeJumped) {
        previous = &m_fPrevTime;
        delta = m_fTime - m_fPrevTime;
        const float length = Length();
        if (length > 0.0f) delta += length * std::round((m_fTravel - delta) / length);
        if (delta < 0.0f) {
            backward = 1;
            delta = -delta;
        }
    }
    m_bTimeJumped = 0;
    m_fTravel = 0.0f;
    m_pAnimator->SetTime(m_pGlobal, m_fTime, delta, m_bLoop, backward, previous);
    m_fPrevTime = m_fTime;
    SNodeTransform::s_fWeight = m_fWeight;
    for (CSimpleList<SAnimChannel>::SNode* node = m_pChannels->Next(nullptr); node; node = m_pChannels->Next(node))
        m_pAnimator->Animate(&node->m_Item.m_pNode->m_sTransform, node->m_Item.m_pInfo);
}

void CAnimPlay::SetPaused(uint8_t paused) {
    if (paused == m_bPaused) return;
    m_bPaused = paused;
    if (!paused) Resync();
}

float CAnimPlay::GetDuration() { return Length() / m_fSpeed; }

void CAnimPlay::SetDuration(float duration) {
    if (!(duration > l_fSmallestRate)) FailReportHere("%s", "Value should be >0");
    SetSpeed(Length() / duration);
}

void CAnimPlay::SetSpeed(float speed) {
    if (!(speed > l_fSmallestRate) || !std::isfinite(speed)) FailReportHere("%s", "Value should be >0");
    UpdateTime();
    m_fSpeed = speed;
    Resync();
}

void CAnimPlay::SetDirection(uint32_t direction) {
    UpdateTime();
    m_nDirection = direction;
    Resync();
}

void CAnimPlay::PlacePhase(float phase) {
    m_fTime = Length() * phase;
    Resync();
}

void CAnimPlay::SetPhase(float phase) {
    if (!std::isfinite(phase)) return;
    PlacePhase(phase);
    m_bTimeJumped = 1;
}

float CAnimPlay::GetPhase() {
    UpdateTime();
    const float length = Length();
    return length > 0.0f ? m_fTime / length : 0.0f;
}

void CAnimPlay::PlaceStart(float start) {
    m_fStart = start;
    UpdateTime();
    m_bTimeJumped = 1;
}

void CAnimPlay::SetElapsed(float elapsed) {
    if (!std::isfinite(elapsed)) return;
    // Backward, the time is length - elapsed x speed: kept within the animation.
    if (m_nDirection == 1) elapsed = Clamp(elapsed, 0.0f, GetDuration());
    PlaceStart(Now() - elapsed);
}

float CAnimPlay::GetElapsed() { return Now() - m_fStart; }

void CAnimPlay::SetRemaining(float remaining) {
    if (!std::isfinite(remaining)) return;
    if (m_nDirection == 1) {
        PlaceStart(Now() - remaining);
        return;
    }
    // Forward (or standing), the remaining time is what the duration has left after the
    // time elapsed since the start.
    const float duration = GetDuration();
    PlaceStart(Now() - (duration - Clamp(remaining, 0.0f, duration)));
}

float CAnimPlay::GetRemaining() { return GetDuration() - (Now() - m_fStart); }

void CAnimPlay::SetLoop(uint8_t loop) {
    const float phase = GetPhase();
    m_bLoop = loop;
    PlacePhase(phase);
}

void CAnimPlay::SetWeight(float weight) { m_fWeight = FiniteOrZero(weight); }

void CAnimPlay::SetFade(float fade) { m_fFade = FiniteOrZero(fade); }
