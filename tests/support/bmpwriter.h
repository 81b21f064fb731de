// Writer of BMP image files for tests and fuzz seeds: 8-, 16-, 24- and 32-bit pixels from
// plain data, with a palette, rows bottom up as BMP files usually keep them or top down,
// with header fields that can lie.
// Depends on nothing but the standard library and the platform's byte-order helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SBmpImage {
    int32_t width = 0;
    // Rows; the file holds them top down when topDown is set (a negative height).
    int32_t height = 0;
    bool topDown = false;
    uint16_t bitCount = 24;
    // One value per pixel, the top row first, width x height of them, each written as its
    // low bitCount / 8 bytes: A8R8G8B8 for 24 and 32 bits (a 24-bit file keeps blue, green
    // and red, a 32-bit file the alpha byte too), the 16-bit value for 16 bits, the
    // palette index for 8.
    std::vector<uint32_t> pixels;
    // A8R8G8B8 entries, written right after the information header.
    std::vector<uint32_t> palette;
    // Header fields as written; lie with them to make a file the reader refuses.
    uint16_t planes = 1;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    // Where the pixels start; 0 puts them right after the headers and the palette.
    uint32_t pixelOffset = 0;
    // The size fields when they are to differ from the pixels written.
    std::optional<uint32_t> widthField;
    std::optional<int32_t> heightField;
    // The count of colours used; the palette's size when not given.
    std::optional<int32_t> colorsUsed;
    // Bytes cut off the end of the file.
    size_t cut = 0;
};

// An image of the size whose pixel (x, y) is 0xFF000000 | x << 16 | y << 8 | (x + y).
SBmpImage BmpPattern(int32_t width, int32_t height, uint16_t bitCount = 24);

std::vector<uint8_t> BmpBytes(const SBmpImage& image);
bool WriteBmpFile(const std::string& path, const SBmpImage& image);
