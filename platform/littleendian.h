// Little-endian fields: the byte order of every file the engine reads and writes.
//
// Load and Store take the bytes of a field in memory (a read buffer, a block being
// written) to and from a value, whatever the host's own byte order. FromLittleEndian
// turns a value whose bytes were copied raw from a file into host order. On a
// little-endian host the bytes are the value's own and are copied whole; elsewhere they
// are put together byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/compiler.h"

inline uint16_t LoadLittleEndian16(const void* p) {
#if PLATFORM_LITTLE_ENDIAN
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
#else
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
#endif
}

inline uint32_t LoadLittleEndian32(const void* p) {
#if PLATFORM_LITTLE_ENDIAN
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
#else
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
#endif
}

// The four bytes taken as an IEEE 754 single.
inline float LoadLittleEndianF32(const void* p) {
    const uint32_t bits = LoadLittleEndian32(p);
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

inline void StoreLittleEndian16(void* p, uint16_t v) {
#if PLATFORM_LITTLE_ENDIAN
    std::memcpy(p, &v, sizeof(v));
#else
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
#endif
}

inline void StoreLittleEndian32(void* p, uint32_t v) {
#if PLATFORM_LITTLE_ENDIAN
    std::memcpy(p, &v, sizeof(v));
#else
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
#endif
}

inline void StoreLittleEndianF32(void* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    StoreLittleEndian32(p, bits);
}

inline uint16_t FromLittleEndian(uint16_t v) { return LoadLittleEndian16(&v); }
inline uint32_t FromLittleEndian(uint32_t v) { return LoadLittleEndian32(&v); }
inline int32_t FromLittleEndian(int32_t v) { return static_cast<int32_t>(FromLittleEndian(static_cast<uint32_t>(v))); }

