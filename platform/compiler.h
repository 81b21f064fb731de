// Compiler specifics, in one place: printf-style format checks, the host's byte order and
// byte swaps, and whether AddressSanitizer is on. g++ and clang are the compilers.
#pragma once

#include <cstdint>

// Marks a printf-style function: argument formatIndex (counting from 1, the object of a
// member function included) is the format, and the values start at argument firstValue.
#define PLATFORM_PRINTF_FORMAT(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))

// 1 on a big-endian host, 0 on a little-endian one.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define PLATFORM_BIG_ENDIAN 1
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define PLATFORM_BIG_ENDIAN 0
#else
#error "The host's byte order is neither big- nor little-endian"
#endif

inline uint16_t PlatformByteSwap16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t PlatformByteSwap32(uint32_t v) { return __builtin_bswap32(v); }

// 1 when AddressSanitizer instruments this build (its allocator then reports impossible
// requests itself), else 0.
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef PLATFORM_ADDRESS_SANITIZER
#define PLATFORM_ADDRESS_SANITIZER 0
#endif
