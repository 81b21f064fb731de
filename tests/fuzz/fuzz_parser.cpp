// Fuzz target: the text parser, on any text, with the buffer size and the sequence of read
// calls taken from the front of the input (tests/support/fuzzdrivers.h).
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    SFuzzScript script;
    if (!SplitParserInput(pData, nSize, script)) return 0;
    FuzzRunOnFileSystem("input.txt", script.pFile, script.nFileSize, [&script] { FuzzParser("input.txt", script); });
    return 0;
}
