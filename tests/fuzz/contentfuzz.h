// What the fuzz targets of models, scenes and their cache records share: the shader
// targets' engine (shaderengine.h), made again after a report, and the run of one input.
// The engine is made in a call that writes the file strFile: "Cache" where the cache
// folder would be (so that no cache is read or written), or a file inside that folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/fuzz/shaderengine.h"
#include "tests/support/contentdrivers.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/shaderdrivers.h"

inline void ContentFuzzInit(const char* strSubfolder, const char* strFile) {
    FuzzHarnessInit(strSubfolder);
    // The trace would keep every call of the run, and a report would leave the entries of
    // its call freed in it.
    PlatformD3DSetTracing(false);
    StartShaderEngine(strFile, false);
}

// Runs the call on the input written as strName; after a report the engine is made again.
inline void ContentFuzzRun(const char* strName, const uint8_t* pData, size_t nSize, const char* strFile,
                           const std::function<void()>& call) {
    bool bRead = false;
    ContentFuzzMark();
    FuzzRunOnFileSystem(strName, pData, nSize, [&] {
        call();
        bRead = true;
    });
    if (!bRead) {
        ContentFuzzForget();
        StartShaderEngine(strFile, true);
    }
}
