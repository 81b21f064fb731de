#include "platform/os/system.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text as the terminal shows it (see PlatformMessageBox).
std::string TerminalText(const char* text) {
    std::vector<std::string> rows;
    const char* p = text;
    for (const char* end; (end = std::strchr(p, '\n')); p = end + 1) rows.emplace_back(p, end);
    // A text of equal rows, each with its line feed, is a grid whose rows may run on.
    const bool bGrid = *p == 0 && !rows.empty() && !rows[0].empty();
    size_t nWidth = bGrid ? rows[0].size() : 0;
    for (const std::string& row : rows)
        if (row.size() != nWidth) nWidth = 0;
    if (*p) rows.emplace_back(p);

    std::string out, line;
    size_t nKeep = 0;  // the length of out up to its last line that is not blank
    for (size_t i = 0; i < rows.size(); ++i) {
        line += rows[i];
        if (nWidth && rows[i].back() != ' ' && i + 1 < rows.size()) continue;
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
        if (!line.empty()) nKeep = out.size();
        line.clear();
    }
    out.resize(nKeep);
    return out;
}

}  // namespace

void PlatformMessageBox(const char* caption, const char* text) {
    const std::string body = TerminalText(text ? text : "");
    std::fprintf(stderr, "[%s]\n%s", caption ? caption : "", body.c_str());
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
