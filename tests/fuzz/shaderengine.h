// The engine that the shader targets run on, started once and made again after a report,
// which may have left references counted and cache levels open. The call runs on the
// harness's file system with the named file (empty) in the folder.
#pragma once

#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/shaderdrivers.h"

inline void StartShaderEngine(const char* strFile, bool bAgain) {
    FuzzRunOnFileSystem(strFile, nullptr, 0, [bAgain] {
        g_bFuzzReportIsFinding = true;
        if (bAgain) ShaderFuzzEngineStop();
        FuzzCheck(WriteShaderFuzzFolder("."), "the material folder");
        ShaderFuzzEngineStart();
        g_bFuzzReportIsFinding = false;
    });
}
