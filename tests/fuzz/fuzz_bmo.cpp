// Fuzz target: the engine's model reader, on any bytes as the model file "input.bmo", in
// the folder of the shader drivers. The model must hold what a model can and free its
// buffers (tests/support/contentdrivers.h). The cache cannot read or write here: a file
// named "Cache" stands where its folder would be.
#include "tests/fuzz/contentfuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ContentFuzzInit(nullptr, "Cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    ContentFuzzRun("input.bmo", pData, nSize, "Cache", [] { FuzzBmo(); });
    return 0;
}
