// Fuzz target: the shader cache records. The first byte of the input picks the kind and
// the rest is the cache file: 0 a material record, read by the shader manager in place of
// the material "input"; 1 to 3 the vertex record of one of the three shader classes, read
// by DataLoad (tests/support/shaderdrivers.h).
#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/shaderdrivers.h"

namespace {

// The engine the records need, made again after a report, which may have left references
// counted and cache levels open.
void StartEngine(bool bAgain) {
    FuzzRunOnFileSystem("Cache/start", nullptr, 0, [bAgain] {
        g_bFuzzReportIsFinding = true;
        if (bAgain) ShaderFuzzEngineStop();
        FuzzCheck(WriteShaderFuzzFolder("."), "the material folder");
        ShaderFuzzEngineStart();
        g_bFuzzReportIsFinding = false;
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("Cache");
    StartEngine(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    const uint8_t nKind = pData[0] % 4;
    bool bRead = false;
    FuzzRunOnFileSystem(ShaderFuzzCacheFile(nKind).c_str(), pData + 1, nSize - 1, [nKind, &bRead] {
        FuzzShaderCache(nKind);
        bRead = true;
    });
    PlatformD3DClearTrace();
    if (!bRead) StartEngine(true);
    return 0;
}
