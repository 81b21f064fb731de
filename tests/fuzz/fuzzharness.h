// Shared harness of the fuzz targets.
//
// A failure report normally ends the process, which libFuzzer would count as a crash.
// The harness installs a fatal handler that jumps back into the target instead, so a
// report is the expected end of a bad input and only sanitizer findings (leaks included),
// crashes, hangs and the drivers' findings are findings.
//
// The readers open their files by name through the file system, so each input is written
// as a file, into a temporary folder of the process's own on a memory file system when
// there is one (/dev/shm, or a TMPDIR or /tmp that is one), so that a run costs what its
// reader costs rather than a disk write.
//
// A report leaves behind what the interrupted call had allocated (in the programs it is
// the end of the process). The harness notes every heap block allocated during the call
// and frees the ones still there after a report, so a long run keeps its size and leak
// checking stays on: an input that is accepted must free everything it allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Creates the temporary folder (and the subfolder in it, when one is named) and installs
// the handler. A report while g_bFuzzReportIsFinding is set is a finding: it aborts.
void FuzzHarnessInit(const char* strSubfolder = nullptr);

// Writes the input under the name into the temporary folder, makes that the current
// directory (the readers take names relative to it) and makes the call. A report ends the
// call: the file system that it had installed is deleted, which closes its files, and
// the blocks it had allocated are freed. Afterwards the fuzzer's current directory, to
// which its corpus paths are relative, is restored. Aborts when the file cannot be written.
void FuzzRun(const char* strName, const uint8_t* pData, size_t nSize, const std::function<void()>& call);
// The same with a file system over the temporary folder in g_pcVFS for the call.
void FuzzRunOnFileSystem(const char* strName, const uint8_t* pData, size_t nSize,
                         const std::function<void()>& call);
