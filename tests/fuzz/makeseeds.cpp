// makeseeds: writes the seed corpus of the fuzz targets.
//
//   makeseeds <model folder> <path-file folder> <effect folder> <animation folder> <wave folder>
//             <music folder> <bitmap folder>
#include <cstdio>

#include "tests/support/fuzzseeds.h"

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: makeseeds <model folder> <path-file folder> <effect folder> <animation folder> "
                     "<wave folder> <music folder> <bitmap folder>\n");
        return 2;
    }
    const int nWritten = WriteFuzzSeeds(argv[1], argv[2]);
    const int nEffects = WriteEffectSeeds(argv[3]);
    const int nAnimations = WriteBanSeeds(argv[4]);
    const int nSounds = WriteSoundFuzzSeeds(argv[5], argv[6]);
    const int nBitmaps = WriteBmpSeeds(argv[7]);
    if (nWritten < 0 || nEffects < 0 || nAnimations < 0 || nSounds < 0 || nBitmaps < 0) return 1;
    std::printf("%d seeds written\n", nWritten + nEffects + nAnimations + nSounds + nBitmaps);
    return 0;
}
