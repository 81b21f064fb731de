/*
 * Turns an image described as plain data into the bytes of a BMP file, in memory or on disk. The
 * pixel rows go into a buffer of their own first, because the headers in front of them state their
 * size. The headers, the palette, zeros up to the pixel offset and the rows are then joined.
 */
#include "tests/support/bmpwriter.h"

#include "tests/support/bytewriter.h"

SBmpImage BmpPattern(int32_t width, int32_t height, uint16_t bitCount) {
    SBmpImage image;
    image.width = width;
    image.height = height;
    image.bitCount = bitCount;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.pixels.push_back(0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 |
                                   static_cast<uint32_t>(y & 0xFF) << 8 | static_cast<uint32_t>((x + y) & 0xFF));
    return image;
}

std::vector<uint8_t> BmpBytes(const SBmpImage& image) {
    const uint32_t bytesPerPixel = image.bitCount / 8u;
    // Rows fill whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3 units,
    // so 12 bytes, 3 of them padding.
    const uint32_t stride = (static_cast<uint32_t>(image.width) * image.bitCount + 31) / 32 * 4;
    const uint32_t rows = static_cast<uint32_t>(image.height);
    const uint32_t paletteStart = 14 + image.infoSize;
    const uint32_t offset =
        image.pixelOffset ? image.pixelOffset : paletteStart + static_cast<uint32_t>(image.palette.size()) * 4;
    CByteWriter pixels;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t y = image.topDown ? r : rows - 1 - r;
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t at = static_cast<size_t>(y) * image.width + x;
            // A pixel list that is too short is continued with zeros, so the rows keep their full
            // size.
            const uint32_t value = at < image.pixels.size() ? image.pixels[at] : 0;
            for (uint32_t b = 0; b < bytesPerPixel; ++b) pixels.U8(static_cast<uint8_t>(value >> (8 * b)));
        }
        for (uint32_t pad = image.width * bytesPerPixel; pad < stride; ++pad) pixels.U8(0);
    }
    const int32_t height = image.heightField ? *image.heightField : image.topDown ? -image.height : image.height;
    const int32_t colorsUsed = image.colorsUsed ? *image.colorsUsed : static_cast<int32_t>(image.palette.size());
    CByteWriter file;
    file.U8('B').U8('M').U32(offset + static_cast<uint32_t>(pixels.Size())).U16(0).U16(0).U32(offset);
    file.U32(image.infoSize).U32(image.widthField ? *image.widthField : static_cast<uint32_t>(image.width)).I32(height);
    file.U16(image.planes).U16(image.bitCount).U32(image.compression).U32(static_cast<uint32_t>(pixels.Size()));
    file.U32(2835).U32(2835).I32(colorsUsed).U32(0);
    // The headers written take 54 bytes; a larger infoSize is filled with zeros so that the
    // palette starts where the header says it ends.
    if (!image.palette.empty()) {
        while (file.Size() < paletteStart) file.U8(0);
        for (uint32_t entry : image.palette) file.U32(entry);
    }
    while (file.Size() < offset) file.U8(0);
    std::vector<uint8_t> bytes = file.Data();
    bytes.insert(bytes.end(), pixels.Data().begin(), pixels.Data().end());
    // The comparison keeps the unsigned subtraction from wrapping when the cut is longer than the
    // file.
    bytes.resize(bytes.size() > image.cut ? bytes.size() - image.cut : 0);
    return bytes;
}

bool WriteBmpFile(const std::string& path, const SBmpImage& image) { return WriteBytes(path, BmpBytes(image)); }
