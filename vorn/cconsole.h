// The in-memory text console: 24 lines of 80 columns that collect diagnostic output and
// the failure report, shown in a message box captioned "Console".
#pragma once

#include <cstdint>

#include "platform/compiler.h"

class CConsole {
public:
    CConsole();
    ~CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    void Clear();
    void NewLine();
    void Printf(const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3);
    void Show();
    // The cursor stays where the last output left it.
    void Locate(int32_t x, int32_t y);

    const char* GetText() const { return m_pBuffer; }

    static void CreateInstance();
    static void DestroyInstance();

    static const uint32_t s_nColumns = 80;
    static const uint32_t s_nLines = 24;

    uint32_t m_nColumn;
    uint32_t m_nLine;
    uint32_t m_nColor;
    uint32_t m_nPitch;
    char* m_pBuffer;
};

extern CConsole* g_pcConsole;
