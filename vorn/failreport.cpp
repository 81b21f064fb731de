/*
 * Turns a failed check into a console line and ends the program. The reporting functions all
 * funnel into FailReportV, which takes the location from two globals rather than from its
 * arguments, so a site has to store them before it reports. A static object routes failed
 * allocations down the same path. HexDump stands apart: it only prints, and returns to its caller.
 */
#include "vorn/failreport.h"

#include <cstdio>
#include <new>

#include "platform/os/system.h"
#include "vorn/cconsole.h"

const char* g_strFailFile = nullptr;
int32_t g_nFailLine = 0;

namespace {
// A failed operator new ends through the report, as every other failed allocation does,
// rather than as an exception that nothing in the engine catches.
void ReportFailedNew() { FailReportHere("%s", "Out of memory!"); }
// Its constructor installs the handler during static initialisation, so an allocation made before
// that is not covered.
struct SNewHandlerStartup {
    SNewHandlerStartup() { std::set_new_handler(ReportFailedNew); }
} l_sNewHandlerStartup;
}  // namespace

void FailReportV(const char* format, va_list args) {
    const char* file = g_strFailFile ? g_strFailFile : "(unknown)";
    int32_t line = g_nFailLine;

    char message[4096];
    // With a limit of 4095, vsnprintf ends the text at index 4094 at the latest, so longer
    // messages are cut.
    message[4095] = 0;
    std::vsnprintf(message, 4095, format, args);

    // The console exists from program start; a test or shutdown may have removed it.
    CConsole::CreateInstance();
    g_pcConsole->Printf("%s:%d> %s\n", file, line, message);
    g_pcConsole->Show();
    PlatformFatalExit();
}

void FailReport(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FailReportV(format, args);
}

void FailUnless(uint8_t condition, const char* format, ...) {
    if (condition) return;
    va_list args;
    va_start(args, format);
    FailReportV(format, args);
}

void FailIf(uint8_t condition, const char* format, ...) {
    if (!condition) return;
    va_list args;
    va_start(args, format);
    FailReportV(format, args);
}

void FailReportResult(const char* call, HRESULT hr, const char* file, int32_t line) {
    // Stores the location itself, so callers such as CheckResult need not do so first.
    g_strFailFile = file;
    g_nFailLine = line;
    FailReport("\n  %s\n  %X : %s : %s\n", call, static_cast<unsigned>(hr), PlatformResultName(hr),
               PlatformResultDescription(hr));
}

// Unlike FailReportV, this does not create the console, which must already exist.
void HexDump(const void* address, uint32_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = begin + size;
    // Rows start on multiples of 16: 0x15 bytes at 0x1005 end at 0x101A, giving rows 0x1000 and
    // 0x1010.
    const uintptr_t first = begin & ~static_cast<uintptr_t>(15);
    const uintptr_t last = (end + 15) & ~static_cast<uintptr_t>(15);
    for (uintptr_t row = first; row < last; row += 16) {
        // The low 32 bits of the address keep a row within the console's 80 columns.
        g_pcConsole->Printf("%08X: ", static_cast<uint32_t>(row));
        for (uintptr_t a = row; a < row + 16; ++a) {
            // Bytes outside the block are never read; blanks keep the columns aligned.
            if (a >= begin && a < end)
                g_pcConsole->Printf("%02X ", *reinterpret_cast<const unsigned char*>(a));
            else
                g_pcConsole->Printf("   ");
            if ((a & 15) == 7) g_pcConsole->Printf(" ");
        }
        g_pcConsole->Printf("  ");
        for (uintptr_t a = row; a < row + 16; ++a) {
            unsigned char c = '.';
            if (a >= begin && a < end) {
                unsigned char b = *reinterpret_cast<const unsigned char*>(a);
                if (b >= 32 && b <= 127) c = b;
            }
            g_pcConsole->Printf("%c", c);
            if ((a & 15) == 7) g_pcConsole->Printf(" ");
        }
        g_pcConsole->Printf("\n");
    }
    g_pcConsole->Printf("\n");
}
