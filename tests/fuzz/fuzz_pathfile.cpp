// Fuzz target: the path-file loader, on any bytes as a path file.
#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "tests/fuzz/fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FuzzEnter("input.bpa", pData, nSize);
    static CPathCreator s_cCreator;
    if (setjmp(g_sFuzzReturn) == 0) {
        CPath* pPath = s_cCreator.Load("input.bpa");
        delete pPath;
    } else {
        FuzzCleanUpAfterReport();
    }
    FuzzLeave();
    return 0;
}
