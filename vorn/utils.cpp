/*
 * Copies, upper-cases and compares C strings, and holds a few numeric helpers. Two 256-entry
 * tables, worked out at compile time, do the per-byte work: one maps letters to upper case, the
 * other counts bits. Strings made here live on the C heap, so they are released with free, and a
 * key's text passes through a plain copy before being upper-cased in place. The string functions
 * need non-null, terminated sources.
 */
#include "vorn/utils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/os/memory.h"
#include "vorn/failreport.h"
#include "vorn/types3d/mathconst.h"

namespace {

constexpr uint8_t UpperOf(int i) { return static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i); }

// The constructor is constexpr so that the table can be a compile-time constant; m_a() zeroes the
// array first because older C++ standards demand that a constexpr constructor initialise every
// member.
struct SUpperTable {
    uint8_t m_a[256];
    constexpr SUpperTable() : m_a() {
        for (int i = 0; i < 256; ++i) m_a[i] = UpperOf(i);
    }
};

struct SBitTable {
    uint32_t m_a[256];
    constexpr SBitTable() : m_a() {
        for (int i = 0; i < 256; ++i) {
            uint32_t n = 0;
            // Adds bit b of the index: 11 is binary 1011, so its entry becomes 3.
            for (int b = 0; b < 8; ++b) n += (i >> b) & 1;
            m_a[i] = n;
        }
    }
};

constexpr SUpperTable l_sUpper;
constexpr SBitTable l_sBits;

}  // namespace

// Constant-initialised, so look-ups made by other module initialisers see it filled.
#define VORN_UPPER_ROW(r)                                                                    \
    l_sUpper.m_a[r + 0], l_sUpper.m_a[r + 1], l_sUpper.m_a[r + 2], l_sUpper.m_a[r + 3],     \
        l_sUpper.m_a[r + 4], l_sUpper.m_a[r + 5], l_sUpper.m_a[r + 6], l_sUpper.m_a[r + 7], \
        l_sUpper.m_a[r + 8], l_sUpper.m_a[r + 9], l_sUpper.m_a[r + 10], l_sUpper.m_a[r + 11], \
        l_sUpper.m_a[r + 12], l_sUpper.m_a[r + 13], l_sUpper.m_a[r + 14], l_sUpper.m_a[r + 15]
// The extern declaration in the header gives this constexpr array external linkage; without it the
// name would be local to this file.
constexpr uint8_t g_aUpperCase[256] = {
    VORN_UPPER_ROW(0),   VORN_UPPER_ROW(16),  VORN_UPPER_ROW(32),  VORN_UPPER_ROW(48),
    VORN_UPPER_ROW(64),  VORN_UPPER_ROW(80),  VORN_UPPER_ROW(96),  VORN_UPPER_ROW(112),
    VORN_UPPER_ROW(128), VORN_UPPER_ROW(144), VORN_UPPER_ROW(160), VORN_UPPER_ROW(176),
    VORN_UPPER_ROW(192), VORN_UPPER_ROW(208), VORN_UPPER_ROW(224), VORN_UPPER_ROW(240),
};
#undef VORN_UPPER_ROW

char* StrDup(const char* source) {
    const size_t size = std::strlen(source) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    FailCheckMemory(copy);
    std::memcpy(copy, source, size);
    return copy;
}

void StrAssign(char** target, const char* source) {
    const size_t size = std::strlen(source) + 1;
    // The source may lie inside the old string, which the reallocation can move or free:
    // such a source is moved to the front first, and the reallocation keeps it.
    const bool inside = *target && source >= *target && source < *target + std::strlen(*target) + 1;
    // The two ranges can overlap, hence memmove. With "abcdef" as the old string and a source two
    // characters in, size is 5 and "cdef" plus its terminator moves to the front.
    if (inside) std::memmove(*target, source, size);
    // A null *target makes this a plain allocation.
    char* block = static_cast<char*>(std::realloc(*target, size));
    FailCheckMemory(block);
    if (!inside) std::memcpy(block, source, size);
    *target = block;
}

uint32_t StrCopyUpper(char* destination, const char* source) {
    uint32_t n = 0;
    // The cast to unsigned keeps bytes above 127 from becoming negative indexes where char is
    // signed.
    for (; source[n]; ++n) destination[n] = static_cast<char>(g_aUpperCase[static_cast<uint8_t>(source[n])]);
    destination[n] = 0;
    return n;
}

bool StrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

int32_t _stricmp(const char* a, const char* b) {
    // Folds to lower case, as the C runtime's version does, so '_' sorts before letters.
    const auto lower = [](uint8_t c) -> int32_t { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    for (;; ++x, ++y) {
        const int32_t d = lower(*x) - lower(*y);
        // Equal folded bytes with *x zero mean both texts ended together. A shorter text sorts
        // first: "a" against "ab" gives 0 - 98 = -98.
        if (d != 0 || *x == 0) return d;
    }
}

// StrDup supplies a block of the right size, as upper-casing never changes the length; the second
// call then overwrites it.
CNameKey::CNameKey(const char* name) : m_strName(StrDup(name)) { StrCopyUpper(m_strName, name); }

CNameKey::~CNameKey() {
    std::free(m_strName);
    m_strName = nullptr;
}

// Sums the table entries of the four bytes: 0x80000103 gives 2 + 1 + 0 + 1 = 4.
uint32_t BitCount(uint32_t value) {
    return l_sBits.m_a[value & 0xFF] + l_sBits.m_a[(value >> 8) & 0xFF] + l_sBits.m_a[(value >> 16) & 0xFF] +
           l_sBits.m_a[value >> 24];
}

float AngleFromCosSin(float cosine, float sine) {
    // A cosine that rounding pushed just past +-1 still names the end angle, not NaN.
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    float angle = std::acos(cosine);
    // acos covers only 0 to pi, so a negative sine mirrors the angle into the other half: cosine 0
    // and sine -1 give 2 pi - pi/2 = 3 pi/2. Only the sign of the sine matters.
    if (sine < 0) angle = TWO_PI - angle;
    return angle;
}

float CosWrapped(float angle) { return std::cos(FModPositive(angle, TWO_PI)); }

float SinWrapped(float angle) { return std::sin(FModPositive(angle, TWO_PI)); }

void** AlignedReallocAdaptor(void* block, uint32_t /*ignored*/, size_t size, size_t alignment, void** a,
                             void** b) {
    *b = PlatformAlignedRealloc(block, size, alignment);
    *a = *b;
    // The result is the address of the slot holding the block, not the block itself, so it is
    // non-null even when the allocation fails; test *b instead.
    return b;
}
