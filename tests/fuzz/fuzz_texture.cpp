// Fuzz target: the engine's BMP loader, on any bytes as the file "input.bmp" requested
// through a texture manager of its own over the device resources of a headless device
// (tests/support/fuzzdrivers.h). A report is the end of a bad input; an accepted file
// must give the texture the file describes.
#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/headlessdevice.h"
#include "vorn/cfastloadcache.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/vorndx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("Cache");
    HWND window;
    g_sDx.pD3DDevice = CreateHeadlessDevice(&window);
    FuzzCheck(g_sDx.pD3DDevice != nullptr, "no device");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    // What the loader uses is made for each input: after a report the harness frees it.
    FuzzRunOnFileSystem("input.bmp", pData, nSize, [=] {
        g_pcDeviceResources = new CD3DDeviceResources;
        g_pcFastLoadCache = new CFastLoadCache;
        g_pcTexMan = new CTextureManager("");
        FuzzTexture("input.bmp", pData, nSize);
        delete g_pcTexMan;
        delete g_pcFastLoadCache;
        delete g_pcDeviceResources;
    });
    g_pcTexMan = nullptr;
    g_pcFastLoadCache = nullptr;
    g_pcDeviceResources = nullptr;
    return 0;
}
