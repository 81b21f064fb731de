// The seed corpus of the fuzz targets: small valid model files of every version, the
// path files that the path creator builds from some of them, and wave files.
#pragma once

#include <string>

// Writes the model seeds into the first folder and the path-file seeds into the second
// (both must exist). Returns the number of files written, or -1 on failure.
int WriteFuzzSeeds(const std::string& strModelDir, const std::string& strPathDir);

// Writes the wave seeds into the first folder and the music seeds into the second (both
// must exist). Returns the number of files written, or -1 on failure.
int WriteSoundFuzzSeeds(const std::string& strWaveDir, const std::string& strMusicDir);
