/*
 * Builds font files in memory: FontSample gives a well-formed SFontFile, a test changes the fields
 * it wants, and FontBytes lays them out in the format of the chosen version. FontHeaderSize has to
 * agree with that layout, since the fuzz driver finds the atlas with it.
 */
#include "tests/support/fontwriter.h"

#include "tests/support/bytewriter.h"

// Gives 2022 bytes for version 0x100, 3142 for 0x101 and 3144 for 0x102.
size_t FontHeaderSize(uint16_t version) {
    return 4 + 2 + (version >= 0x102 ? 2 : 0) + 224 * (version >= 0x101 ? 14 : 9);
}

SFontFile FontSample(uint16_t version) {
    SFontFile font;
    font.version = version;
    font.lineHeight = 12;
    for (int32_t i = 0; i < 224; ++i) {
        SFontGlyph g;
        // Glyph 33 gets x = 33 % 16 * 4 = 4 and y = 33 / 16 % 4 * 8 = 16.
        g.x = i % 16 * 4;
        g.y = i / 16 % 4 * 8;
        g.width = 4;
        g.height = 8;
        g.xoff = i % 3;
        g.yoff = i % 5 - 2;
        g.advance = 4 + i % 7;
        font.glyphs.push_back(g);
    }
    font.atlasWidth = 16;
    font.atlasHeight = 8;
    for (uint32_t t = 0; t < 16 * 8; ++t) font.alpha.push_back(static_cast<uint8_t>(t & 15));
    return font;
}

std::vector<uint8_t> FontBytes(const SFontFile& font) {
    CByteWriter w;
    w.U32(font.reserved).U16(font.version);
    if (font.version >= 0x102) w.U16(font.lineHeight);
    // Always writes 224 records; glyphs that the font lacks are written as a default SFontGlyph.
    for (size_t i = 0; i < 224; ++i) {
        const SFontGlyph g = i < font.glyphs.size() ? font.glyphs[i] : SFontGlyph();
        if (font.version >= 0x101) {
            w.U16(static_cast<uint16_t>(g.x)).U16(static_cast<uint16_t>(g.y));
            w.U16(static_cast<uint16_t>(g.width)).U16(static_cast<uint16_t>(g.height));
            // The casts keep negative offsets in two's complement: -2 is written as 0xFFFE.
            w.U16(static_cast<uint16_t>(g.xoff)).U16(static_cast<uint16_t>(g.yoff)).U16(static_cast<uint16_t>(g.advance));
        } else {
            w.U16(static_cast<uint16_t>(g.x)).U16(static_cast<uint16_t>(g.y));
            w.U8(static_cast<uint8_t>(g.width)).U8(static_cast<uint8_t>(g.height));
            w.U8(static_cast<uint8_t>(g.xoff)).U8(static_cast<uint8_t>(g.yoff)).U8(static_cast<uint8_t>(g.advance));
        }
    }
    w.U16(font.atlasWidth).U16(font.atlasHeight);
    const size_t texels = static_cast<size_t>(font.atlasWidth) * font.atlasHeight;
    // atlasBytes, when set, replaces the length that follows from the size, even with 0.
    const size_t bytes = font.atlasBytes ? *font.atlasBytes : texels / 2;
    for (size_t b = 0; b < bytes; ++b) {
        // The even texel goes into the low nibble, so the sample's first byte is 0x10 for texels 0
        // and 1. Texels beyond alpha are 0.
        const uint8_t low = 2 * b < font.alpha.size() ? font.alpha[2 * b] & 15 : 0;
        const uint8_t high = 2 * b + 1 < font.alpha.size() ? font.alpha[2 * b + 1] & 15 : 0;
        w.U8(static_cast<uint8_t>(high << 4 | low));
    }
    std::vector<uint8_t> data = w.Data();
    // A cut longer than the file leaves it empty instead of wrapping below 0.
    data.resize(data.size() > font.cut ? data.size() - font.cut : 0);
    return data;
}

bool WriteFontFile(const std::string& path, const SFontFile& font) { return WriteBytes(path, FontBytes(font)); }
