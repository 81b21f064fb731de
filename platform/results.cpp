#include "platform/results.h"

namespace {

struct SResultText {
    uint32_t code;
    const char* name;
    const char* description;
};

const SResultText l_aResults[] = {
    {0x00000000u, "S_OK", "The function completed successfully"},
    {0x00000001u, "S_FALSE", "Call successful, but returned FALSE"},
    {0x80004001u, "E_NOTIMPL", "The function called is not supported at this time"},
    {0x80004002u, "E_NOINTERFACE", "The requested COM interface is not available"},
    {0x80004003u, "E_POINTER", "Invalid pointer"},
    {0x80004005u, "E_FAIL", "An undetermined error occurred"},
    {0x8007000Eu, "E_OUTOFMEMORY", "Ran out of memory"},
    {0x80070057u, "E_INVALIDARG", "An invalid parameter was passed to the returning function"},

    // Component objects.

    // Direct3D 9.
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY", "Not enough display memory"},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR", "Internal driver error"},
    {0x88760868u, "D3DERR_DEVICELOST", "The device is lost"},
    {0x88760869u, "D3DERR_DEVICENOTRESET", "The device is lost but can be reset"},
    {0x8876086Au, "D3DERR_NOTAVAILABLE", "The device does not support the query"},
    {0x8876086Cu, "D3DERR_INVALIDCALL", "Invalid call"},

    // D3DX.

    // DirectSound.

    // DirectShow.
};

const SResultText* Find(HRESULT hr) {
    for (const SResultText& r : l_aResults)
        if (r.code == static_cast<uint32_t>(hr)) return &r;
    return nullptr;
}

}  // namespace

const char* PlatformResultName(HRESULT hr) {
    const SResultText* r = Find(hr);
    return r ? r->name : "Unknown";
}

const char* PlatformResultDescription(HRESULT hr) {
    const SResultText* r = Find(hr);
    return r ? r->description : "n/a";
}
