// Fuzz target: texts, on any bytes up to the first 0, converted from UTF-8, measured, laid
// out and printed with the font of the texts (tests/support/fuzzdrivers.h). A report is
// the end of a bad text.
#include <vector>

#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/effectwriter.h"
#include "tests/support/fontwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/headlessdevice.h"
#include "vorn/cslowsprite2d.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"

namespace {

CFont* s_pFont = nullptr;

// The font, its managers and the sprite drawer with its effect loaded live for the run, so
// a text allocates nothing that a report could leave behind.
void MakeFont() {
    const std::vector<uint8_t> font = FontBytes(FontSample());
    FuzzRunOnFileSystem("sample.fnt", font.data(), font.size(), [] {
        FuzzCheck(WriteFxFile("FX/Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE))), "no effect file");
        g_pcDeviceResources = new CD3DDeviceResources;
        g_pcFxMan = new CFxManager("FX\\");
        g_pcTexMan = new CTextureManager("");
        g_pcSlowSprite2D = new CSlowSprite2D;
        g_pcSlowSprite2D->Begin();
        s_pFont = NewFuzzTextFont("sample.fnt");
    });
    FuzzCheck(s_pFont != nullptr, "no font");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("FX");
    HWND window;
    g_sDx.pD3DDevice = CreateHeadlessDevice(&window);
    FuzzCheck(g_sDx.pD3DDevice != nullptr, "no device");
    // The images of the texts are drawn at once, inside the run's one scene.
    FuzzCheck(g_sDx.pD3DDevice->BeginScene() == D3D_OK, "no scene");
    MakeFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    FuzzRun("input.txt", pData, nSize, [=] { FuzzFontText(s_pFont, pData, nSize); });
    return 0;
}
