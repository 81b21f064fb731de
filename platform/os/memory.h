// Aligned blocks on the C heap.
#pragma once

#include <cstddef>

// Reallocates a block to size bytes at an address that is a multiple of the alignment,
// as the C run-time's aligned reallocation does. The alignment is rounded up to a power
// of two no smaller than a pointer. The block may be null or come from malloc, realloc or
// this function; its contents move, up to the smaller of the two sizes, and it is freed.
// A size of 0 frees the block and returns null. On failure (no memory, or an alignment
// beyond every power of two) the result is null and the block stays as it was. The result
// is freed with free.
void* PlatformAlignedRealloc(void* block, size_t size, size_t alignment);
