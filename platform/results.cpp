/*
 * Looks up result codes in one constant table and returns the symbolic name or the description of
 * the match. Both public functions go through the same linear search and substitute a fixed text
 * when it finds nothing, so callers get a printable string for every code and never null.
 */
#include "platform/results.h"

namespace {

struct SResultText {
    // Unsigned because codes such as 0x80004005 do not fit in int32_t, and braced initialization
    // rejects that narrowing.
    uint32_t code;
    const char* name;
    const char* description;
};

// Each code should appear once, since the search stops at the first match and a later duplicate
// would never be reached. Codes without the top bit, such as 0x0878000A, count as successes under
// SUCCEEDED.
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
    {0x800401F0u, "CO_E_NOTINITIALIZED", "COM is not started on this thread"},
    {0x80040154u, "REGDB_E_CLASSNOTREG", "The class is not registered"},
    {0x80040110u, "CLASS_E_NOAGGREGATION", "The class cannot be aggregated"},

    // Direct3D 9.
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY", "Not enough display memory"},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR", "Internal driver error"},
    {0x88760868u, "D3DERR_DEVICELOST", "The device is lost"},
    {0x88760869u, "D3DERR_DEVICENOTRESET", "The device is lost but can be reset"},
    {0x8876086Au, "D3DERR_NOTAVAILABLE", "The device does not support the query"},
    {0x8876086Cu, "D3DERR_INVALIDCALL", "Invalid call"},

    // D3DX.
    {0x88760B59u, "D3DXERR_INVALIDDATA", "The data is invalid"},

    // DirectSound.
    {0x0878000Au, "DS_NO_VIRTUALIZATION", "Made, but with another 3-D algorithm"},
    {0x8878001Eu, "DSERR_CONTROLUNAVAIL", "The buffer lacks that control"},
    {0x88780032u, "DSERR_INVALIDCALL", "The call is not valid in this state"},
    {0x88780064u, "DSERR_BADFORMAT", "The wave format is not supported"},
    {0x88780078u, "DSERR_NODRIVER", "No sound driver is available for use"},
    {0x88780096u, "DSERR_BUFFERLOST", "The buffer memory was lost; restore it"},

    // DirectShow.
    {0x80040216u, "VFW_E_NOT_FOUND", "The file or object could not be found"},
    {0x80040265u, "VFW_E_UNSUPPORTED_STREAM", "The file has no stream that plays"},
};

const SResultText* Find(HRESULT hr) {
    // The cast restores the table's form of the code: E_FAIL arrives as -2147467259 and compares
    // as 0x80004005.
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
