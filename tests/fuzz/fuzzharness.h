// Shared harness of the fuzz targets.
//
// A failure report normally ends the process, which libFuzzer would count as a crash.
// The harness installs a fatal handler that jumps back into the target instead, so a
// report is the expected end of a bad input and only sanitizer findings, crashes and
// hangs are findings. Each process works in a temporary folder of its own, where the
// input is written as a file for the reader under test.
//
// What the interrupted call had allocated stays behind (the programs end there), so the
// memory of a long run grows by some hundred bytes per refused input: run campaigns
// longer than about half an hour with -fork=<jobs>, whose jobs are fresh processes.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

// The jump target of the fatal handler; set with setjmp around each call under test.
extern std::jmp_buf g_sFuzzReturn;

// Creates the temporary folder and installs the handler.
void FuzzHarnessInit();

// Makes the temporary folder the current directory (the readers take names relative to
// it) and writes the input there under the name; aborts when it cannot.
void FuzzEnter(const char* strName, const uint8_t* pData, size_t nSize);
// Goes back to the current directory of the fuzzer, whose corpus paths are relative to it.
void FuzzLeave();

// After a report: deletes the file system that the interrupted call had installed (it
// closes the file), so that open files do not pile up.
void FuzzCleanUpAfterReport();

// Stops the run as a finding of the target, with what was found.
[[noreturn]] void FuzzFinding(const char* what);
inline void FuzzCheck(bool condition, const char* what) {
    if (!condition) FuzzFinding(what);
}
