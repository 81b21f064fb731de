// An animation play: one animator run on one render object with its own clock, speed,
// direction, loop flag, blending weight and fade rate.
//
// The clock is not a counter: the play keeps the game time (g_pcFrameTimer) at which its
// clock stood at zero and derives its time from the frame timer when asked, so pausing,
// changing speed or direction, or setting a phase only moves that start time.
#pragma once

#include <cstdint>

#include "vorn/canimator.h"
#include "vorn/linkedlistptr.h"
#include "vorn/objectnode.h"

// A node that the play's animator attached to, with what it keeps for the node (owned).
struct SAnimChannel {
    SObjectNode* m_pNode;
    CAttachedInfo* m_pInfo;
};

class CAnimPlay {
public:
    // Starts now (g_pcFrameTimer, which must exist). A weight or fade that is not finite
    // is taken as 0.
    CAnimPlay(CAnimator* animator, float weight, float fade, uint8_t loop, uint32_t direction);
    // Deletes the attachments; the animator is the game's.
    ~CAnimPlay();
    CAnimPlay(const CAnimPlay&) = delete;
    CAnimPlay& operator=(const CAnimPlay&) = delete;

    // The time from the clock: direction 0 forward, 1 backward, others stand still;
    // looping wraps at the length, otherwise the time stops at either end. A paused play
    // keeps its time.
    void UpdateTime();
    // Updates the time, hands it to the animator with the step since the previous Apply,
    // and lets the animator add its samples, with the play's weight, into the attached
    // nodes.
    void Apply();
    // Moves the start so that the clock goes on from the current time.
    void Resync();

    void SetPaused(uint8_t paused);
    uint8_t IsPaused() const { return m_bPaused; }
    // Seconds that one pass takes at the play's speed. Setting it sets the speed; a
    // duration or speed of 0.0001 or less (or a speed that is not finite) is reported.
    float GetDuration();
    void SetDuration(float duration);
    void SetSpeed(float speed);
    float GetSpeed() const { return m_fSpeed; }
    void SetDirection(uint32_t direction);
    uint32_t GetDirection() const { return m_nDirection; }
    // Position as a fraction of the length (0 for an animation of length 0).
    void SetPhase(float phase);
    float GetPhase();
    // Real time since the start, and what is left of the duration. The setters place the
    // clock so that the time stays within the animation.
    void SetElapsed(float elapsed);
    float GetElapsed();
    void SetRemaining(float remaining);
    float GetRemaining();
    // Keeps the phase.
    void SetLoop(uint8_t loop);
    uint8_t IsLoop() const { return m_bLoop; }
    void SetWeight(float weight);
    float GetWeight() const { return m_fWeight; }
    void SetFade(float fade);
    float GetFade() const { return m_fFade; }

    uint32_t m_nDirection;
    uint8_t m_bLoop;
    float m_fStart;      // game time at which the play's clock stands at zero
    float m_fSpeed;
    float m_fPrevTime;   // the time of the previous Apply
    float m_fTime;       // seconds from the animation's start
    float m_fWeight;
    float m_fFade;       // change of the weight per second
    uint8_t m_bPaused;
    CAttachedInfo* m_pGlobal;  // what the animator returned for the null node; owned
    CSimpleList<SAnimChannel>* m_pChannels;
    CAnimator* m_pAnimator;    // not owned
    // 1 until the first Apply and after the time jumped (a new phase, elapsed or
    // remaining time, or a restart by the render object, which sets it): the next Apply
    // then hands the animator no previous time, so that the frames between the old and
    // the new time do not count as passed.
    uint8_t m_bTimeJumped;
    // The way the time went since the previous Apply, each part unwrapped across the
    // loop's end as far as the clock ran in the direction the play then ran.
    float m_fTravel;
    // The game time at which the time was last taken from the clock, or the start was
    // moved to go on from it: how far the clock ran since tells how far the time went.
    float m_fTakenAt;

private:
    float Length() const;
    // Places the time at the phase without marking a jump.
    void PlacePhase(float phase);
    // Moves the start to the given time, which is a jump.
    void PlaceStart(float start);
};
