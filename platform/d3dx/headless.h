// Shared by the headless D3DX sources: the script, buffers and the effect-file reader.
// Forced results, the trace and live counts are those of the headless Direct3D.
// Not for the engine or tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/headless.h"
#include "platform/d3dx/d3dx9script.h"

inline bool PlatformD3DXIsTexture(D3DXPARAMETER_TYPE type) {
    return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE;
}

// The numbers that a parameter holds: every element's rows and columns (0 for an object).
inline size_t PlatformD3DXNumberCount(const SPlatformD3DXParameter& parameter) {
    return static_cast<size_t>(parameter.elements ? parameter.elements : 1) * parameter.rows *
           parameter.columns;
}

// The script as it stands.
SPlatformD3DXScript PlatformD3DXScript();

// The last component of a Windows-style or POSIX path, as the trace names files.
std::string PlatformD3DXFileName(const char* path);

// A buffer with a copy of the bytes.
ID3DXBuffer* PlatformD3DXNewBuffer(const void* data, size_t size);
// A buffer with the text and its terminator.
ID3DXBuffer* PlatformD3DXNewTextBuffer(const std::string& text);

// A compiler message "path(line,col): error: message".
std::string PlatformD3DXErrorText(const char* path, uint32_t line, uint32_t column,
                                  const std::string& message);
// The message for a file that does not open, at (0,0).
std::string PlatformD3DXMissingFileText(const char* path);

// Reads the whole file of at most limit bytes; false with a compiler message when it
// cannot. PlatformD3DXReadSource reads an effect file, of at most 16 MiB.
bool PlatformD3DXReadFile(const char* path, size_t limit, std::string* bytes, std::string* error);
bool PlatformD3DXReadSource(const char* path, std::string* source, std::string* error);

// Reads effect source into its description; false with a compiler message for the first
// fault. `path` names the file in the message.
bool PlatformD3DXReadEffect(const char* path, const std::string& source, SPlatformD3DXEffectDesc* desc,
                            std::string* error);

// A BMP image of 24 or 32 bits per pixel without compression, where it lies in the
// file's bytes.
struct SPlatformD3DXBitmap {
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
    // The first pixel of the top row, and the distance from a row to the one below it
    // (negative in a file stored bottom up).
    const uint8_t* topRow;
    int64_t rowStep;
};

// Reads the headers of a BMP file held whole in bytes; false when it is not such a BMP
// or its pixels do not all lie inside the bytes.
bool PlatformD3DXReadBitmap(const std::string& bytes, SPlatformD3DXBitmap* bitmap);
// The pixel at (x, y) from the top left, as opaque A8R8G8B8.
uint32_t PlatformD3DXBitmapPixel(const SPlatformD3DXBitmap& bitmap, uint32_t x, uint32_t y);
