// The D3DX texture functions that the engine calls: textures sized to what the device
// can hold, and textures loaded from image files.
//
// Headless implementation (texture.cpp, bmpreader.cpp): sizes are adjusted to the
// device's caps as D3DX documents it, then the device creates the texture. An image file
// is read when it is a BMP of 24 or 32 bits per pixel without compression (rows bottom up
// or top down); its pixels are sampled to the texture's size (nearest pixel, whatever
// filter is asked for) and each further level is the 2 x 2 average of the one above it.
// The fourth byte of a 32-bit pixel is unused, as in its format: the texture's alpha is
// opaque.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9shader.h"

// Take the value from the file (or the default).
#define D3DX_DEFAULT (static_cast<UINT>(-1))

// Filters; the headless loader samples and averages the same way for every one.
#define D3DX_FILTER_NONE 0x00000001u
#define D3DX_FILTER_POINT 0x00000002u
#define D3DX_FILTER_LINEAR 0x00000003u
#define D3DX_FILTER_TRIANGLE 0x00000004u
#define D3DX_FILTER_BOX 0x00000005u

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// A texture that the device can hold: a size of 0 becomes 1 and D3DX_DEFAULT 256; sizes
// become powers of two and square where the caps ask for it (a single level of any size
// where they allow one) and are limited to the largest texture; levels 0, D3DX_DEFAULT
// or more than the chain give the whole chain; D3DFMT_UNKNOWN becomes A8R8G8B8.
// D3DERR_INVALIDCALL without a device or texture pointer; otherwise what
// IDirect3DDevice9::CreateTexture answers.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// A texture filled from the image file (a Windows-style path, resolved as the platform's
// files are). Sizes of 0 or D3DX_DEFAULT take the image's, rounded up to powers of two,
// and D3DFMT_UNKNOWN the file's format (R8G8B8 for 24 bits, X8R8G8B8 for 32); then the
// size is adjusted as by D3DXCreateTexture. The image's description goes to srcInfo
// when it is given; the palette is not used. D3DXERR_INVALIDDATA for a file that is
// missing or not such a BMP; E_NOTIMPL for a colour key.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);
#define D3DXCreateTextureFromFileEx D3DXCreateTextureFromFileExA
