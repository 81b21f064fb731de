// makeseeds: writes the seed corpus of the fuzz targets.
//
//   makeseeds <model folder> <path-file folder> <wave folder> <music folder>
#include <cstdio>

#include "tests/support/fuzzseeds.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: makeseeds <model folder> <path-file folder> <wave folder> <music folder>\n");
        return 2;
    }
    const int nModels = WriteFuzzSeeds(argv[1], argv[2]);
    const int nSounds = WriteSoundFuzzSeeds(argv[3], argv[4]);
    if (nModels < 0 || nSounds < 0) return 1;
    std::printf("%d seeds written\n", nModels + nSounds);
    return 0;
}
