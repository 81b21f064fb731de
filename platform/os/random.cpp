/*
 * Advances one shared 32-bit state atomically; a thread that loses the exchange recomputes from
 * the newly read state.
 */
#include "platform/os/random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> l_nRandState{1};
}

int32_t PlatformRand() {
    uint32_t state = l_nRandState.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = state * 214013u + 2531011u;
    } while (!l_nRandState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    // State 1 steps to 2745024, giving 41.
    return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

void PlatformSRand(uint32_t seed) { l_nRandState.store(seed, std::memory_order_relaxed); }
