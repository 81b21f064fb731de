// String and name functions: owned C-heap names, the ASCII upper-case table behind the
// case-insensitive look-ups, and a few small numeric helpers.
#pragma once

#include <cstddef>
#include <cstdint>

// Upper-case table: 'a'..'z' map to 'A'..'Z', every other byte to itself.
extern const uint8_t g_aUpperCase[256];

// A new copy of the text on the C heap (length + 1 bytes); the caller frees it.
char* StrDup(const char* source);

// Resizes the owned string *target (which may be null) to the source's length + 1 and
// copies the source into it.
void StrAssign(char** target, const char* source);

// Copies the source through the upper-case table and terminates it; returns the number
// of characters copied. The destination must hold the source's length + 1 bytes.
uint32_t StrCopyUpper(char* destination, const char* source);

// True when the texts are byte for byte equal, terminator included.
bool StrEqual(const char* a, const char* b);

// Compares the texts ignoring the case of ASCII letters: negative, zero or positive as a
// sorts before, with or after b, by unsigned bytes with A to Z taken as a to z.
int32_t _stricmp(const char* a, const char* b);

// An owned, upper-cased copy of a name.
class CNameKey {
public:
    explicit CNameKey(const char* name);
    ~CNameKey();
    CNameKey(const CNameKey&) = delete;
    CNameKey& operator=(const CNameKey&) = delete;

    char* m_strName;
};

// Number of set bits.
uint32_t BitCount(uint32_t value);

// The angle (0 to 2 pi) whose cosine and sine these are.
float AngleFromCosSin(float cosine, float sine);

// Cosine and sine of the angle wrapped into 0 to 2 pi, in single precision.
float CosWrapped(float angle);
float SinWrapped(float angle);

// Reallocates the block to the size with the alignment and stores the new block in both
// *a and *b; returns b. The second argument is ignored. On failure both hold null and
// the old block is left as it was; a size of 0 frees the block.
void** AlignedReallocAdaptor(void* block, uint32_t ignored, size_t size, size_t alignment, void** a, void** b);
