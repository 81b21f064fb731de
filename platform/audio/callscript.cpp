/*
 * Holds a locked list of countdowns, which Set extends and Next steps and consumes.
 */
#include "platform/audio/callscript.h"

void CCallScript::Set(const char* call, HRESULT hr, uint32_t nth) {
    std::lock_guard<std::mutex> lock(m_cLock);
    // 0 counts as 1, since the decrement in Next would wrap it round.
    m_aEntries.push_back({call, hr, nth == 0 ? 1 : nth});
}

HRESULT CCallScript::Next(const char* call) {
    std::lock_guard<std::mutex> lock(m_cLock);
    HRESULT result = S_OK;
    for (auto it = m_aEntries.begin(); it != m_aEntries.end();) {
        // Every entry for this call counts down; if two fall due together, the one set later wins.
        if (it->strCall == call && --it->nLeft == 0) {
            result = it->hr;
            it = m_aEntries.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

void CCallScript::Clear() {
    std::lock_guard<std::mutex> lock(m_cLock);
    m_aEntries.clear();
}
