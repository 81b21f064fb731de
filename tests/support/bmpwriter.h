// Writer of BMP image files for tests and fuzz seeds: 24- and 32-bit pixels from plain
// data, rows bottom up as BMP files usually keep them or top down, with header fields
// that can lie.
// Depends on nothing but the standard library and the platform's byte-order helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SBmpImage {
    int32_t width = 0;
    // Rows; the file holds them top down when topDown is set (a negative height).
    int32_t height = 0;
    bool topDown = false;
    uint16_t bitCount = 24;
    // A8R8G8B8 values, the top row first, width x height of them. A 24-bit file keeps
    // blue, green and red; a 32-bit file keeps the alpha byte too.
    std::vector<uint32_t> pixels;
    // Header fields as written; lie with them to make a file the reader refuses.
    uint16_t planes = 1;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    // Where the pixels start; 0 puts them right after the headers.
    uint32_t pixelOffset = 0;
    // Bytes cut off the end of the file.
    size_t cut = 0;
};

// An image of the size whose pixel (x, y) is 0xFF000000 | x << 16 | y << 8 | (x + y).
SBmpImage BmpPattern(int32_t width, int32_t height, uint16_t bitCount = 24);

std::vector<uint8_t> BmpBytes(const SBmpImage& image);
bool WriteBmpFile(const std::string& path, const SBmpImage& image);
