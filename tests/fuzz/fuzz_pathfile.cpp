// Fuzz target: the path-file loader, on any bytes as a path file.
#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "tests/fuzz/fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static CPathCreator s_cCreator;
    FuzzRun("input.bpa", pData, nSize, [] { delete s_cCreator.Load("input.bpa"); });
    return 0;
}
