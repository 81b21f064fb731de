#include "vorn/types3d/mathconst.h"

#include "platform/os/random.h"

int32_t RandomInt(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    // The span is taken in 64 bits: hi - lo + 1 overflows 32 bits for wide ranges, and
    // wrapping to 0 would divide by zero. The result lo + (r mod span) never exceeds hi.
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    const int64_t r = PlatformRand();
    return static_cast<int32_t>(lo + r % span);
}
