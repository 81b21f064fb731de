// Fuzz target: the cache records of models and scenes. The first byte of the input picks
// the kind and the rest is the cache file: even a model record of the level "input.bmo",
// odd a scene record of the level "input.bsc", each without its source file, so that the
// record is read (tests/support/contentdrivers.h).
#include "tests/fuzz/contentfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ContentFuzzInit("Cache", "Cache/start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    const uint8_t nKind = pData[0] % 2;
    ContentFuzzRun(ContentFuzzCacheFile(nKind).c_str(), pData + 1, nSize - 1, "Cache/start",
                   [nKind] { FuzzContentCache(nKind); });
    return 0;
}
