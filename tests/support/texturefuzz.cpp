// The texture loader's fuzz seeds and driver: BMP files requested through the texture
// manager, each texture checked against the file that made it.
#include <cstdio>
#include <cstdint>

#include "platform/d3d9/d3d9script.h"
#include "platform/littleendian.h"
#include "platform/os/files.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/fuzzseeds.h"
#include "vorn/cfastloadcache.h"
#include "vorn/ctexturemanager.h"

namespace {

// An 8-bit image whose pixel i holds index i * 7 % entries: with 16 entries pixel 3 gives 21 % 16
// = 5. The palette colours have a zero top byte, so no entry carries alpha unless a seed sets it.
SBmpImage Indexed(int32_t width, int32_t height, uint32_t entries) {
    SBmpImage image = BmpPattern(width, height, 8);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint32_t>(i * 7 % entries);
    for (uint32_t k = 0; k < entries; ++k) image.palette.push_back(0x00FFFFFFu & (0x9E3779B9u * (k + 1)));
    return image;
}

// The A8R8G8B8 texel that the first pixel of an accepted file must give.
uint32_t FirstTexel(const uint8_t* pData) {
    const uint32_t nOffset = LoadLittleEndian32(pData + 10);
    const uint32_t nInfoSize = LoadLittleEndian32(pData + 14);
    const uint8_t* p = pData + nOffset;
    switch (LoadLittleEndian16(pData + 28)) {
        case 8: {
            const uint32_t nColors = LoadLittleEndian32(pData + 46);
            // A count of 0 or above 256 means the full 256 entries; -1 reads as 0xFFFFFFFF and
            // falls under the same rule.
            const uint32_t nEntries = nColors == 0 || nColors > 256 ? 256 : nColors;
            // The palette follows the info header: 14 + 40 = 54 for the common size, 14 + 124 =
            // 138 for the long one. A size below 40 still gives 54.
            const uint8_t* pPalette = pData + (nInfoSize >= 40 ? 14 + nInfoSize : 54);
            bool bAlpha = false;
            // One entry with a non-zero fourth byte makes the whole palette carry alpha, and
            // entries with 0 there become transparent; otherwise all are made opaque below.
            for (uint32_t k = 0; k < nEntries; ++k) bAlpha = bAlpha || pPalette[4 * k + 3] != 0;
            // An index past the entries gives transparent black.
            if (p[0] >= nEntries) return 0;
            return LoadLittleEndian32(pPalette + 4 * p[0]) | (bAlpha ? 0 : 0xFF000000u);
        }
        case 16: {
            const uint32_t v = LoadLittleEndian16(p);
            // Repeats the top bits in the low ones so that full scale stays full: 31 gives 248 | 7
            // = 255, 16 gives 128 | 4 = 132.
            auto widen5 = [](uint32_t x) { return (x << 3) | (x >> 2); };
            // Green goes through six bits first, which changes the result: 16 becomes 33 and then
            // 134, where widen5 would give 132.
            const uint32_t g = (v >> 5) & 31, g6 = (g << 1) | (g >> 4);
            return 0xFF000000u | widen5((v >> 10) & 31) << 16 | ((g6 << 2) | (g6 >> 4)) << 8 | widen5(v & 31);
        }
        case 24:
            // The file stores blue, green, red; the alpha is filled in as opaque.
            return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
        default:
            return LoadLittleEndian32(p);
    }
}

}  // namespace

std::vector<SFuzzSeed> TextureFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    auto add = [&a](const char* strName, const SBmpImage& image, const char* strReport) {
        a.push_back({strName, BmpBytes(image), strReport});
    };
    // The text names input.bmp and not the seed, so it fits only when the file is requested under
    // that name.
    const char* const strNotFound = "Texture \"input.bmp\" not found.";
    add("rgb1x1.bmp", BmpPattern(1, 1), "");
    add("rgb2x4.bmp", BmpPattern(2, 4), "");
    add("rgb8x2.bmp", BmpPattern(8, 2), "");
    SBmpImage alpha = BmpPattern(4, 4, 32);
    // The 16 pixels each change the top four bits by another value from 0 to 15, so the alpha
    // varies over the image.
    for (size_t i = 0; i < alpha.pixels.size(); ++i) alpha.pixels[i] ^= static_cast<uint32_t>(i) << 28;
    add("argb4x4.bmp", alpha, "");
    SBmpImage x1r5g5b5 = BmpPattern(8, 8, 16);
    // 1031 is 1024 + 7, so a step adds 1 to red and 7 to blue. The last value, 63 * 1031 = 64953,
    // still fits 16 bits, and from pixel 32 on the unused top bit is set.
    for (size_t i = 0; i < x1r5g5b5.pixels.size(); ++i) x1r5g5b5.pixels[i] = static_cast<uint32_t>(i * 1031);
    add("x1r5g5b5.bmp", x1r5g5b5, "");
    add("palette16.bmp", Indexed(8, 8, 16), "");
    SBmpImage image = Indexed(16, 8, 256);
    // A single entry with alpha is enough to switch the whole palette to its stored alpha.
    image.palette[3] |= 0x80000000u;
    add("palette256-alpha.bmp", image, "");
    image = Indexed(8, 8, 256);
    image.colorsUsed = 0;
    add("palette-all.bmp", image, "");
    image = Indexed(8, 8, 300);
    add("palette300.bmp", image, "");
    image = Indexed(8, 8, 256);
    image.colorsUsed = -1;
    add("palette-negative.bmp", image, "");
    image = Indexed(8, 8, 4);
    image.infoSize = 124;
    add("palette-v5.bmp", image, "");
    image = Indexed(8, 8, 8);
    // The header claims two entries while the pixels use indices 0 to 7, so most of them point
    // past the palette.
    image.colorsUsed = 2;
    add("palette-short.bmp", image, "");
