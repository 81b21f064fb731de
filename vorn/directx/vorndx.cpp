#include "vorn/directx/vorndx.h"

// Reference-device switch; asks for the reference rasteriser instead of the hardware one.
uint8_t g_bRefDevice = 0;
