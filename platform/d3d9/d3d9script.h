// What tests use to script and inspect the headless Direct3D 9.
//
// The script describes the machine: its adapters with the display formats each device
// type accepts, the fullscreen modes, the desktop mode, the depth formats and the caps.
// A Direct3D object answers from the script as it was when the object was created. Any
// method that returns a result code can be forced to return another one; the device
// records what it is asked to do in one trace shared by all devices.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/d3d9/d3d9.h"

// CheckDeviceType accepts the display format for the device type, windowed or not. The
// back-buffer format is not checked.
struct SPlatformD3DDisplaySupport {
    D3DDEVTYPE type;
    D3DFORMAT format;
    bool windowed;
};

// A depth-stencil format that CheckDeviceFormat accepts, and whether
// CheckDepthStencilMatch accepts it with any render target.
struct SPlatformD3DDepthFormat {
    D3DFORMAT format;
    bool matches;
};

struct SPlatformD3DAdapter {
    // Copied into the identifier's Description, at most 512 bytes, zero-padded; 512
    // bytes or more leave it without a terminator.
    std::string description;
    std::vector<SPlatformD3DDisplaySupport> support;
    // Fullscreen modes; each format lists its own in this order.
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop = {};
    std::vector<SPlatformD3DDepthFormat> depthFormats;
    // Returned by GetDeviceCaps for every supported device type, with DeviceType and
    // AdapterOrdinal filled in.
    D3DCAPS9 caps = {};
    // The multisample types that CreateDevice and Reset accept besides
    // D3DMULTISAMPLE_NONE; any other gives D3DERR_NOTAVAILABLE.
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
};

struct SPlatformD3DScript {
    // Direct3DCreate9 returns null, as without a Direct3D 9 runtime.
    bool bCreateFails = false;
    std::vector<SPlatformD3DAdapter> adapters;
};

// One HAL adapter "Headless Display Adapter": X8R8G8B8 windowed and fullscreen, modes
// 640x480, 800x600 and 1024x768 at 60 Hz, desktop 1024x768 X8R8G8B8, D24S8 matching,
// vertex and pixel shader 2.0, textures up to 4096 x 4096 of any size, 2, 4 and 8
// samples.
SPlatformD3DScript PlatformD3DDefaultScript();
void PlatformD3DSetScript(const SPlatformD3DScript& script);

// The default script, no forced results, an empty trace, an empty creation log and a
// pitch alignment of 4.
void PlatformD3DReset();

// The nth call from now of the method (named "IDirect3D9::CheckDeviceType",
// "IDirect3DDevice9::SetRenderState", ...) returns hr. A failure code does nothing else;
// a success code does the call's work and returns hr in place of D3D_OK. Forces on one
// method that fall due on the same call fire on successive calls, in the order set.
void PlatformD3DForceResult(const char* method, HRESULT hr, uint32_t nthCall = 1);

// The text of a traced call: the method's name and its arguments, integers in decimal,
// floats as "%g" and names as written, "SetRenderState(7, 1)".
template <class T>
void PlatformD3DAppendArg(std::string& text, T value) {
    if constexpr (std::is_floating_point<T>::value) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
        text += buffer;
    } else if constexpr (std::is_enum<T>::value) {
        text += std::to_string(static_cast<typename std::underlying_type<T>::type>(value));
    } else if constexpr (std::is_convertible<T, std::string>::value) {
        text += value;
    } else {
        static_assert(std::is_integral<T>::value, "traced arguments are numbers or names");
        text += std::to_string(value);
    }
}
template <class... Args>
std::string PlatformD3DCallText(const char* method, Args... args) {
    std::string text = method;
    text += '(';
    const char* separator = "";
    ((text += separator, PlatformD3DAppendArg(text, args), separator = ", "), ...);
    (void)separator;  // a call without arguments
    text += ')';
    return text;
}

// The calls traced since the last reset, in order.
std::vector<std::string> PlatformD3DTrace();
// Empties the trace and the draws.
void PlatformD3DClearTrace();

// A draw as the device took it, from a stream (DrawPrimitive) or from memory
// (DrawPrimitiveUP): the vertex format and the effect pass of the moment (empty when none
// was open) and a copy of every vertex it read, stride bytes each.
struct SPlatformD3DDraw {
    D3DPRIMITIVETYPE type;
    UINT count;
    DWORD fvf;
    UINT stride;
    std::string pass;
    std::vector<uint8_t> vertices;
};
// The draws since the trace was last cleared, in order.
std::vector<SPlatformD3DDraw> PlatformD3DDraws();

