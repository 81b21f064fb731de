// Fuzz target: the shader manager's material reader, on any bytes as the material file
// "input.mat", in a folder with the three shader effects, a "Default" material and the
// textures the seeds name. The shader it gives must have settings that a material can
// give and must build and draw a mesh (tests/support/shaderdrivers.h). The cache cannot
// write here: a file named "Cache" stands where its folder would be.
#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/shaderdrivers.h"

namespace {

// The engine the material reader needs, made again after a report, which may have left
// references counted and cache levels open.
void StartEngine(bool bAgain) {
    FuzzRunOnFileSystem("Cache", nullptr, 0, [bAgain] {
        g_bFuzzReportIsFinding = true;
        if (bAgain) ShaderFuzzEngineStop();
        FuzzCheck(WriteShaderFuzzFolder("."), "the material folder");
        ShaderFuzzEngineStart();
        g_bFuzzReportIsFinding = false;
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    StartEngine(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    bool bRead = false;
    FuzzRunOnFileSystem("input.mat", pData, nSize, [&bRead] {
        FuzzMaterial("input");
        bRead = true;
    });
    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    if (!bRead) StartEngine(true);
    return 0;
}
