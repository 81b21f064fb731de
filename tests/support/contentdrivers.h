// Drivers of the model and scene readers and their cache records for the fuzz targets,
// which the suites also run on the seeds. They run where the shader drivers run
// (tests/support/shaderdrivers.h), after ShaderFuzzStart: materials are "Default" and the
// kept ones of the shader drivers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzzseeds.h"

// The model of "input.bmo": its tree, parts and box must be what a model can hold, and
// deleting it must free its buffers.
void FuzzBmo();
// The scene of "input.bsc", then height queries at the position in the input's last 12
// bytes (when it has them) and at positions that are no number or infinite.
void FuzzBsc(const uint8_t* pData, size_t nSize);

// A content cache record: kind 0 the model record of the level "input.bmo", 1 the scene
// record of the level "input.bsc", each with no source file beside it.
std::string ContentFuzzCacheFile(uint8_t nKind);
void FuzzContentCache(uint8_t nKind);

// The device-resource list before an input is run. A report leaves the entries that the
// interrupted load had added in the list, and the fuzz harness frees them: ContentFuzzForget
// puts the list back as it was before the input, so that stopping the engine frees nothing
// twice.
void ContentFuzzMark();
void ContentFuzzForget();

// Seeds: model files, scene files, and content cache inputs (the kind byte, then the
// cache file).
std::vector<SFuzzSeed> BmoFuzzSeeds();
std::vector<SFuzzSeed> BscFuzzSeeds();
std::vector<SFuzzSeed> ContentCacheFuzzSeeds();
