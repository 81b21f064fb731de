// The D3DX shader interface that the engine calls: the buffer that carries compiled code
// and compiler messages, the compile flags, macro and include arguments, and vertex-shader
// assembly from a file.
//
// Headless implementation (shader.cpp): assembly only checks that the file exists and
// returns a fixed token stream, since no shader runs.
#pragma once

#include "platform/d3d9/d3d9.h"

#define D3DXERR_INVALIDDATA PLATFORM_RESULT(0x88760B59u)

// Compile flags. Any others are accepted and kept, as they change nothing headless.
#define D3DXSHADER_DEBUG 0x00000001u
#define D3DXSHADER_OPTIMIZATION_LEVEL3 0x00008000u

// A block of bytes: compiled code, or a zero-terminated message text whose size counts
// the terminator.
class ID3DXBuffer : public IUnknown {
public:
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// A preprocessor definition; a list of them ends with a null name.
struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

// A handler that opens the files of #include. The headless compiler has no preprocessor,
// so it takes no handler and no macros.
class ID3DXInclude;

// Assembles the vertex or pixel shader in the file. Headless: D3D_OK with a code buffer
// when the file exists; otherwise D3DXERR_INVALIDDATA and, when errors is given, a
// message "path(0,0): error: ...". D3DERR_INVALIDCALL without a path or a code pointer;
// E_NOTIMPL with macros or an include handler.
HRESULT D3DXAssembleShaderFromFileA(LPCSTR srcFile, const D3DXMACRO* defines, ID3DXInclude* include,
                                    DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);
