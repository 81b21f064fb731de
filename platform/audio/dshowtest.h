// What tests use to script and inspect the DirectShow stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/dshow.h"

#define PLATFORM_DSHOW_STOPPED 0
#define PLATFORM_DSHOW_PAUSED 1
#define PLATFORM_DSHOW_RUNNING 2

struct SDShowGraphState {
    std::string strFile;  // the file rendered, empty before RenderFile succeeded
    int32_t nState;       // PLATFORM_DSHOW_*
    LONGLONG nPosition;   // now
    LONGLONG nStop;
    LONGLONG nDuration;
    LONG nVolume;
    LONG nBalance;
    int32_t nAudioCalls;  // put_Volume and put_Balance calls that succeeded
};

// The state of a live graph; false for a pointer that is no live graph.
bool PlatformDShowInspect(IGraphBuilder* graph, SDShowGraphState* state);

// The nth next call of the named method ("RenderFile", "Run", "GetCurrentPosition",
// "QueryInterface", ...), on any graph, returns hr.
void PlatformDShowScript(const char* call, HRESULT hr, uint32_t nth = 1);
void PlatformDShowClearScript();

int32_t PlatformDShowLiveGraphs();
