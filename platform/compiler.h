// Compiler specifics, in one place: printf-style format checks, whether AddressSanitizer
// is on and the host's byte order. g++ and clang are the compilers.
#pragma once

// 1 when the host stores values with their low byte first, as the engine's files do (the
// fields of platform/littleendian.h are then copied whole), else 0.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define PLATFORM_LITTLE_ENDIAN 1
#else
#define PLATFORM_LITTLE_ENDIAN 0
#endif

// Marks a printf-style function: argument formatIndex (counting from 1, the object of a
// member function included) is the format, and the values start at argument firstValue.
#define PLATFORM_PRINTF_FORMAT(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))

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
