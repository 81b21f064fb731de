// Compiler specifics, in one place: printf-style format checks and whether
// AddressSanitizer is on. g++ and clang are the compilers. (Byte order needs none: the
// little-endian fields of platform/littleendian.h are read and written byte by byte.)
#pragma once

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
