/*
 * Both conversions take the same path: refuse bad arguments with 0, measure the input, answer a
 * size query, check the room, then copy. One byte always pairs with one wide character, so the
 * input length is also the output length, and nothing is written unless all of it fits.
 */
#include "platform/os/charset.h"

#include <cstring>

namespace {

// Length of a conversion's input: count, or the text and its terminator for -1; 0 when
// there is nothing to convert.
template <class Char>
size_t InputLength(const Char* text, int32_t count) {
    if (count != -1) return count > 0 ? static_cast<size_t>(count) : 0;
    size_t n = 0;
    while (text[n]) ++n;
    // Counts the terminator: "abc" gives 4 with -1, but 3 with a count of 3, and then no
    // terminator is written.
    return n + 1;
}

}  // namespace

int32_t MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int32_t count, LPWSTR wide, int32_t size) {
    if (codePage != CP_ACP || flags != 0 || !text || count < -1 || size < 0) return 0;
    const size_t length = InputLength(text, count);
    // The length is returned as an int32_t, so it must fit one.
    if (length == 0 || length > 0x7FFFFFFFu) return 0;
    if (size == 0) return static_cast<int32_t>(length);
    if (!wide || length > static_cast<size_t>(size)) return 0;
    // Without the unsigned step a signed char 0xE9 would widen to 0xFFE9, not 0x00E9.
    for (size_t i = 0; i < length; ++i) wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    return static_cast<int32_t>(length);
}

int32_t WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int32_t count, LPSTR text, int32_t size,
                            LPCSTR defaultChar, BOOL* usedDefault) {
    if (codePage != CP_ACP || flags != 0 || !wide || count < -1 || size < 0 || defaultChar) return 0;
    const size_t length = InputLength(wide, count);
    if (length == 0 || length > 0x7FFFFFFFu) return 0;
    if (size == 0) return static_cast<int32_t>(length);
    if (!text || length > static_cast<size_t>(size)) return 0;
    BOOL used = FALSE;
    for (size_t i = 0; i < length; ++i) {
        const bool fits = wide[i] <= 0xFF;
        text[i] = fits ? static_cast<char>(wide[i]) : '?';
        if (!fits) used = TRUE;
    }
    if (usedDefault) *usedDefault = used;
    return static_cast<int32_t>(length);
}
