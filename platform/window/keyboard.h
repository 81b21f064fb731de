// Keyboard state that the engine reads, by Windows virtual-key code.
#pragma once

#include "platform/wintypes.h"

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_MENU 0x12
#define VK_SPACE 0x20
#define VK_F4 0x73
// Letters and digits are their ASCII capitals and digits.

// Copies the state of the 256 keys: the high bit (0x80) set while the key is down. FALSE
// when the state cannot be read; the buffer is then left as it was.
BOOL GetKeyboardState(BYTE* state);
