// The mouse cursor's position in screen pixels.
#pragma once

#include "platform/wintypes.h"

// FALSE when the position cannot be read; the point is then left as it was.
BOOL GetCursorPos(POINT* point);
// Puts the cursor at the position. The headless screen has no edges, so nothing is
// clipped.
BOOL SetCursorPos(INT x, INT y);
