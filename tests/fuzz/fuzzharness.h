// Shared harness of the fuzz targets.
//
// A failure report normally ends the process, which libFuzzer would count as a crash.
// The harness installs a fatal handler that jumps back into the target instead, so a
// report is the expected end of a bad input and only sanitizer findings, crashes, hangs
// and the drivers' findings are findings. Each process works in a temporary folder of its
// own, where the input is written as a file for the reader under test.
//
// What the interrupted call had allocated stays behind (the programs end there), so the
// memory of a long run grows by some hundred bytes per refused input: run campaigns
// longer than about half an hour with -fork=<jobs>, whose jobs are fresh processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Creates the temporary folder (and the subfolder in it, when one is named) and installs
// the handler. A report while g_bFuzzReportIsFinding is set is a finding: it aborts.
void FuzzHarnessInit(const char* strSubfolder = nullptr);

// Writes the input under the name into the temporary folder, makes that the current
// directory (the readers take names relative to it) and makes the call. A report ends the
// call; the file system that it had installed is deleted then, which closes its files.
// Afterwards the fuzzer's current directory, to which its corpus paths are relative, is
// restored. Aborts when the file cannot be written.
void FuzzRun(const char* strName, const uint8_t* pData, size_t nSize, const std::function<void()>& call);
// The same with a file system over the temporary folder in g_pcVFS for the call.
void FuzzRunOnFileSystem(const char* strName, const uint8_t* pData, size_t nSize,
                         const std::function<void()>& call);
