// The process's random numbers: one small linear congruential generator of our own with
// the range 0 to 32767, so that results are the same on every platform and C library.
#pragma once

#include <cstdint>

#define PLATFORM_RAND_MAX 32767

// Next value, 0 to 32767.
int32_t PlatformRand();
// Restarts the sequence; the generator starts as if seeded with 1.
void PlatformSRand(uint32_t seed);
