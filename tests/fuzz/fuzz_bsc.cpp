// Fuzz target: the scene reader, on any bytes as the scene file "input.bsc", in the folder
// of the shader drivers, then height queries at the position in the input's last 12 bytes
// and at positions that are no number or infinite; the scene must free its buffers
// (tests/support/contentdrivers.h). The cache cannot read or write here: a file named
// "Cache" stands where its folder would be.
#include "tests/fuzz/contentfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ContentFuzzInit(nullptr, "Cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    ContentFuzzRun("input.bsc", pData, nSize, "Cache", [pData, nSize] { FuzzBsc(pData, nSize); });
    return 0;
}
