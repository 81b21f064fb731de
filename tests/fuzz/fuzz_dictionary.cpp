// Fuzz target: the dictionary reader, on any bytes as a dictionary file; every key that an
// accepted file defines is looked up.
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FuzzRunOnFileSystem("input.txt", pData, nSize, [] { FuzzDictionary("input.txt"); });
    return 0;
}
