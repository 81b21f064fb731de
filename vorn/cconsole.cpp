/*
 * Keeps the console text as one C string of 24 rows, each 80 characters and a line feed, so the
 * whole buffer can go to a message box as it stands. Printf puts characters at the cursor and
 * NewLine moves it, scrolling once the last row is passed. A static object's constructor makes the
 * shared instance.
 */
#include "vorn/cconsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/system.h"

CConsole* g_pcConsole = nullptr;

namespace {
// The console exists before main, so every report reaches it.
struct SConsoleStartup {
    SConsoleStartup() { CConsole::CreateInstance(); }
} l_sConsoleStartup;
}  // namespace

CConsole::CConsole()
    : m_nColumn(0), m_nLine(0), m_nColor(0xFFFFFF), m_nPitch(s_nColumns + 1), m_pBuffer(nullptr) {
    // 81 * 24 + 1 = 1945 bytes: the extra one is the terminator, which Clear writes.
    m_pBuffer = static_cast<char*>(std::malloc(m_nPitch * s_nLines + 1));
    if (!m_pBuffer) {
        PlatformMessageBox("Console", "Out of memory!");
        PlatformFatalExit();
    }
    Clear();
}

CConsole::~CConsole() { std::free(m_pBuffer); }

void CConsole::Clear() {
    for (uint32_t k = 0; k < s_nLines; ++k) {
        std::memset(m_pBuffer + k * m_nPitch, ' ', s_nColumns);
        m_pBuffer[k * m_nPitch + s_nColumns] = '\n';
    }
    m_pBuffer[m_nPitch * s_nLines] = 0;
    m_nLine = 0;
    m_nColumn = 0;
}

void CConsole::NewLine() {
    ++m_nLine;
    m_nColumn = 0;
    if (m_nLine >= s_nLines) {
        m_nLine = s_nLines - 1;
        // The rows overlap, hence memmove. The last row's line feed stays, because the fill below
        // covers just its 80 columns.
        std::memmove(m_pBuffer, m_pBuffer + m_nPitch, (s_nLines - 1) * m_nPitch);
        std::memset(m_pBuffer + (s_nLines - 1) * m_nPitch, ' ', s_nColumns);
    }
}

void CConsole::Printf(const char* format, ...) {
    char text[4096];
    text[4095] = 0;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, 4095, format, args);
    va_end(args);

    for (const char* p = text; *p; ++p) {
        signed char c = static_cast<signed char>(*p);
        if (c == '\n') {
            NewLine();
        } else if (c >= 32) {
            // Control characters and bytes 128 to 255 are dropped.
            m_pBuffer[m_nLine * m_nPitch + m_nColumn] = c;
            // Wrapping happens on the 80th character, so a line feed right after it leaves a blank
            // row.
            if (++m_nColumn >= s_nColumns) NewLine();
        }
    }
}

void CConsole::Show() { PlatformMessageBox("Console", m_pBuffer); }

void CConsole::Locate(int32_t, int32_t) {}

void CConsole::CreateInstance() {
    if (!g_pcConsole) g_pcConsole = new CConsole;
}

void CConsole::DestroyInstance() {
    if (g_pcConsole) {
        delete g_pcConsole;
        g_pcConsole = nullptr;
    }
}
