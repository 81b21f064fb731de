#include "platform/trace.h"

#include <deque>
#include <mutex>

#include "platform/tracetest.h"

namespace {

// The debugger output of a headless program is this list; it keeps the newest entries
// so that a long run does not grow without bound.
const size_t l_nMaxEntries = 4096;
std::mutex l_cLock;
std::deque<STraceEntry> l_aEntries;

}  // namespace

HRESULT HresultTrace(const char* file, uint32_t line, HRESULT hr, const char* text) {
    std::lock_guard<std::mutex> lock(l_cLock);
    if (l_aEntries.size() == l_nMaxEntries) l_aEntries.pop_front();
    l_aEntries.push_back({file ? file : "", line, hr, text ? text : ""});
    return hr;
}

std::vector<STraceEntry> PlatformTraceEntries() {
    std::lock_guard<std::mutex> lock(l_cLock);
    return std::vector<STraceEntry>(l_aEntries.begin(), l_aEntries.end());
}

std::vector<std::string> PlatformTraceTexts() {
    std::lock_guard<std::mutex> lock(l_cLock);
    std::vector<std::string> texts;
    for (const STraceEntry& e : l_aEntries) texts.push_back(e.strText);
    return texts;
}

void PlatformTraceClear() {
    std::lock_guard<std::mutex> lock(l_cLock);
    l_aEntries.clear();
}
