// makeseeds: writes the seed corpus of the fuzz targets.
//
//   makeseeds <model folder> <path-file folder> <collision-tree folder> <save folder>
#include <cstdio>

#include "tests/support/fuzzseeds.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: makeseeds <model folder> <path-file folder> <collision-tree folder> <save folder>\n");
        return 2;
    }
    const int aWritten[] = {WriteFuzzSeeds(argv[1], argv[2]), WriteBctSeeds(argv[3]), WriteSaveSeeds(argv[4])};
    int nWritten = 0;
    for (int n : aWritten) {
        if (n < 0) return 1;
        nWritten += n;
    }
    std::printf("%d seeds written\n", nWritten);
    return 0;
}
