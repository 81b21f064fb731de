// The animator-event ring: animators push the event values of the frames their time
// passes, and the render object drains them after each play and hands them to its
// listener. Main thread only; no lock.
#pragma once

#include <cstdint>

class CAnimatorEvents {
public:
    static const int32_t s_nSlots = 256;

    CAnimatorEvents() : m_nWrite(0), m_nRead(0), m_nCount(0) {}
    ~CAnimatorEvents() {}
    CAnimatorEvents(const CAnimatorEvents&) = delete;
    CAnimatorEvents& operator=(const CAnimatorEvents&) = delete;

    // A full ring is reported ("Out of memory").
    void Push(uint32_t value);
    // The oldest value; an empty ring is reported ("Empty").
    uint32_t Pop();
    bool IsEmpty() const { return m_nCount == 0; }
    // Drops every value held.
    void Clear() { m_nWrite = m_nRead = m_nCount = 0; }

    // Create makes g_pcAnimatorEvents when it is null and keeps an existing one with its
    // contents; Destroy deletes it.
    static void Create();
    static void Destroy();

    uint32_t m_aEvents[s_nSlots];
    int32_t m_nWrite;  // the slot the next push fills
    int32_t m_nRead;   // the slot the next pop takes
    int32_t m_nCount;  // values held; m_nWrite = (m_nRead + m_nCount) mod 256
};

extern CAnimatorEvents* g_pcAnimatorEvents;
