// The seed corpus of the fuzz targets: small valid model files of every version, the path
// files that the path creator builds from some of them, collision trees of every version,
// and save files behind the two bytes of their game's size.
#pragma once

#include <string>

// Writes the model seeds into the first folder and the path-file seeds into the second
// (both must exist). Returns the number of files written, or -1 on failure.
int WriteFuzzSeeds(const std::string& strModelDir, const std::string& strPathDir);

// Writes the collision-tree seeds into the folder (it must exist). Returns the number of
// files written, or -1 on failure.
int WriteBctSeeds(const std::string& strDir);

// Writes the save-game seeds into the folder (it must exist): each the game's size as a
// little-endian u16, then the save file. Returns the number written, or -1 on failure.
int WriteSaveSeeds(const std::string& strDir);
