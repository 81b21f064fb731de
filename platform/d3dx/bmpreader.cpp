// The BMP reader of the headless texture loader: the file header, an information header
// of 40 bytes or a later, longer version, and rows of 24- or 32-bit pixels.
#include "platform/d3dx/headless.h"
#include "platform/littleendian.h"

namespace {

const size_t l_nFileHeaderBytes = 14;
const uint32_t l_nInfoHeaderBytes = 40;
const uint32_t l_nUncompressed = 0;  // BI_RGB

}  // namespace

// Checks the headers and describes the pixels in place without copying them. The bitmap points
// into bytes, so the string must stay alive and unchanged while the bitmap is used. On false,
// bitmap is untouched.
bool PlatformD3DXReadBitmap(const std::string& bytes, SPlatformD3DXBitmap* bitmap) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint64_t size = bytes.size();
    // This minimum covers each fixed header field read below.
    if (size < l_nFileHeaderBytes + l_nInfoHeaderBytes || data[0] != 'B' || data[1] != 'M') return false;
    const uint64_t pixelOffset = LoadLittleEndian32(data + 10);
    const uint8_t* info = data + l_nFileHeaderBytes;
    const uint64_t infoBytes = LoadLittleEndian32(info);
    const int32_t width = static_cast<int32_t>(LoadLittleEndian32(info + 4));
    const int32_t height = static_cast<int32_t>(LoadLittleEndian32(info + 8));
    const uint16_t planes = LoadLittleEndian16(info + 12);
    const uint16_t bitCount = LoadLittleEndian16(info + 14);
    const uint32_t compression = LoadLittleEndian32(info + 16);
    if (infoBytes < l_nInfoHeaderBytes || l_nFileHeaderBytes + infoBytes > size) return false;
    if (planes != 1 || (bitCount != 24 && bitCount != 32) || compression != l_nUncompressed) return false;
    // A negative height is a top-down image; INT32_MIN has no positive height.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;

    const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : height;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    // The offset is tested against the size first, so the subtraction cannot wrap. The product
    // fits in 64 bits for the largest width and height.
    if (pixelOffset < l_nFileHeaderBytes + infoBytes || pixelOffset > size || stride * rows > size - pixelOffset)
        return false;

    bitmap->width = static_cast<uint32_t>(width);
    bitmap->height = static_cast<uint32_t>(rows);
    bitmap->bytesPerPixel = bitCount / 8u;
    const uint8_t* pixels = data + pixelOffset;
    if (height < 0) {
        bitmap->topRow = pixels;
        bitmap->rowStep = static_cast<int64_t>(stride);
    } else {
        // A positive height stores the bottom row first, so the top row is the last one and the
        // step is negative. With 2 rows of 12 bytes, topRow is pixels + 12 and rowStep is -12.
        bitmap->topRow = pixels + (rows - 1) * stride;
        bitmap->rowStep = -static_cast<int64_t>(stride);
    }
    return true;
}

// Row 0 is the top for both storage orders. x and y are not checked and must lie below the width
// and height. The alpha is always opaque, even for 32-bit pixels: the bytes 10 20 30 in
// hexadecimal give 0xFF302010.
uint32_t PlatformD3DXBitmapPixel(const SPlatformD3DXBitmap& bitmap, uint32_t x, uint32_t y) {
    const uint8_t* p = bitmap.topRow + static_cast<int64_t>(y) * bitmap.rowStep +
                       static_cast<int64_t>(x) * bitmap.bytesPerPixel;
    // Blue, green, red (and an unused byte).
    return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}
