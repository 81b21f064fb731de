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

// Reads the whole file; false with a compiler message when it cannot.
bool PlatformD3DXReadSource(const char* path, std::string* source, std::string* error);

// Reads effect source into its description; false with a compiler message for the first
// fault. `path` names the file in the message.
bool PlatformD3DXReadEffect(const char* path, const std::string& source, SPlatformD3DXEffectDesc* desc,
                            std::string* error);
