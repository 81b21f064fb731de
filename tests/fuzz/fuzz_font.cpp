// Fuzz target: the font loader, on any bytes as the font file "input.fnt" loaded into a
// font over managers of its own on a headless device (tests/support/fuzzdrivers.h). A
// report is the end of a bad input; an accepted file must give the font it describes.
#include <cstdio>
#include <string>

#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/effectwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/headlessdevice.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("FX");
    HWND window;
    g_sDx.pD3DDevice = CreateHeadlessDevice(&window);
    FuzzCheck(g_sDx.pD3DDevice != nullptr, "no device");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    // What the font uses is made for each input: after a report the harness frees it.
    FuzzRunOnFileSystem("input.fnt", pData, nSize, [=] {
        static bool s_bEffectWritten = false;
        if (!s_bEffectWritten) s_bEffectWritten = WriteFxFile("FX/Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
        FuzzCheck(s_bEffectWritten, "no effect file");
        g_pcDeviceResources = new CD3DDeviceResources;
        g_pcFxMan = new CFxManager("FX\\");
        g_pcTexMan = new CTextureManager("");
        FuzzFont("input.fnt", pData, nSize);
        delete g_pcTexMan;
        delete g_pcFxMan;
        delete g_pcDeviceResources;
    });
    g_pcTexMan = nullptr;
    g_pcFxMan = nullptr;
    g_pcDeviceResources = nullptr;
    return 0;
}
