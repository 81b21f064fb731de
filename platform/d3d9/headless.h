// Shared by the headless Direct3D 9 sources: live counts, forced results, the trace and
// the creation log. Not for the engine or tests.
#pragma once

#include <atomic>
#include <string>

#include "platform/d3d9/d3d9script.h"

// The live counter of a kind, for CPlatformObject.
std::atomic<int32_t>* PlatformD3DLiveCounter(EPlatformD3DObject kind);

// Counts a call of the method and, when a forced result falls due, takes it.
bool PlatformD3DTakeForced(const char* method, HRESULT* hr);

// Runs a method's work unless a forced failure is due; a forced success code replaces a
// successful result.
template <class Work>
HRESULT PlatformD3DAnswer(const char* method, Work work) {
    HRESULT forced;
    const bool isForced = PlatformD3DTakeForced(method, &forced);
    if (isForced && FAILED(forced)) return forced;
    const HRESULT hr = work();
    return isForced && SUCCEEDED(hr) ? forced : hr;
}

void PlatformD3DTraceAppend(std::string call);
void PlatformD3DLogCreateDevice(const SPlatformD3DCreateDeviceCall& call);

// A new headless device on the Direct3D object, with a reference on it.
IDirect3DDevice9* PlatformD3DNewDevice(IDirect3D9* direct3D, const D3DPRESENT_PARAMETERS& parameters);
