// The seed corpus of the fuzz targets: small valid model files of every version, the
// path files that the path creator builds from some of them, and effect files.
#pragma once

#include <string>

// Writes the model seeds into the first folder and the path-file seeds into the second
// (both must exist). Returns the number of files written, or -1 on failure.
int WriteFuzzSeeds(const std::string& strModelDir, const std::string& strPathDir);

// Writes the effect seeds into the folder (it must exist): the engine's effects, an effect
// of techniques for several shader versions, and the malformed sources. Returns the
// number of files written, or -1 on failure.
int WriteEffectSeeds(const std::string& strDir);
