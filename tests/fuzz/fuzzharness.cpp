#include "tests/fuzz/fuzzharness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/system.h"
#include "vorn/cvfs.h"

std::jmp_buf g_sFuzzReturn;

namespace {

std::string s_strDir;
int s_nHomeDir = -1;

void ReturnToTarget() { std::longjmp(g_sFuzzReturn, 1); }

void RemoveFolder() {
    std::error_code ec;
    if (!s_strDir.empty()) std::filesystem::remove_all(s_strDir, ec);
}

}  // namespace

// Inputs that end in a report leave behind the allocations of the interrupted call
// (the report is the end of the process in the programs); leak checking would count
// each of them, so it is off in the fuzz targets.
extern "C" int __lsan_is_turned_off() { return 1; }

void FuzzHarnessInit() {
    char aTemplate[] = "/tmp/trovane-fuzz-XXXXXX";
    s_nHomeDir = open(".", O_RDONLY | O_DIRECTORY);
    if (!mkdtemp(aTemplate) || s_nHomeDir < 0) {
        std::perror("trovane fuzz: temporary folder");
        std::abort();
    }
    s_strDir = aTemplate;
    std::atexit(RemoveFolder);
    PlatformSetFatalHandler(ReturnToTarget);
}

void FuzzEnter(const char* strName, const uint8_t* pData, size_t nSize) {
    FILE* f = chdir(s_strDir.c_str()) == 0 ? std::fopen(strName, "wb") : nullptr;
    const bool bWritten = f && (nSize == 0 || std::fwrite(pData, 1, nSize, f) == nSize);
    if (!f || std::fclose(f) != 0 || !bWritten) {
        std::perror("trovane fuzz: input file");
        std::abort();
    }
}

void FuzzLeave() {
    if (fchdir(s_nHomeDir) != 0) {
        std::perror("trovane fuzz: current directory");
        std::abort();
    }
}

void FuzzCleanUpAfterReport() {
    delete g_pcVFS;
    g_pcVFS = nullptr;
}

void FuzzFinding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}
