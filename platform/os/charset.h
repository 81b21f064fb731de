// Character-set conversion.
//
// The ANSI code page (CP_ACP) of this platform maps each byte to the wide character of
// the same value, and back, so any byte string, paths included, survives the round trip.
#pragma once

#include "platform/wintypes.h"

#define CP_ACP 0u

// Converts `count` bytes of `text` (-1: up to and including its terminator) into wide
// characters. With `size` 0 returns the number of wide characters needed and writes
// nothing; otherwise writes them and returns their number, or 0 when they do not fit
// (or for an unknown code page, flags other than 0, or a null text).
int32_t MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int32_t count, LPWSTR wide, int32_t size);

// Converts `count` wide characters of `wide` (-1: up to and including its terminator)
// into bytes; a character above 255 has no byte and becomes '?' (and sets *usedDefault
// when given). With `size` 0 returns the number of bytes needed; otherwise writes them
// and returns their number, or 0 when they do not fit. The default character argument
// must be null.
int32_t WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int32_t count, LPSTR text, int32_t size,
                            LPCSTR defaultChar, BOOL* usedDefault);
