// The abstract animator: it turns a time into weighted samples for the nodes of a model.
//
// A play attaches the animator to every node of its model (and once to null, for what
// the animator keeps per play), sets its time once per update and lets it animate each
// attached node into the node's transform.
#pragma once

#include <cstdint>

#include "vorn/objectnode.h"

// What CAnimator::Attach returns; the play owns and deletes it.
class CAttachedInfo {
public:
    CAttachedInfo() {}
    virtual ~CAttachedInfo();
    CAttachedInfo(const CAttachedInfo&) = delete;
    CAttachedInfo& operator=(const CAttachedInfo&) = delete;
};

class CAnimator {
public:
    explicit CAnimator(uint8_t absolute) : m_bAbsolute(absolute) {}
    virtual ~CAnimator();
    CAnimator(const CAnimator&) = delete;
    CAnimator& operator=(const CAnimator&) = delete;

    // What the animator keeps for the node in one play, or null when it does not animate
    // the node. A null node ends the play's attach sequence; the result is then the
    // play's global attachment.
    virtual CAttachedInfo* Attach(SObjectNode* node) = 0;
    // Adds the node's sample at the current time; info is what Attach gave for the node.
    virtual void Animate(SNodeTransform* out, CAttachedInfo* info) = 0;
    // Sets the time (seconds) of the play whose global attachment is given. delta is the
    // time that passed since the play's previous update, or negative when there was none
    // (the first update, or the time jumped). backward says that the time went down by
    // delta; the events of the frames passed are pushed to the event ring. previous, when
    // given, is the time that the play's previous update set, from which delta was
    // reckoned: the frames passed then start exactly at the frame that time stood in,
    // which seconds -/+ delta, rounded, can miss by a hair.
    virtual void SetTime(CAttachedInfo* global, float seconds, float delta, uint8_t loop, uint8_t backward = 0,
                         const float* previous = nullptr) = 0;
    // Length in seconds.
    virtual float GetLength() = 0;

    // 1 when the samples are absolute, 0 when they are added on top of other animation.
    uint8_t IsAbsolute() const { return m_bAbsolute; }

    uint8_t m_bAbsolute;
};

// True when the name, upper-cased, equals the upper-case key byte for byte. A null
// name matches nothing.
bool NameMatchesUpperKey(const char* name, const char* key);

// Holds an animator's named tracks. T has a CNameKey m_Name.
template <class T>
class CAnimator_Utility : public CAnimator {
public:
    CAnimator_Utility() : CAnimator(1), m_ppTracks(nullptr), m_nTracks(0) {}
    // Deletes the pointer array; the tracks belong to the derived animator.
    ~CAnimator_Utility() override {
        delete[] m_ppTracks;
        m_ppTracks = nullptr;
    }

    // The first track, in file order, whose name matches the node's name without regard
    // to case; null for a null node or when none matches.
    T* FindTrack(SObjectNode* node) const {
        if (!node) return nullptr;
        for (int32_t i = 0; i < m_nTracks; ++i)
            if (NameMatchesUpperKey(node->m_strName, m_ppTracks[i]->m_Name.m_strName)) return m_ppTracks[i];
        return nullptr;
    }

    T** m_ppTracks;
    int32_t m_nTracks;
};
