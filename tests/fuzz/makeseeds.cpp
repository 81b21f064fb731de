// makeseeds: writes the seed corpus of the fuzz targets, one subfolder per kind of input
// (tests/support/fuzzseeds.h).
//
//   makeseeds <corpus folder>
#include <cstdio>

#include "tests/support/fuzzseeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeseeds <corpus folder>\n");
        return 2;
    }
    const int nWritten = WriteFuzzSeeds(argv[1]);
    if (nWritten < 0) return 1;
    std::printf("%d seeds written\n", nWritten);
    return 0;
}
