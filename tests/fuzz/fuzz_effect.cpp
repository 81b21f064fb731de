// Fuzz target: the headless D3DX effect reader, on any bytes as an effect file, and the
// effect built from what it accepts: every parameter set to a full value and every
// technique's pass loop run. A refusal must be D3DXERR_INVALIDDATA with a message that
// names the file; anything else stops the run as a finding.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9effect.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/headlessdevice.h"

namespace {

// Handles are records that live for the whole process; the target asks for a few per
// input, of short names, and reaches the others by name, so a long run stays small.
const size_t l_nHandlesPerInput = 4;
const size_t l_nHandleNameLength = 32;
// Values set at once: a file of a few kilobytes can declare arrays of gigabytes.
const size_t l_nMaxFloats = 1024;
const UINT l_nMaxMatrices = 64;

class CTexture : public CPlatformObject<IDirect3DBaseTexture9> {};

// A headless device of the default machine.
IDirect3DDevice9* NewDevice() {
    HWND window;
    IDirect3DDevice9* device = CreateHeadlessDevice(&window);
    FuzzCheck(device != nullptr, "no device");
    return device;
}

void Exercise(ID3DXEffect* effect, IDirect3DBaseTexture9* texture) {
    SPlatformD3DXEffectInfo info;
    FuzzCheck(PlatformD3DXInspectEffect(effect, &info), "an effect that cannot be inspected");
    const std::vector<float> floats(l_nMaxFloats, 1.5f);
    const std::vector<D3DXMATRIX> matrices(l_nMaxMatrices);
    size_t handles = 0;
    for (const SPlatformD3DXParameter& p : info.desc.parameters) {
        D3DXHANDLE h = p.name.c_str();
        if (handles < l_nHandlesPerInput && p.name.size() < l_nHandleNameLength) {
            h = effect->GetParameterByName(nullptr, p.name.c_str());
            FuzzCheck(h != nullptr, "a declared parameter without a handle");
            ++handles;
        }
        const UINT elements = p.elements ? p.elements : 1;
        const size_t count = std::min(static_cast<size_t>(elements) * p.rows * p.columns, l_nMaxFloats);
        if (p.type == D3DXPT_FLOAT) {
            FuzzCheck(effect->SetFloatArray(h, floats.data(), static_cast<UINT>(count)) == D3D_OK,
                  "SetFloatArray refused");
            if (p.parameterClass == D3DXPC_MATRIX_COLUMNS) {
                FuzzCheck(
                    effect->SetMatrixArray(h, matrices.data(), std::min(elements, l_nMaxMatrices)) == D3D_OK,
                    "SetMatrixArray refused");
            }
        } else if (p.type >= D3DXPT_TEXTURE && p.type <= D3DXPT_TEXTURECUBE) {
            FuzzCheck(effect->SetTexture(h, texture) == D3D_OK, "SetTexture refused");
        }
    }
    for (size_t t = 0; t < info.desc.techniques.size(); ++t) {
        FuzzCheck(effect->SetTechnique(info.desc.techniques[t].name.c_str()) == D3D_OK, "SetTechnique refused");
        UINT passes = 0;
        FuzzCheck(effect->Begin(&passes, 0) == D3D_OK, "Begin refused");
        FuzzCheck(passes == info.desc.techniques[t].passes.size(), "Begin gave another pass count");
        for (UINT p = 0; p < passes; ++p)
            FuzzCheck(effect->BeginPass(p) == D3D_OK && effect->EndPass() == D3D_OK, "a pass refused");
        FuzzCheck(effect->End() == D3D_OK, "End refused");
    }
    D3DXHANDLE technique = nullptr;
    for (size_t found = 0; found < l_nHandlesPerInput; ++found) {
        FuzzCheck(effect->FindNextValidTechnique(technique, &technique) == D3D_OK,
              "FindNextValidTechnique failed");
        if (!technique) break;
    }
}

// Compiles the file and exercises what it gives; a refusal must carry its message.
void CompileAndExercise(IDirect3DDevice9* device, ID3DXEffectPool* pool, IDirect3DBaseTexture9* texture) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffectFromFileA(device, "input.fx", nullptr, nullptr, 0, pool, &effect, &errors);
    if (hr == D3D_OK) {
        FuzzCheck(effect != nullptr && errors == nullptr,
              "a compiled effect without its object, or with a message");
        Exercise(effect, texture);
        effect->Release();
    } else {
        FuzzCheck(hr == D3DXERR_INVALIDDATA && !effect && errors, "a refusal without its result or message");
        const char* text = static_cast<const char*>(errors->GetBufferPointer());
        const DWORD size = errors->GetBufferSize();
        FuzzCheck(size > 0 && text[size - 1] == '\0' && std::strlen(text) == size - 1,
              "a message without its terminator");
        FuzzCheck(std::strncmp(text, "input.fx(", 9) == 0 && std::strstr(text, "): error: "),
              "a message in another form");
        errors->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static IDirect3DDevice9* s_pDevice = NewDevice();
    static IDirect3DBaseTexture9* s_pTexture = new CTexture;
    static ID3DXEffectPool* s_pPool = nullptr;
    if (!s_pPool && D3DXCreateEffectPool(&s_pPool) != D3D_OK) FuzzFinding("no effect pool");

    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    // D3DX answers with result codes: a report is a finding.
    FuzzRun("input.fx", pData, nSize, [] {
        g_bFuzzReportIsFinding = true;
        CompileAndExercise(s_pDevice, s_pPool, s_pTexture);
        g_bFuzzReportIsFinding = false;
    });
    return 0;
}
