// Headless D3DX textures: sizes adjusted to the device's caps, and textures filled from
// BMP files.
#include <algorithm>
#include <vector>

#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/headless.h"
#include "platform/littleendian.h"

namespace {

// Image files are read whole, up to this size.
const size_t l_nMaxImageFile = static_cast<size_t>(256) << 20;
// Stands in for a width or height of D3DX_DEFAULT when there is no image to take the size from.
const UINT l_nDefaultSize = 256;

UINT CeilPowerOfTwo(UINT n) {
    // 64 bits wide, because a 32-bit p would shift from 0x80000000 to 0 and the loop would never
    // end for a larger n. 300 gives 512, 0 gives 1, and anything above 0x80000000 is held at that
    // value.
    uint64_t p = 1;
    while (p < n) p <<= 1;
    return static_cast<UINT>(std::min<uint64_t>(p, 0x80000000u));
}

UINT FloorPowerOfTwo(UINT n) {
    // Comparing with n / 2 keeps p from overflowing. For 300 the limit is 150: 128 still doubles
    // to 256, and 256 stops. 0 has no power below it and stays 0.
    UINT p = 1;
    while (p <= n / 2) p <<= 1;
    return n ? p : 0;
}

// The sizes and levels the device takes, as D3DXCheckTextureRequirements makes them.
void FitToCaps(const D3DCAPS9& caps, UINT* width, UINT* height, UINT* levels) {
    const bool square = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    // Looks at the level count as asked for, so it must run before the count is changed below: a
    // request for 0 levels, the full chain, does not qualify.
    const bool conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && *levels == 1;
    const bool powers = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !conditional;
    // Takes the larger side first; equal sides then stay equal when rounded up to a power of two.
    if (square) *width = *height = std::max(*width, *height);
    if (powers) {
        *width = CeilPowerOfTwo(*width);
        *height = CeilPowerOfTwo(*height);
    }
    // The limit itself is rounded down when powers are needed, or clamping could bring back a size
    // that is not a power of two.
    if (*width > caps.MaxTextureWidth) *width = powers ? FloorPowerOfTwo(caps.MaxTextureWidth) : caps.MaxTextureWidth;
    if (*height > caps.MaxTextureHeight)
        *height = powers ? FloorPowerOfTwo(caps.MaxTextureHeight) : caps.MaxTextureHeight;
    // Differing limits can make the sides unequal again, and the smaller one meets both. With
    // square powers and limits of 1024 x 512, a request of 1000 x 10 becomes 1000 x 1000, 1024 x
    // 1024, 1024 x 512 and at last 512 x 512.
    if (square) *width = *height = std::min(*width, *height);
    // Counted from the final size, since the steps above may have changed the length of the chain.
    const UINT chain = PlatformD3DFullChain(*width, *height);
    if (*levels == 0 || *levels > chain) *levels = chain;
}

HRESULT CreateFitted(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool, IDirect3DTexture9** texture) {
    D3DCAPS9 caps;
    const HRESULT hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;
    if (levels == D3DX_DEFAULT) levels = 0;
    // Works on this function's own copies of the arguments, so callers do not see the adjusted
    // size; they must ask the texture for it, as Fill does.
    FitToCaps(caps, &width, &height, &levels);
    return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}

// One level's pixels as opaque-or-not A8R8G8B8, row by row.
struct SImage {
    UINT width;
    UINT height;
    std::vector<uint32_t> pixels;
};

// The nearest pixel of the bitmap for each pixel of a width x height level.
SImage Sample(const SPlatformD3DXBitmap& bitmap, UINT width, UINT height) {
    SImage image = {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (UINT y = 0; y < height; ++y) {
        // The product is taken in 64 bits so that it cannot overflow, and since y is below height
        // the result stays below bitmap.height. Three source rows spread over four give rows 0, 0,
        // 1 and 2.
        const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * bitmap.height / height);
        for (UINT x = 0; x < width; ++x) {
            const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * bitmap.width / width);
            image.pixels[static_cast<size_t>(y) * width + x] = PlatformD3DXBitmapPixel(bitmap, sx, sy);
        }
    }
    return image;
}

