// What tests use to script and inspect the DirectSound stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/dsound.h"

// The byte that fresh and restored buffer memory holds.
#define PLATFORM_DS_FRESH_BYTE 0xA5u

struct SDsBufferState {
    // First, so that the packed record's fields lie at their natural alignment.
    WAVEFORMATEX sFormat;
    DWORD nFlags;
    bool bPrimary;
    DWORD nSize;
    const uint8_t* pBytes;  // nSize bytes, shared with duplicates
    bool bPlaying;
    bool bLooping;
    bool bLost;
    DWORD nPosition;  // the play position now
    LONG nVolume;
    LONG nPan;
    DWORD nFrequency;  // as set (0: the format's rate)
    int32_t nLocks;    // locks not yet unlocked
};

// The state of a live buffer; false for a pointer that is no live buffer.
bool PlatformDsInspect(IDirectSoundBuffer* buffer, SDsBufferState* state);

// Loses the buffer: it stops, its status shows DSBSTATUS_BUFFERLOST, Play and Lock fail
// with DSERR_BUFFERLOST, and its next `failedRestores` calls of Restore fail too
// (PLATFORM_DS_LOST_FOREVER: every one).
#define PLATFORM_DS_LOST_FOREVER (-1)
bool PlatformDsLoseBuffer(IDirectSoundBuffer* buffer, int32_t failedRestores);

// The nth next call of the named function or method (by its name, such as
// "DirectSoundCreate8", "CreateSoundBuffer", "SetVolume"), on any object, returns hr.
void PlatformDsScript(const char* call, HRESULT hr, uint32_t nth = 1);
void PlatformDsClearScript();

// Play, Stop, SetVolume, SetPan, SetFrequency and SetCurrentPosition calls on buffers,
// oldest first (at most the newest 4096): the buffer, the method, its value (the play
// flags for Play) and its result.
struct SDsCall {
    const IDirectSoundBuffer* pBuffer;
    std::string strCall;
    int64_t nValue;
    HRESULT hr;
};
std::vector<SDsCall> PlatformDsCalls();
void PlatformDsClearCalls();

int32_t PlatformDsLiveDevices();
int32_t PlatformDsLiveBuffers();
