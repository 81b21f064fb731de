#include "platform/os/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

void* PlatformAlignedRealloc(void* block, size_t size, size_t alignment) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    // posix_memalign wants a power of two that is a multiple of the pointer size.
    size_t align = sizeof(void*);
    while (align < alignment) {
        if (align > ~static_cast<size_t>(0) / 2) return nullptr;
        align <<= 1;
    }
    void* result = nullptr;
    if (posix_memalign(&result, align, size) != 0) return nullptr;
    if (block) {
        const size_t old = malloc_usable_size(block);
        std::memcpy(result, block, old < size ? old : size);
        std::free(block);
    }
    return result;
}
