// Drivers of the material reader and the shader cache records for the fuzz targets, which
// the suites also run on the seeds.
//
// They run in a folder that WriteShaderFuzzFolder wrote (the current directory, with a
// file system over it), on a device in g_sDx with the device-resource list and the effect
// manager, after ShaderFuzzStart. Textures are made in memory under the names the seeds
// use, so a material reads no image file: a request for any other texture ends in a
// report before the device is asked for anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzzseeds.h"

// The textures that exist, and the material of each class that the drivers hold.
extern const char* const g_astrShaderFuzzTextures[2];
extern const char* const g_astrShaderFuzzKept[3];

// The effects "Tex1.fx", "Tex1Skin.fx" and "EnvSkin.fx" in "FX", the material "Default"
// and the kept materials. False when a file cannot be written.
bool WriteShaderFuzzFolder(const std::string& strDir);

// Makes the fast-load cache, the texture manager with its textures and the shader manager
// with the kept shaders; ShaderFuzzStop deletes them.
void ShaderFuzzStart();
void ShaderFuzzStop();

// For a fuzz target: a headless device in g_sDx (made once, kept for the process), the
// device-resource list, the effect manager ("FX\") and ShaderFuzzStart. The stop takes
// everything but the device down and clears what the shader classes share, however a
// report left it.
void ShaderFuzzEngineStart();
void ShaderFuzzEngineStop();

// The material: the shader GetShader makes of "<name>.mat", which must hold settings
// that the classes can have, build a mesh and draw it.
void FuzzMaterial(const char* strName);

// A shader cache record: the first byte picks a material record, in the cache file of
// the level "input.mat", or the vertex record of one of the three classes, in the cache
// file of the level "mesh".
// The cache file of the kind, relative to the folder.
std::string ShaderFuzzCacheFile(uint8_t nKind);
void FuzzShaderCache(uint8_t nKind);

// Seeds: material files (run as "seed"), and shader cache inputs (the kind byte, then the
// cache file).
std::vector<SFuzzSeed> MaterialFuzzSeeds();
std::vector<SFuzzSeed> ShaderCacheFuzzSeeds();
