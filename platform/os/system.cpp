#include "platform/os/system.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void PlatformMessageBox(const char* caption, const char* text) {
    std::fprintf(stderr, "[%s]\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

bool PlatformDebuggerAttached() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

static void (*s_pfnFatalHandler)() = nullptr;

void PlatformSetFatalHandler(void (*handler)()) { s_pfnFatalHandler = handler; }

void PlatformFatalExit() {
    if (s_pfnFatalHandler) s_pfnFatalHandler();
    std::fflush(nullptr);
    if (PlatformDebuggerAttached()) std::raise(SIGTRAP);
    // The status of an unhandled breakpoint on the original platform is not portable;
    // any non-zero status tells the caller that the program failed.
    _exit(3);
}

unsigned long long PlatformPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size);
}
