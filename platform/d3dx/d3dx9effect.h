// The D3DX effect interface that the engine calls: effects compiled from effect files
// into a shared pool, their parameters and techniques, and the pass loop of a draw.
//
// Headless implementation (effect.cpp, effectreader.cpp): an effect file is read for
// what it declares, and no shader runs. Parameter values are kept so that tests can read
// them (d3dx9script.h). The reader takes this subset of the effect language:
//
//   file       := { parameter | function | technique }
//   parameter  := type name [ "[" count "]" ] [ ":" semantic ] [ annotations ]
//                 [ "=" "sampler_state" "{" { "Texture" "=" ( "<" name ">" | "(" name ")" ) ";" } "}" ] ";"
//   annotations:= "<" { ( "string" | "float" | "int" | "bool" ) name "=" value ";" } ">"
//   function   := type name "(" ... ")" [ ":" semantic ] "{" ... "}"
//   technique  := "technique" name "{" { "pass" name "{" { shader ";" } "}" } "}"
//   shader     := ( "VertexShader" | "PixelShader" ) "=" "compile" profile function "(" ... ")"
//
// Types are bool, int and float with their vector (float3) and matrix (float4x4) forms,
// vector, matrix, texture, texture1D/2D/3D/CUBE and sampler, sampler1D/2D/3D/CUBE; an
// array (count 1 to 65536) is of a number type, all parameters together hold at most
// 1048576 numbers, and only a sampler has an initial value, which binds a declared
// texture. Functions are skipped by balanced parentheses and braces; a pass compiles only
// functions declared before it. Profiles are vs_1_1, vs_2_0, vs_3_0 and ps_1_1 to ps_1_4,
// ps_2_0, ps_3_0. Names are case-sensitive, pass states and sampler states not. Comments
// are // and /* */. Everything else (preprocessor lines, structs, modifiers, initial
// values, other states) is refused with an error message.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9shader.h"

// Names a parameter or technique of one effect object. A name passed where a handle is
// expected serves as the handle of the parameter or technique of that name.
typedef LPCSTR D3DXHANDLE;

enum D3DXPARAMETER_CLASS : uint32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : uint32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
};

// Flags of ID3DXEffect::Begin: which device state the pass loop need not save.
#define D3DXFX_DONOTSAVESTATE 0x00000001u
#define D3DXFX_DONOTSAVESHADERSTATE 0x00000002u
#define D3DXFX_DONOTSAVESAMPLERSTATE 0x00000004u

// Parameters shared between the effects compiled into it.
class ID3DXEffectPool : public IUnknown {};

// Every method but GetParameterByName returns D3DERR_INVALIDCALL for a handle that is
// not one of this effect object's (a handle of another effect, or of an earlier effect
// compiled from the same file) and for a name that the effect does not declare.
class ID3DXEffect : public IUnknown {
public:
    // The handle of the top-level parameter of that name (parent null), or null.
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;

    // A float scalar.
    virtual HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) = 0;
    // The first count floats of a float parameter of any shape (matrices row by row).
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) = 0;
    // A float matrix that is not an array; a matrix smaller than 4x4 takes the upper
    // left part.
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    // The first count elements of a float matrix, count at most its element count (1
    // when it is not an array).
    virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
    // A texture parameter; null clears it. The effect holds a reference on the texture
    // it keeps.
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;

    // The technique that Begin draws with; the first one until another is set. Not
    // between Begin and End.
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    // The first technique after the given one (null: from the first) that the device
    // can draw, in *next; null there when none is. D3D_OK either way.
    virtual HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) = 0;

    // Starts the pass loop of the current technique and gives its pass count. Flags are
    // the D3DXFX_DONOTSAVE* bits.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    // Opens pass number pass (below the count that Begin gave); one at a time.
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT EndPass() = 0;
    // Ends the pass loop; the open pass must be ended first.
    virtual HRESULT End() = 0;

    // Before a device reset: the effect lets go of its device objects, and Begin is
    // refused until OnResetDevice. Not inside the pass loop.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

// A new, empty pool. D3DERR_INVALIDCALL without an out pointer.
HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool);

// Compiles the effect file (a Windows-style path, resolved as the platform's files are)
// into the pool, when one is given. On success D3D_OK and the effect, which holds a
// reference on the device and the pool; a warning scripted for the path comes back in
// errors. A missing file or one that the reader refuses gives D3DXERR_INVALIDDATA, no
// effect and the message "path(line,col): error: ..." in errors, when that is given.
// D3DERR_INVALIDCALL without a device, path or effect pointer; E_NOTIMPL with macros or
// an include handler.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors);
