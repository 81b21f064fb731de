#include "tests/fuzz/fuzzharness.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sanitizer/allocator_interface.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/system.h"
#include "tests/support/fuzzdrivers.h"
#include "vorn/cconsole.h"
#include "vorn/cvfs.h"

namespace {

std::jmp_buf s_sReturn;
std::string s_strDir;
int s_nHomeDir = -1;

// The heap blocks allocated while a call runs, noted by the allocator's hook. A block may
// be noted twice when its address came back; only blocks still allocated are freed. Only
// the thread that runs the call notes: a block another thread allocates meanwhile (the
// fuzzer's own threads) is that thread's to free.
const size_t s_nMaxNoted = 1 << 18;
void* s_apNoted[s_nMaxNoted];
size_t s_nNoted = 0;
thread_local bool s_bNoting = false;

void NoteMalloc(const volatile void* p, size_t) {
    if (s_bNoting && s_nNoted < s_nMaxNoted) s_apNoted[s_nNoted++] = const_cast<void*>(p);
}
void NoteFree(const volatile void*) {}

// Blocks of operator new are freed with free here (the allocator is the same): the
// sanitizer's check that new pairs with delete is off in the targets for that reason.
void FreeNotedBlocks() {
    for (size_t k = 0; k < s_nNoted; ++k)
        if (__sanitizer_get_ownership(s_apNoted[k])) std::free(s_apNoted[k]);
    s_nNoted = 0;
}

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

bool OnMemoryFileSystem(const char* strDir) {
    struct statfs st;
    return strDir && statfs(strDir, &st) == 0 && (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
}

// The parent of the temporary folder: the first memory file system among /dev/shm,
// TMPDIR and /tmp, else TMPDIR or /tmp.
std::string TemporaryParent() {
    const char* strTmpDir = std::getenv("TMPDIR");
    for (const char* strDir : {"/dev/shm", strTmpDir, "/tmp"})
        if (OnMemoryFileSystem(strDir) && access(strDir, W_OK) == 0) return strDir;
    return strTmpDir && *strTmpDir ? strTmpDir : "/tmp";
}

}  // namespace

extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

void FuzzHarnessInit(const char* strSubfolder) {
    std::string strTemplate = TemporaryParent() + "/trovane-fuzz-XXXXXX";
    s_nHomeDir = open(".", O_RDONLY | O_DIRECTORY);
    if (!mkdtemp(strTemplate.data()) || s_nHomeDir < 0) Fail("trovane fuzz: temporary folder");
    s_strDir = strTemplate;
    std::atexit(RemoveFolder);
    if (strSubfolder && mkdir((s_strDir + "/" + strSubfolder).c_str(), 0700) != 0) Fail("trovane fuzz: subfolder");
    // What lives from one input to the next is made before any call, so that freeing a
    // call's blocks after a report never frees it: the console that reports write to.
    CConsole::CreateInstance();
    if (__sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteFree) == 0) Fail("trovane fuzz: allocator hooks");
    PlatformSetFatalHandler(ReturnToTarget);
}

void FuzzRun(const char* strName, const uint8_t* pData, size_t nSize, const std::function<void()>& call) {
    FILE* f = chdir(s_strDir.c_str()) == 0 ? std::fopen(strName, "wb") : nullptr;
    const bool bWritten = f && (nSize == 0 || std::fwrite(pData, 1, nSize, f) == nSize);
    if (!f || std::fclose(f) != 0 || !bWritten) Fail("trovane fuzz: input file");
    s_nNoted = 0;
    s_bNoting = true;
    if (setjmp(s_sReturn) == 0) {
        call();
        s_bNoting = false;
    } else {
        s_bNoting = false;
        delete g_pcVFS;
        g_pcVFS = nullptr;
        FreeNotedBlocks();
    }
    s_nNoted = 0;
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
