// What the configuration under test reads, for the suites that are built against both.
#pragma once

#include <cstdint>

// The newest model version that the path creator reads: the later revision adds 2.04.
#if TROVANE_REVISION >= 2
const uint16_t s_nNewestModelVersion = 0x204;
#else
const uint16_t s_nNewestModelVersion = 0x203;
#endif