// Objects alive now, per kind.
enum EPlatformD3DObject {
    PLATFORM_D3D_DIRECT3D,
    PLATFORM_D3D_DEVICE,
    PLATFORM_D3D_VERTEXBUFFER,
    PLATFORM_D3D_INDEXBUFFER,
    PLATFORM_D3D_TEXTURE,
    PLATFORM_D3D_SURFACE,
    PLATFORM_D3D_VERTEXSHADER,
    PLATFORM_D3DX_EFFECT,
    PLATFORM_D3DX_EFFECTPOOL,
    PLATFORM_D3DX_BUFFER,
    PLATFORM_D3D_OBJECT_KINDS
};
int32_t PlatformD3DLiveCount(EPlatformD3DObject kind);

// Every CreateDevice call since the last reset, with its arguments and result.
struct SPlatformD3DCreateDeviceCall {
    UINT adapter;
    D3DDEVTYPE type;
    HWND focusWindow;
    DWORD behaviorFlags;
    D3DPRESENT_PARAMETERS presentParameters;
    HRESULT result;
};
std::vector<SPlatformD3DCreateDeviceCall> PlatformD3DCreateDeviceCalls();

// A render or sampler state as the device holds it, read without a call (so without
// forced results).
DWORD PlatformD3DRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state);
DWORD PlatformD3DSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type);
DWORD PlatformD3DTextureStageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type);

// What a stream of a device reads from.
struct SPlatformD3DStream {
    // Null when nothing is bound; not a reference.
    IDirect3DVertexBuffer9* buffer;
    UINT offset;
    UINT stride;
    UINT frequency;
};

// What a headless device holds; false for any other object.
struct SPlatformD3DDeviceInfo {
    // As CreateDevice or the latest Reset took them, defaults filled in.
    D3DPRESENT_PARAMETERS presentParameters;
    DWORD behaviorFlags;
    D3DVIEWPORT9 viewport;
    bool inScene;
    // The thread that created the device: the only one that may reset it.
    std::thread::id thread;
    // Default-pool objects and back-buffer surfaces alive, which keep Reset from working.
    int32_t resetBlockers;
    DWORD fvf;
    SPlatformD3DStream streams[16];
};
bool PlatformD3DDeviceInfo(IDirect3DDevice9* device, SPlatformD3DDeviceInfo* info);

// The device is lost: TestCooperativeLevel answers D3DERR_DEVICELOST the next lostTests
// times, then D3DERR_DEVICENOTRESET until a Reset succeeds, and Reset answers
// D3DERR_DEVICELOST while TestCooperativeLevel still would. Present fails meanwhile.
void PlatformD3DLoseDevice(IDirect3DDevice9* device, uint32_t lostTests);

// Every new buffer and texture level starts filled with this byte, so a test sees what
// the program left untouched.
#define PLATFORM_D3D_FRESH_BYTE 0xCDu

// A dynamic texture level locked with D3DLOCK_DISCARD is filled with this byte: its old
// contents are gone, as a driver may hand out fresh memory.
#define PLATFORM_D3D_DISCARD_BYTE 0xDDu

// Texture rows are padded to a multiple of this many bytes (a power of two; 4 after a
// reset). It applies to textures created from then on.
void PlatformD3DSetPitchAlignment(uint32_t bytes);

// A vertex or index buffer as it is; false for any other object.
struct SPlatformD3DBufferInfo {
    // Each buffer has a number of its own, counted from 1; the trace names a buffer
    // "buffer <serial>".
    uint64_t serial;
    DWORD usage;
    // The vertex format of a vertex buffer, the index format of an index buffer.
    DWORD format;
    D3DPOOL pool;
    bool locked;
    std::vector<uint8_t> bytes;
};
bool PlatformD3DBufferInfo(IUnknown* buffer, SPlatformD3DBufferInfo* info);

// A texture level as it is, rows of pitch bytes; false for a level that does not exist.
struct SPlatformD3DTextureLevel {
    UINT width;
    UINT height;
    UINT pitch;
    bool locked;
    std::vector<uint8_t> bytes;
};
bool PlatformD3DTextureLevel(IDirect3DTexture9* texture, UINT level, SPlatformD3DTextureLevel* out);

// The memory of a device's first back buffer, in the layout of a texture level (rows of
// width times the format's bytes, never locked). It starts as PLATFORM_D3D_FRESH_BYTE at
// creation and after each reset; the device draws nothing into it, so tests put there
// what StretchRect is to copy. Setting needs exactly pitch times height bytes; both give
// false for any other object.
bool PlatformD3DBackBuffer(IDirect3DDevice9* device, SPlatformD3DTextureLevel* out);
bool PlatformD3DSetBackBuffer(IDirect3DDevice9* device, const std::vector<uint8_t>& bytes);