// The next level: each pixel the rounded average of the 2 x 2 block above it (of the
// one row or column that a side of 1 has).
SImage HalfSize(const SImage& above) {
    // A side halves rounding down but stops at 1, so 8 x 1 is followed by 4 x 1.
    const UINT width = std::max<UINT>(1, above.width / 2), height = std::max<UINT>(1, above.height / 2);
    SImage image = {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            // The clamp matters when the level above has a side of 1: both columns are then column
            // 0, each pixel counts twice and the average still comes out right. With an odd side
            // above 1 the last column is not read: 5 wide gives 2, from columns 0 to 3.
            const UINT x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
            const UINT y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
            const uint32_t block[4] = {above.pixels[static_cast<size_t>(y0) * above.width + x0],
                                       above.pixels[static_cast<size_t>(y0) * above.width + x1],
                                       above.pixels[static_cast<size_t>(y1) * above.width + x0],
                                       above.pixels[static_cast<size_t>(y1) * above.width + x1]};
            uint32_t average = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Starting at 2, half the divisor, rounds to nearest: channel values 0, 0, 1 and 1
                // sum to 4 and give 1, where plain division would give 0.
                uint32_t sum = 2;
                for (uint32_t p : block) sum += (p >> shift) & 0xFF;
                // The sum is at most 4 * 255 + 2 = 1022, which divides to 255, so a channel cannot
                // spill into the next one.
                average |= (sum / 4) << shift;
            }
            image.pixels[static_cast<size_t>(y) * width + x] = average;
        }
    }
    return image;
}

// A channel of 8 bits narrowed to its top bits.
uint32_t Narrow(uint32_t argb, int shift, int bits) { return ((argb >> shift) & 0xFF) >> (8 - bits); }

// Writes one pixel in the format; false for a format the loader does not write.
bool Pack(uint32_t argb, D3DFORMAT format, uint8_t* p) {
    switch (format) {
        case D3DFMT_R8G8B8:
            // Blue comes first in memory, then green and red; alpha is dropped.
            p[0] = static_cast<uint8_t>(argb);
            p[1] = static_cast<uint8_t>(argb >> 8);
            p[2] = static_cast<uint8_t>(argb >> 16);
            return true;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            StoreLittleEndian32(p, argb);
            return true;
        case D3DFMT_A2R10G10B10: {
            // Each colour channel widened to 10 bits by repeating its top bits.
            uint32_t value = Narrow(argb, 24, 2) << 30;
            for (int shift = 16, at = 20; shift >= 0; shift -= 8, at -= 10) {
                const uint32_t c = (argb >> shift) & 0xFF;
                // Repeating the top bits makes full intensity stay full: 0xFF becomes 0x3FC | 3 =
                // 1023, while a bare shift would stop at 1020.
                value |= ((c << 2) | (c >> 6)) << at;
            }
            StoreLittleEndian32(p, value);
            return true;
        }
        case D3DFMT_R5G6B5:
            // For 0xFFFF8040 red narrows to 31, green to 32 and blue to 8, which pack to 0xFC08.
            StoreLittleEndian16(p, static_cast<uint16_t>(Narrow(argb, 16, 5) << 11 | Narrow(argb, 8, 6) << 5 |
                                                         Narrow(argb, 0, 5)));
            return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            // Both formats share this layout, so the unused bit of X1R5G5B5 also receives the top
            // bit of alpha.
            StoreLittleEndian16(p, static_cast<uint16_t>(Narrow(argb, 24, 1) << 15 | Narrow(argb, 16, 5) << 10 |
                                                         Narrow(argb, 8, 5) << 5 | Narrow(argb, 0, 5)));
            return true;
        case D3DFMT_A4R4G4B4:
            StoreLittleEndian16(p, static_cast<uint16_t>(Narrow(argb, 24, 4) << 12 | Narrow(argb, 16, 4) << 8 |
                                                         Narrow(argb, 8, 4) << 4 | Narrow(argb, 0, 4)));
            return true;
        default:
            // The format is the same for the whole texture, so Fill fails at its first pixel,
            // before it has written anything.
            return false;
    }
}

