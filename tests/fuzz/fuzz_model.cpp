// Fuzz target: the model reader of the path creator, on any bytes as a model file.
#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "src/cpathworkers.h"
#include "tests/fuzz/fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    // More than one thread, so that every input also goes through the split passes.
    SetPathBuildThreads(3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static CPathCreator s_cCreator;
    FuzzRun("input.bmo", pData, nSize, [] {
        // A few cells, so that the grid's cell tests run on whatever the model holds.
        delete s_cCreator.Build("input.bmo", 3);
    });
    return 0;
}