#if VORN_ASSERTS
    add("palette4x4.bmp", Indexed(4, 4, 16), "Failed wd>=8 && ht>=8");
#else
    add("palette4x4.bmp", Indexed(4, 4, 16), "");
#endif

    a.push_back({"magic.bmp", {'B', 'X', 0, 0}, strNotFound});
    a.push_back({"cut-magic.bmp", {'B'}, "End of file passed!"});
    image = BmpPattern(8, 8);
    image.bitCount = 4;
    add("4bits.bmp", image, strNotFound);
    add("width48.bmp", BmpPattern(48, 2), "Width is not a power of 2");
    image = BmpPattern(4, 4);
    // A top-down file states its height as a negative number, which the power-of-two rule refuses.
    image.topDown = true;
    add("top-down.bmp", image, "Height is not a power of 2");
    image = BmpPattern(4, 4);
    image.cut = 1;
    add("cut.bmp", image, "End of file passed!");
    image = BmpPattern(1, 1, 32);
    // The claimed size is 32768 * 32768 * 4 = 2^32 bytes, which is 0 in 32-bit arithmetic; a size
    // check done in 32 bits would let this one-pixel file through.
    image.widthField = 32768;
    image.heightField = 32768;
    add("huge-claim.bmp", image, "End of file passed!");
    return a;
}

void FuzzTexture(const char* strFile, const uint8_t* pData, size_t nSize) {
    // The cache file of the texture's level, as an earlier run may have left it.
    char aCachePath[CFastLoadCache::s_nPathSize];
    if (!CFastLoadCache::MakePath(aCachePath, sizeof(aCachePath), strFile)) FuzzFinding("no cache path");
    // Append mode creates the file when it is missing and keeps its contents when it exists.
    if (FILE* f = PlatformFOpen(aCachePath, "ab")) std::fclose(f);
    const int32_t nTexturesBefore = PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE);

    CTexture* pTex = g_pcTexMan->RequestTexture(strFile);

    // Accepted: a bottom-up file of power-of-two sides, whose first stored pixel is
    // texel (0, 0).
    FuzzCheck(pTex && pTex->m_nRefCount == 1 && pTex->m_nType == 2, "an accepted file without its entry");
    // Has to come before the header reads below, which FirstTexel extends up to byte 50.
    FuzzCheck(nSize >= 54, "a file shorter than its header accepted");
    const uint32_t nWidth = LoadLittleEndian32(pData + 18);
    const int32_t nHeight = static_cast<int32_t>(LoadLittleEndian32(pData + 22));
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 48 & 47 leaves 32.
    FuzzCheck(nWidth > 0 && (nWidth & (nWidth - 1)) == 0, "a width that is not a power of two accepted");
    FuzzCheck(nHeight > 0 && (nHeight & (nHeight - 1)) == 0, "a height that is not a power of two accepted");
    FuzzCheck(static_cast<uint32_t>(pTex->GetWidth()) == nWidth && pTex->GetHeight() == nHeight,
              "a texture of another size than the file's");
    // Checked before FirstTexel follows this offset into the data.
    FuzzCheck(LoadLittleEndian32(pData + 10) < nSize, "pixels beyond the file accepted");
    SPlatformD3DTextureLevel sLevel;
    FuzzCheck(PlatformD3DTextureLevel(pTex->GetHandle(), 0, &sLevel), "no level 0");
    FuzzCheck(LoadLittleEndian32(sLevel.bytes.data()) == FirstTexel(pData), "a first texel that is not the file's");
    FuzzCheck(g_pcFastLoadCache->m_nTop == -1, "a cache level left open");

    // The count was checked to be 1 above, so this release is the last one and must empty the
    // manager.
    g_pcTexMan->ReleaseTexture(pTex);
    FuzzCheck(g_pcTexMan->m_Textures->Count() == 0, "an entry left after its last release");
    FuzzCheck(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE) == nTexturesBefore, "a texture left alive");
}
