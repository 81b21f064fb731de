#include "tests/fuzz/fuzzharness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/system.h"
#include "tests/support/fuzzdrivers.h"
#include "vorn/cvfs.h"

namespace {

std::jmp_buf s_sReturn;
std::string s_strDir;
int s_nHomeDir = -1;

void ReturnToTarget() {
    if (g_bFuzzReportIsFinding) FuzzFinding("a failure report where none may be");
    std::longjmp(s_sReturn, 1);
}

void RemoveFolder() {
    std::error_code ec;
    if (!s_strDir.empty()) std::filesystem::remove_all(s_strDir, ec);
}

[[noreturn]] void Fail(const char* strWhat) {
    std::perror(strWhat);
    std::abort();
}

}  // namespace

// Inputs that end in a report leave behind the allocations of the interrupted call
// (the report is the end of the process in the programs); leak checking would count
// each of them, so it is off in the fuzz targets.
extern "C" int __lsan_is_turned_off() { return 1; }

void FuzzHarnessInit(const char* strSubfolder) {
    char aTemplate[] = "/tmp/trovane-fuzz-XXXXXX";
    s_nHomeDir = open(".", O_RDONLY | O_DIRECTORY);
    if (!mkdtemp(aTemplate) || s_nHomeDir < 0) Fail("trovane fuzz: temporary folder");
    s_strDir = aTemplate;
    std::atexit(RemoveFolder);
    if (strSubfolder && mkdir((s_strDir + "/" + strSubfolder).c_str(), 0700) != 0) Fail("trovane fuzz: subfolder");
    PlatformSetFatalHandler(ReturnToTarget);
}

void FuzzRun(const char* strName, const uint8_t* pData, size_t nSize, const std::function<void()>& call) {
    FILE* f = chdir(s_strDir.c_str()) == 0 ? std::fopen(strName, "wb") : nullptr;
    const bool bWritten = f && (nSize == 0 || std::fwrite(pData, 1, nSize, f) == nSize);
    if (!f || std::fclose(f) != 0 || !bWritten) Fail("trovane fuzz: input file");
    if (setjmp(s_sReturn) == 0) {
        call();
    } else {
        delete g_pcVFS;
        g_pcVFS = nullptr;
    }
    if (fchdir(s_nHomeDir) != 0) Fail("trovane fuzz: current directory");
}

void FuzzRunOnFileSystem(const char* strName, const uint8_t* pData, size_t nSize,
                         const std::function<void()>& call) {
    FuzzRun(strName, pData, nSize, [&call] {
        g_pcVFS = new CVFS("");
        call();
        delete g_pcVFS;
        g_pcVFS = nullptr;
    });
}
