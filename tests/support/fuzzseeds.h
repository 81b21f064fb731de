// The seed corpus of the fuzz targets: small valid model files of every version and the
// path files that the path creator builds from some of them; effect files, animation
// files, wave and music files; BMP images; dictionary files; the inputs of the parser
// and cache drivers (tests/support/fuzzdrivers.h), each a script of calls and the file
// they read; collision trees of every version; and save files behind the two bytes of
// their game's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SFuzzSeed {
    std::string strName;
    std::vector<uint8_t> aBytes;
    // The report that the input ends with, without the location; empty for an input that
    // the reader accepts whole.
    std::string strReport;
};

std::vector<SFuzzSeed> DictionaryFuzzSeeds();
std::vector<SFuzzSeed> ParserFuzzSeeds();
std::vector<SFuzzSeed> CacheFuzzSeeds();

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

// Writes the BMP seeds into the folder (it must exist): 24- and 32-bit images, bottom up
// and top down, with the first and a later information header. Returns the number of
// files written, or -1 on failure.
int WriteBmpSeeds(const std::string& strDir);

// The texture loader's inputs, each as the file "input.bmp": BMP files of every depth it
// reads, palettes of any count after headers of any version, and files it refuses.
std::vector<SFuzzSeed> TextureFuzzSeeds();

// The font loader's inputs, each as the file "input.fnt": font files of every version,
// and files it refuses.
std::vector<SFuzzSeed> FontFuzzSeeds();
// Texts for a font of the sample font file (FontSample) with images bound to slots 1 and
// 2: lines, control bytes, UTF-8, and texts that are refused.
std::vector<SFuzzSeed> FontTextFuzzSeeds();

// Writes every seed into the subfolders of the corpus folder, one per kind (model, path,
// effect, ban, wave, music, bmp, texture, font, fonttext, dictionary, parser, cache, bct,
// save, material, shadercache, bmo, bsc, contentcache; made when missing). Returns the
// number of files written, or -1 on failure.
int WriteFuzzSeeds(const std::string& strCorpusDir);
