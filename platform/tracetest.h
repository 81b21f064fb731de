// What tests use to read the trace of failed calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/results.h"

struct STraceEntry {
    std::string strFile;
    uint32_t nLine;
    HRESULT hr;
    std::string strText;
};

// The entries since the last clear, oldest first (at most the newest 4096).
std::vector<STraceEntry> PlatformTraceEntries();
// The texts of those entries, oldest first.
std::vector<std::string> PlatformTraceTexts();
void PlatformTraceClear();
