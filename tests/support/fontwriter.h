// Writer of the engine's font files for tests and fuzz seeds: 224 glyph records in the
// layout of the version (9 bytes below 0x101, 14 from it), the line height from 0x102,
// and the 4-bit alpha atlas two texels a byte, the low nibble first. Sizes and counts can
// lie, and the file can be cut anywhere.
// Depends on nothing but the standard library and the platform's byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A glyph as the file stores it; the 9-byte records keep the low byte of each field.
struct SFontGlyph {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xoff = 0;
    int32_t yoff = 0;
    int32_t advance = 0;
};

struct SFontFile {
    uint32_t reserved = 0;
    uint16_t version = 0x102;
    // Written from version 0x102 on.
    uint16_t lineHeight = 0;
    // The glyphs of the bytes 32 to 255; missing ones are written as zeros.
    std::vector<SFontGlyph> glyphs;
    uint16_t atlasWidth = 0;
    uint16_t atlasHeight = 0;
    // One 4-bit alpha per texel, row by row; missing ones are 0.
    std::vector<uint8_t> alpha;
    // The atlas bytes written when they are to differ from width x height / 2.
    std::optional<size_t> atlasBytes;
    // Bytes cut off the end of the file.
    size_t cut = 0;
};

// The size of the file's header and records: reserved, version, line height, glyphs.
size_t FontHeaderSize(uint16_t version);

// A font of the version with a 16 x 8 atlas whose texel i has the alpha i & 15; glyph i
// (byte 32 + i) sits at (i % 16 * 4, i / 16 % 4 * 8) in font units, 4 wide and 8 high,
// with xoff i % 3, yoff (i % 5) - 2 and advance 4 + i % 7, and the line height 12.
SFontFile FontSample(uint16_t version = 0x102);

std::vector<uint8_t> FontBytes(const SFontFile& font);
bool WriteFontFile(const std::string& path, const SFontFile& font);
