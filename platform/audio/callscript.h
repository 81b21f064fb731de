// Scripted results of the audio stand-ins: a test names a call and the result that its
// n-th next use returns. A failure code makes the call fail without effect; a success
// code lets it do its work and return that code.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/results.h"

class CCallScript {
public:
    // The nth next call of `call` (1: the next one) returns hr.
    void Set(const char* call, HRESULT hr, uint32_t nth);
    // Counts one call of `call`: the scripted result that falls due, else S_OK.
    HRESULT Next(const char* call);
    void Clear();

private:
    struct SEntry {
        std::string strCall;
        HRESULT hr;
        uint32_t nLeft;
    };
    std::mutex m_cLock;
    std::vector<SEntry> m_aEntries;
};
