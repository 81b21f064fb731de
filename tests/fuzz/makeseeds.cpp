// makeseeds: writes the seed corpus of the fuzz targets.
//
//   makeseeds <model folder> <path-file folder> <effect folder> <animation folder> <wave folder>
//             <music folder> <collision-tree folder> <save folder>
#include <cstdio>

#include "tests/support/fuzzseeds.h"

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: makeseeds <model folder> <path-file folder> <effect folder> <animation folder> "
                     "<wave folder> <music folder> <collision-tree folder> <save folder>\n");
        return 2;
    }
    const int aWritten[] = {WriteFuzzSeeds(argv[1], argv[2]), WriteEffectSeeds(argv[3]), WriteBanSeeds(argv[4]),
                            WriteSoundFuzzSeeds(argv[5], argv[6]), WriteBctSeeds(argv[7]), WriteSaveSeeds(argv[8])};
    int nWritten = 0;
    for (int n : aWritten) {
        if (n < 0) return 1;
        nWritten += n;
    }
    std::printf("%d seeds written\n", nWritten);
    return 0;
}
