// Keyframed animators: one named track of position, rotation and scale keys per node,
// read from a BAN file, plus events at frames. The offset animator rewrites the keys as
// differences from a reference pose, so that its samples add on top of other animation.
//
// BAN file, little-endian, strings zero-terminated:
//   "BAN ", version u16 (major in the high byte, at most 1.02), frame count u16, frames
//   per second u16, track count u16, the tracks, then from 1.02 an event count u16 and
//   that many events (frame u32, value u32).
//   A track: its name (at most 255 characters, matched against node names without regard
//   to case); from 1.01 a default position (3 x f32); the position keys; from 1.01 a
//   default rotation (x, y, z, w f32); the rotation keys; from 1.01 a default scale
//   (3 x f32); the scale keys. A key list is a count u16 and per key a frame u16 and the
//   value (3 or 4 x f32), in increasing frame order.
#pragma once

#include <cstdint>

#include "vorn/canimator.h"
#include "vorn/objectnode.h"
#include "vorn/utils.h"

struct SAnimEvent {
    uint32_t m_nFrame;
    uint32_t m_nValue;  // opaque: it reaches the game through the event ring
};

template <class T>
struct SKeyframe {
    SKeyframe() {}  // the value is unset

    float m_fInvInterval;  // 1 / frames to the next key (0 when that is not positive)
    int32_t m_nFrame;
    T m_Value;
};

// One key list of a track. Used with T = CVector3 (positions, scales) and CQuaternion.
template <class T>
class CKeyTrack {
public:
    CKeyTrack(int32_t count, int32_t length);
    ~CKeyTrack();
    CKeyTrack(const CKeyTrack&) = delete;
    CKeyTrack& operator=(const CKeyTrack&) = delete;

    // Computes the key intervals' reciprocals once the keys are read; keys at or past the
    // length are dropped, and the last kept key's interval runs to the first key of the
    // next loop.
    void Prepare();

    // The value at time t (frames) into out, which is returned; null when the list has
    // no keys. cache (may be null) holds the key at which the previous sample was found,
    // where the search starts. Looping, t wraps into the length; otherwise times before
    // the first or after the last key give that key's value.
    T* Sample(T* out, int32_t* cache, float t, uint8_t loop) const;

    SKeyframe<T>* m_pKeys;  // new[]; null without keys
    int32_t m_nKeys;
    int32_t m_nLength;      // the animation's length in frames
};

// One named track and its default pose.
class CKeyframedAnimation {
public:
    explicit CKeyframedAnimation(const char* name);
    // Deletes the three key lists.
    ~CKeyframedAnimation();
    CKeyframedAnimation(const CKeyframedAnimation&) = delete;
    CKeyframedAnimation& operator=(const CKeyframedAnimation&) = delete;

    CNameKey m_Name;  // upper-cased
    CKeyTrack<CVector3>* m_pPos;
    CKeyTrack<CVector3>* m_pScale;
    CKeyTrack<CQuaternion>* m_pRot;
    CVector3 m_vDefaultPos;
    CQuaternion m_qDefaultRot;
    CVector3 m_vDefaultScale;
};

// The keyframed animators' attachment to one node of a play: its track and where each
// key list's last sample was found.
class CAttachment_Keyframed : public CAttachedInfo {
public:
    explicit CAttachment_Keyframed(CKeyframedAnimation* track)
        : m_pTrack(track), m_nPosKey(0), m_nScaleKey(0), m_nRotKey(0) {}

    CKeyframedAnimation* m_pTrack;  // not owned
    int32_t m_nPosKey;
    int32_t m_nScaleKey;
    int32_t m_nRotKey;
};

class CAnimator_Keyframed : public CAnimator_Utility<CKeyframedAnimation> {
public:
    // Reads the BAN file through g_pcVFS; every failure is reported.
    explicit CAnimator_Keyframed(const char* file);
    ~CAnimator_Keyframed() override;

    // An attachment for the node's track; null for a null node or one without a track.
    CAttachedInfo* Attach(SObjectNode* node) override;
    // Adds the attachment's position, scale and rotation at the current frame; a key
    // list without keys adds no such component.
    void Animate(SNodeTransform* out, CAttachedInfo* info) override;
    // Sets the current frame and loop flag and pushes the events of the frames that the
    // time passed: going forward the frames above the previous time's whole frame up to
    // the current one's, going backward the frames from the current time's whole frame
    // up to below the previous one's; without a previous time the current time's whole
    // frame. Looping, frames wrap at the frame count, each event fires at most once per
    // call, and the frames passed first fire first (each part in file order).
    void SetTime(CAttachedInfo* global, float seconds, float delta, uint8_t loop, uint8_t backward = 0,
                 const float* previous = nullptr) override;
    // Frame count / frames per second; 0 when the frames per second are 0.
    float GetLength() override;

    // Pushes the value to g_pcAnimatorEvents while it has room; with no ring, or a full
    // one, the value is dropped.
    void PushEvent(uint32_t value);

    int32_t m_nFrames;
    uint8_t m_bLoop;    // of the last SetTime
    float m_fFrame;     // the current time in frames
    float m_fFps;
    SAnimEvent* m_pEvents;
    int32_t m_nEvents;
    char* m_strFile;

private:
    void PushEventsPassed(float seconds, float delta, uint8_t loop, uint8_t backward, const float* previous);
    void PushEventsBetween(int64_t first, int64_t last);
};

// The keys relative to a reference pose. Mode 0: the track's default pose; 1: its first
// key; 2: its last key (per key list). The samples are additive.
class CAnimator_KeyframedOffset : public CAnimator_Keyframed {
public:
    CAnimator_KeyframedOffset(const char* file, uint32_t mode);
};