// Fills every level of the texture from the bitmap.
bool Fill(IDirect3DTexture9* texture, const SPlatformD3DXBitmap& bitmap) {
    D3DSURFACE_DESC desc;
    if (texture->GetLevelDesc(0, &desc) != D3D_OK) return false;
    const UINT bytes = PlatformD3DFormatBytes(desc.Format);
    // Uses the size the device made, which may differ from both the bitmap and the request.
    SImage image = Sample(bitmap, desc.Width, desc.Height);
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        // Each level is made from the one before it, so the levels must be visited in order from
        // 0.
        if (level > 0) image = HalfSize(image);
        UINT pitch = 0;
        uint8_t* bits = PlatformD3DTextureBits(texture, level, &pitch);
        if (!bits) return false;
        for (UINT y = 0; y < image.height; ++y)
            for (UINT x = 0; x < image.width; ++x)
                if (!Pack(image.pixels[static_cast<size_t>(y) * image.width + x], desc.Format,
                          bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes))
                    return false;
    }
    return true;
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    return PlatformD3DAnswer("D3DXCreateTexture", [&]() -> HRESULT {
        if (!device || !texture) return D3DERR_INVALIDCALL;
        // Replaced before the fitting, which would otherwise take D3DX_DEFAULT for an enormous
        // size.
        if (width == D3DX_DEFAULT) width = l_nDefaultSize;
        if (height == D3DX_DEFAULT) height = l_nDefaultSize;
        if (format == D3DFMT_UNKNOWN || format == static_cast<D3DFORMAT>(D3DX_DEFAULT)) format = D3DFMT_A8R8G8B8;
        // A side of 0 is raised to 1 here, unlike in the file loader, where 0 means the size of
        // the image.
        return CreateFitted(device, std::max<UINT>(width, 1), std::max<UINT>(height, 1), levels, usage, format, pool,
                            texture);
    });
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD, DWORD,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                     IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    return PlatformD3DAnswer("D3DXCreateTextureFromFileExA", [&]() -> HRESULT {
        if (!device || !srcFile || !texture) return D3DERR_INVALIDCALL;
        // 0 means no colour key; any other key is refused, not ignored.
        if (colorKey) return E_NOTIMPL;
        std::string bytes, error;
        SPlatformD3DXBitmap bitmap;
        if (!PlatformD3DXReadFile(srcFile, l_nMaxImageFile, &bytes, &error) || !PlatformD3DXReadBitmap(bytes, &bitmap))
            return D3DXERR_INVALIDDATA;
        // Serves twice: as the texture's format when none is asked for, and as the file's format
        // in srcInfo.
        const D3DFORMAT fileFormat = bitmap.bytesPerPixel == 3 ? D3DFMT_R8G8B8 : D3DFMT_X8R8G8B8;
        // A 300 x 200 bitmap asks for 512 x 256 by default, even on a device without the
        // power-of-two rule. A size given by the caller is rounded only by FitToCaps.
        if (width == 0 || width == D3DX_DEFAULT) width = CeilPowerOfTwo(bitmap.width);
        if (height == 0 || height == D3DX_DEFAULT) height = CeilPowerOfTwo(bitmap.height);
        if (format == D3DFMT_UNKNOWN || format == static_cast<D3DFORMAT>(D3DX_DEFAULT)) format = fileFormat;
        const HRESULT hr = CreateFitted(device, width, height, mipLevels, usage, format, pool, texture);
        if (FAILED(hr)) return hr;
        // The texture already exists here, so a failed fill must release it and clear the output,
        // or the caller would hold a partly filled texture along with an error.
        if (!Fill(*texture, bitmap)) {
            (*texture)->Release();
            *texture = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        // Reports the size of the bitmap, not of the texture, and is left untouched on failure.
        if (srcInfo)
            *srcInfo = D3DXIMAGE_INFO{bitmap.width, bitmap.height, 1, 1, fileFormat, D3DRTYPE_TEXTURE, D3DXIFF_BMP};
        PlatformD3DTraceAppend(
            PlatformD3DCallText("D3DXCreateTextureFromFileExA", PlatformD3DXFileName(srcFile), usage, format, pool));
        return hr;
    });
}
