/*
 * Update turns the keyboard state into per-key tables, and the queries only combine those tables.
 * Changes are measured from one Update to the next, so a second call in the same frame would wipe
 * the press and release edges. The tables are globals, shared by all CInput objects.
 */
#include "vorn/cinput.h"

#include <cstring>

#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "vorn/directx/vorndx.h"

uint8_t l_arrKeyDown[256];
uint8_t l_arrKeyPrev[256];
uint8_t l_arrKeyChanged[256];
uint8_t l_arrKeyBlock[256];
uint8_t l_nLastPressed = 0;

CInput g_cInput;

CInput::CInput() : m_fMouseX(0.0f), m_fMouseY(0.0f) {
    std::memset(l_arrKeyDown, 0, sizeof(l_arrKeyDown));
    std::memset(l_arrKeyPrev, 0, sizeof(l_arrKeyPrev));
    std::memset(l_arrKeyChanged, 0, sizeof(l_arrKeyChanged));
    std::memset(l_arrKeyBlock, 0, sizeof(l_arrKeyBlock));
}

void CInput::Update() {
    l_nLastPressed = 0;
    BYTE state[256];
    std::memset(state, 0, sizeof(state));
    // When the state cannot be read, every key keeps its down state.
    const bool read = GetKeyboardState(state) != FALSE;
    for (uint32_t k = 0; k < 256; ++k) {
        if (l_arrKeyBlock[k] > 0) --l_arrKeyBlock[k];
        if (read) l_arrKeyDown[k] = (state[k] & 0x80) ? 1 : 0;
        const uint8_t down = l_arrKeyDown[k];
        // Compared with l_arrKeyPrev, not the old l_arrKeyDown, so a key set by a message since
        // the last update can still count as changed.
        l_arrKeyChanged[k] = down != l_arrKeyPrev[k];
        l_arrKeyPrev[k] = down;
        if (l_arrKeyChanged[k] && down) l_nLastPressed = static_cast<uint8_t>(k);
    }
    // The window procedure swallows the system keys, so Alt+F4 is seen here.
    if (l_arrKeyDown[VK_MENU] && l_arrKeyDown[VK_F4]) DestroyWindow(g_sDx.hWnd);
}

bool CInput::IsDown(uint8_t key) const { return l_arrKeyDown[key] && !l_arrKeyBlock[key]; }

bool CInput::HasChanged(uint8_t key) const { return l_arrKeyChanged[key] && !l_arrKeyBlock[key]; }

bool CInput::WasPressed(uint8_t key) const { return l_arrKeyChanged[key] && l_arrKeyDown[key] && !l_arrKeyBlock[key]; }

bool CInput::WasReleased(uint8_t key) const {
    return l_arrKeyChanged[key] && !l_arrKeyDown[key] && !l_arrKeyBlock[key];
}

// Block counters are not consulted here, unlike in the queries above.
uint8_t CInput::GetLastPressed() const { return l_nLastPressed; }

// The next Update lowers 2 to 1, still blocked, and the one after frees the key at 0.
void CInput::Block(uint8_t key) { l_arrKeyBlock[key] = 2; }
