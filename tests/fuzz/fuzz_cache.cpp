// Fuzz target: the read side of the fast-load cache, on any bytes as the cache file
// "CACHE\input", with the sequence of reads taken from the front of the input
// (tests/support/fuzzdrivers.h).
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("Cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    SFuzzScript script;
    if (!SplitCacheInput(pData, nSize, script)) return 0;
    FuzzRunOnFileSystem("Cache/input", script.pFile, script.nFileSize, [&script] { FuzzCache("input", script); });
    return 0;
}
