// What tests use to script and inspect the headless D3DX effects and shader assembly.
//
// The script gives the shader versions that techniques are validated against, a
// per-technique answer that overrides them, and warning texts that compiling a file
// returns. D3DX shares the rest with Direct3D (d3d9script.h): results are forced by name
// ("D3DXCreateEffectPool", "ID3DXEffect::SetMatrix"), effects, pools and buffers have
// live counts (PLATFORM_D3DX_*), and every creation and every effect call that does
// something is appended to the one trace, an effect call after the name of the effect's
// file: "D3DXCreateEffectFromFileA(Tex1.fx, 32768)", "Tex1.fx: SetMatrix(mxWorldViewProj)",
// with handles shown by the name they stand for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9script.h"
#include "platform/d3dx/d3dx9effect.h"

// What an effect file declares, as the reader found it.
struct SPlatformD3DXAnnotation {
    D3DXPARAMETER_TYPE type;  // BOOL, INT, FLOAT or STRING
    std::string name;
    // The string's text, or the value as written ("true", "-0.5").
    std::string value;
};

struct SPlatformD3DXParameter {
    std::string name;
    D3DXPARAMETER_CLASS parameterClass;
    D3DXPARAMETER_TYPE type;
    // 1 x 1 for a scalar, 1 x n for a vector, 0 x 0 for a texture or sampler.
    uint32_t rows;
    uint32_t columns;
    // 0 when the parameter is not an array.
    uint32_t elements;
    std::string semantic;
    std::vector<SPlatformD3DXAnnotation> annotations;
    // The texture parameter that a sampler's state binds; empty otherwise.
    std::string samplerTexture;
};

// A shader that a pass compiles; an empty profile when the pass sets none.
struct SPlatformD3DXShader {
    std::string profile;
    std::string function;
    // D3DVS_VERSION or D3DPS_VERSION of the profile; 0 without a shader.
    DWORD version = 0;
};

struct SPlatformD3DXPass {
    std::string name;
    SPlatformD3DXShader vertexShader;
    SPlatformD3DXShader pixelShader;
};

struct SPlatformD3DXTechnique {
    std::string name;
    std::vector<SPlatformD3DXPass> passes;
};

struct SPlatformD3DXEffectDesc {
    std::vector<SPlatformD3DXParameter> parameters;
    std::vector<std::string> functions;
    std::vector<SPlatformD3DXTechnique> techniques;
};

struct SPlatformD3DXScript {
    // The highest shader versions that the device runs; a pass that compiles a higher
    // profile makes its technique invalid.
    DWORD vertexShaderVersion = D3DVS_VERSION(2, 0);
    DWORD pixelShaderVersion = D3DPS_VERSION(2, 0);
    // Technique name and whether it is valid, whatever its profiles.
    std::vector<std::pair<std::string, bool>> techniqueValidity;
    // File path and the warning text that compiling it returns with the effect.
    std::vector<std::pair<std::string, std::string>> warnings;
};

void PlatformD3DXSetScript(const SPlatformD3DXScript& script);
// The default script.
void PlatformD3DXReset();

// A parameter's value: the floats as last set (empty until the first Set, then the
// whole parameter, zero where nothing was set), or the texture it holds (the copy adds
// no reference).
struct SPlatformD3DXValue {
    std::vector<float> floats;
    IDirect3DBaseTexture9* texture = nullptr;
};

struct SPlatformD3DXEffectInfo {
    // Each effect object has a number of its own, counted from 1.
    uint64_t serial = 0;
    std::string path;
    DWORD flags = 0;
    IDirect3DDevice9* device = nullptr;
    ID3DXEffectPool* pool = nullptr;
    SPlatformD3DXEffectDesc desc;
    // One per parameter of desc.
    std::vector<SPlatformD3DXValue> values;
    // Index into desc.techniques; -1 when the effect has none.
    int32_t technique = -1;
    bool begun = false;
    UINT passes = 0;
    // The open pass; -1 when none is.
    int32_t pass = -1;
    DWORD beginFlags = 0;
    bool lost = false;
};

// The state of a headless effect; false for anything else.
bool PlatformD3DXInspectEffect(ID3DXEffect* effect, SPlatformD3DXEffectInfo* info);

enum EPlatformD3DXHandleKind {
    PLATFORM_D3DX_PARAMETER_HANDLE,
    PLATFORM_D3DX_TECHNIQUE_HANDLE,
};

// What a handle names; it stays readable after its effect is freed.
struct SPlatformD3DXHandleInfo {
    uint64_t serial = 0;
    EPlatformD3DXHandleKind kind = PLATFORM_D3DX_PARAMETER_HANDLE;
    std::string name;
};

// False for a pointer that no effect handed out (such as a name).
bool PlatformD3DXInspectHandle(D3DXHANDLE handle, SPlatformD3DXHandleInfo* info);
