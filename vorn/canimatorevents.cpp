/*
 * Keeps event values in a fixed circular buffer, oldest out first, behind one global pointer that
 * stays null until Create runs.
 */
#include "vorn/canimatorevents.h"

#include "vorn/failreport.h"

CAnimatorEvents* g_pcAnimatorEvents = nullptr;

void CAnimatorEvents::Push(uint32_t value) {
    if (m_nCount >= s_nSlots) FailReportHere("%s", "Out of memory");
    m_aEvents[m_nWrite] = value;
    ++m_nCount;
    // The mask wraps because 256 is a power of two: after slot 255, 256 & 255 gives 0.
    m_nWrite = (m_nWrite + 1) & (s_nSlots - 1);
}

uint32_t CAnimatorEvents::Pop() {
    if (m_nCount < 1) FailReportHere("%s", "Empty");
    const uint32_t value = m_aEvents[m_nRead];
    --m_nCount;
    m_nRead = (m_nRead + 1) & (s_nSlots - 1);
    return value;
}

void CAnimatorEvents::Create() {
    if (!g_pcAnimatorEvents) g_pcAnimatorEvents = new CAnimatorEvents;
}

void CAnimatorEvents::Destroy() {
    if (!g_pcAnimatorEvents) return;
    delete g_pcAnimatorEvents;
    g_pcAnimatorEvents = nullptr;
}
