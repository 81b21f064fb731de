// Keyboard and mouse state: once per engine frame the whole keyboard state is read, and
// each of the 256 virtual keys is down or up, changed since the previous update or not,
// and blocked or free. The window procedure sets keys between updates and writes the
// mouse position.
#pragma once

#include <cstdint>

class CInput {
public:
    CInput();

    // Once per engine frame. Alt+F4 held closes the main window.
    void Update();

    // Each is false while the key is blocked.
    bool IsDown(uint8_t key) const;
    bool HasChanged(uint8_t key) const;
    bool WasPressed(uint8_t key) const;
    bool WasReleased(uint8_t key) const;
    // The highest key that went down at the latest update, 0 when none did.
    uint8_t GetLastPressed() const;
    // Blocks the key for the rest of this frame and all of the next.
    void Block(uint8_t key);

    // Mouse position across the back buffer, -1 to 1 from the left and top edges.
    float m_fMouseX;
    float m_fMouseY;
};

extern CInput g_cInput;

// 1 while the key is down: as read by the latest update, or as set since by a message.
extern uint8_t l_arrKeyDown[256];
// The down state of the previous update.
extern uint8_t l_arrKeyPrev[256];
// 1 when the key's down state differs from the previous update's.
extern uint8_t l_arrKeyChanged[256];
// Block counters: the queries answer false while one is not 0.
extern uint8_t l_arrKeyBlock[256];
extern uint8_t l_nLastPressed;
