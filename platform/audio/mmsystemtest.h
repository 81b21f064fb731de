// What tests use to inspect the mmio stand-in.
#pragma once

#include <cstdint>

// Handles open now.
int32_t PlatformMmioLiveHandles();
// mmioClose calls on handles that were not open, since the last reset.
int32_t PlatformMmioUnknownCloses();
void PlatformMmioResetUnknownCloses();
