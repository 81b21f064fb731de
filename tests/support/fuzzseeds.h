// The seed corpus of the fuzz targets: small valid model files of every version, the
// path files that the path creator builds from some of them, effect files, animation
// files, wave files, collision trees of every version, and save files behind the two
// bytes of their game's size.
#pragma once

#include <string>

// Writes the model seeds into the first folder and the path-file seeds into the second
// (both must exist). Returns the number of files written, or -1 on failure.
int WriteFuzzSeeds(const std::string& strModelDir, const std::string& strPathDir);

// Writes the effect seeds into the folder (it must exist): the engine's effects, an effect
// of techniques for several shader versions, and the malformed sources. Returns the
// number of files written, or -1 on failure.
int WriteEffectSeeds(const std::string& strDir);

// The node tree that the animation fuzz target attaches: Root with the child Spine, whose
// child is Arm, and a second root Tail. The seeds' tracks are named after these nodes.
inline const char* const g_astrBanSeedNodes[] = {"Root", "Spine", "Arm", "Tail"};
inline const int g_anBanSeedParents[] = {-1, 0, 1, -1};

// Writes the animation seeds into the folder (it must exist). Returns the number of
// files written, or -1 on failure.
int WriteBanSeeds(const std::string& strDir);

// Writes the wave seeds into the first folder and the music seeds into the second (both
// must exist). Returns the number of files written, or -1 on failure.
int WriteSoundFuzzSeeds(const std::string& strWaveDir, const std::string& strMusicDir);

// Writes the collision-tree seeds into the folder (it must exist). Returns the number of
// files written, or -1 on failure.
int WriteBctSeeds(const std::string& strDir);

// Writes the save-game seeds into the folder (it must exist): each the game's size as a
// little-endian u16, then the save file. Returns the number written, or -1 on failure.
int WriteSaveSeeds(const std::string& strDir);
