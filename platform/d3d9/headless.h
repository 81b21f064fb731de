// Shared by the headless Direct3D 9 sources: live counts, forced results, the trace and
// the creation log. Not for the engine or tests.
#pragma once

#include <atomic>
#include <string>
#include <vector>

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
// Traces the draw's call and keeps the draw.
void PlatformD3DRecordDraw(std::string call, SPlatformD3DDraw draw);
void PlatformD3DLogCreateDevice(const SPlatformD3DCreateDeviceCall& call);
uint32_t PlatformD3DPitchAlignment();

// Checks the presentation parameters of CreateDevice or Reset on the adapter and fills in
// the defaults the interface documents: in a window, a size of 0 takes the client size of
// the device window (or the focus window), at least 1, and an unknown format the
// desktop's; a back-buffer count of 0 becomes 1.
HRESULT PlatformD3DCompletePresentParameters(D3DPRESENT_PARAMETERS* parameters, HWND focusWindow,
                                             const SPlatformD3DAdapter& adapter);
// Exactly one kind of vertex processing; a pure device processes in hardware.
bool PlatformD3DValidBehavior(DWORD behaviorFlags);

// A new headless device on the Direct3D object, with a reference on it. The caps are the
// adapter's for the device type; the parameters have been completed.
IDirect3DDevice9* PlatformD3DNewDevice(IDirect3D9* direct3D, const SPlatformD3DAdapter& adapter, const D3DCAPS9& caps,
                                       HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters);

// What a device shares with the objects it creates: each holds a reference on the
// device, and those that keep Reset from working count themselves in resetBlockers
// while they live.
struct SPlatformD3DOwner {
    IDirect3DDevice9* device;
    std::atomic<int32_t>* resetBlockers;
};

// The levels of a whole chain, from the larger side halved down to 1.
UINT PlatformD3DFullChain(UINT width, UINT height);

// Bytes per pixel of a texture format; 0 for one the headless device does not hold.
UINT PlatformD3DFormatBytes(D3DFORMAT format);

// The objects of a device, with arguments the device has checked (texture levels are
// resolved, at least 1). An object whose memory would exceed what a headless device
// gives one object gets D3DERR_OUTOFVIDEOMEMORY.
HRESULT PlatformD3DNewVertexBuffer(const SPlatformD3DOwner& owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer);
HRESULT PlatformD3DNewIndexBuffer(const SPlatformD3DOwner& owner, UINT length, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DIndexBuffer9** buffer);
HRESULT PlatformD3DNewTexture(const SPlatformD3DOwner& owner, UINT width, UINT height, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
// A surface of a back buffer whose memory (rows of pitch bytes) the device keeps; the
// device cannot be reset while the surface lives, so the memory stays where it is.
IDirect3DSurface9* PlatformD3DNewBackBuffer(const SPlatformD3DOwner& owner, const D3DSURFACE_DESC& desc, BYTE* bits,
                                            UINT pitch);
IDirect3DVertexShader9* PlatformD3DNewVertexShader(const SPlatformD3DOwner& owner);

// What a draw needs of a vertex buffer: false for anything that is not a headless vertex
// buffer.
struct SPlatformD3DVertexBufferShape {
    IDirect3DDevice9* device;
    UINT length;
    uint64_t serial;
};
bool PlatformD3DVertexBufferShape(IDirect3DVertexBuffer9* buffer, SPlatformD3DVertexBufferShape* shape);
// A copy of size bytes from offset of a headless vertex buffer; false when they do not
// all lie inside it.
bool PlatformD3DVertexBufferBytes(IDirect3DVertexBuffer9* buffer, uint64_t offset, uint64_t size,
                                  std::vector<uint8_t>* bytes);
// A vertex buffer that is being freed leaves the streams of its device.
void PlatformD3DForgetVertexBuffer(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer);
// The effect pass open on the device ("Tex1.fx pass 0"), which its draws name; empty when
// none is.
void PlatformD3DSetEffectPass(IDirect3DDevice9* device, const std::string& pass);
// The description and memory of a headless surface, for StretchRect; false for any
// other object.
struct SPlatformD3DSurfaceBits {
    D3DSURFACE_DESC desc;
    BYTE* bits;
    UINT pitch;
};
bool PlatformD3DSurfaceBits(IDirect3DSurface9* surface, SPlatformD3DSurfaceBits* out);

// The memory of a texture level, for the D3DX loaders, which fill a texture of any pool
// as a driver would; null for a level that does not exist.
BYTE* PlatformD3DTextureBits(IDirect3DTexture9* texture, UINT level, UINT* pitch);
