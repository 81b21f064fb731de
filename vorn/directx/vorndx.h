// The engine's DirectX state.
#pragma once

#include <cstdint>

// Reference-device switch: nothing in the engine sets it; the frame timer skips its
// smoothing while it is set.
extern uint8_t g_bRefDevice;
