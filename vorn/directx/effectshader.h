// What the three effect-file shader classes share: their vertex records, the material
// body they read (from the material file, or from its cache record in a later run), the
// packing of a vertex, and the device and effect calls their draws have in common.
//
// The material body, after the header: every item starts with a label, which is not
// compared except for "Env:" and "EnvMix:".
//   diffuse texture   label "name"
//   (from 1.005 on)   label number, not used
//   address U, V      label and the rest of the line: B border, C clamp, M mirror, else wrap
//   border colour     label blue green red
//   filter            label 0 (point) or another number (linear)
//   u row, v row      label a b c, label d e f: u' = a u + b v + c, v' = d u + e v + f
//   (EnvMapSkin)      "Env:" "name", "EnvMix:" blend factor, clamped to 0 to 1
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect.h"
#include "vorn/cshader.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/types3d/vector4.h"

class CParser;

struct SSamplerState {
    D3DSAMPLERSTATETYPE state;  // 32 bits
    uint32_t value;
};

// The vertex record of CShader_Texture1DX.
struct STexture1Vertex {
    static constexpr uint32_t s_nSize = 24;
    float x, y, z;
    uint32_t diffuse;  // A8R8G8B8
    float u, v;
};
static_assert(sizeof(STexture1Vertex) == STexture1Vertex::s_nSize, "the record as the vertex buffer holds it");

// The vertex record of the lit classes: the normal is kept as given, not normalised.
struct SSkinVertex {
    static constexpr uint32_t s_nSize = 36;
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;  // A8R8G8B8
    float u, v;
};
static_assert(sizeof(SSkinVertex) == SSkinVertex::s_nSize, "the record as the vertex buffer holds it");

// The sampler states of a material: address U, address V, border colour, minification
// and magnification filter.
const int32_t SHADER_SAMPLER_STATES = 5;

// A material body's settings.
struct SShaderMaterial {
    char diffuse[256];
    SSamplerState samplerStates[SHADER_SAMPLER_STATES];
    // a, b, c, d, e, f of the texture-coordinate matrix.
    float texMatrix[6];
    char env[256];
    float blendFactor;
};

// The settings up to the first texture request. With a parser: the diffuse texture and,
// from version 1.005 on, the unused number. Without one (a cache hit): the whole record,
// whose sampler values must be ones a material gives, else a report that names the
// material.
void BeginMaterial(const char* name, CParser* parser, float version, bool env, SShaderMaterial* material);
// With a parser: the addressing, border, filter and matrix items.
void ReadMaterialSampling(CParser* parser, SShaderMaterial* material);
// With a parser: the environment texture ("Env expected") and blend factor ("EnvMix
// expected"), each of which a texture request stands between.
void ReadMaterialEnv(CParser* parser, SShaderMaterial* material);
void ReadMaterialEnvMix(CParser* parser, SShaderMaterial* material);
// With a parser: the material's cache record after its type, written once every texture
// has been requested (a texture load opens a cache level of its own).
void SaveMaterial(CParser* parser, bool env, const SShaderMaterial& material);

// The sampler states as a new[] array, and the texture-coordinate matrix as the rows
// (a, d, 0, 0), (b, e, 0, 0), (c, f, 0, 0).
SSamplerState* NewSamplerStates(const SShaderMaterial& material);
void SetTexMatrix(CVector4 (&mxTex)[3], const SShaderMaterial& material);

// (alpha << 24) + (c0 << 16) + (c1 << 8) + c2: c0 red, c1 green, c2 blue.
inline uint32_t PackDiffuse(uint32_t alpha, uint8_t c0, uint8_t c1, uint8_t c2) {
    return (alpha << 24) + (static_cast<uint32_t>(c0) << 16) + (static_cast<uint32_t>(c1) << 8) + c2;
}
// (u, v) through the texture-coordinate matrix.
inline void TransformTexCoord(const CVector4 (&mxTex)[3], float u, float v, float* outU, float* outV) {
    *outU = mxTex[0].x * u + mxTex[1].x * v + mxTex[2].x;
    *outV = mxTex[0].y * u + mxTex[1].y * v + mxTex[2].y;
}
void FillSkinVertex(SSkinVertex& vertex, const CVector4 (&mxTex)[3], float x, float y, float z, float nx, float ny,
                    float nz, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u, float v);

// The material's sampler states on sampler 0.
void SetSamplerStates(const SSamplerState* states, int32_t count);
// The one-texture classes' stage 0: texture times vertex colour, in colour and alpha.
void SetModulateStages();
// The skin lights in the object space of the world matrix, their colours, and the
// ambient colour and alpha.
void SetSkinLights(ID3DXEffect* pFx, const D3DXHANDLE (&s_hLightDir)[2], const D3DXHANDLE (&s_hLightColor)[2],
                   D3DXHANDLE s_hAmbientAndAlpha);
// The world-view-projection matrix and, for the lit classes, the four bone matrices.
void SetWorldViewProj(ID3DXEffect* pFx, D3DXHANDLE s_hMxWorldViewProj);
void SetBoneMatrices(ID3DXEffect* pFx, D3DXHANDLE s_hMxBone);
// The vertex format and plain stream frequency that every class ends its set-up with.
void SetVertexFormat(uint32_t FVF);

// Draws a record through the effect's technique, once per pass; SVertex is the class's
// vertex record. A record without vertices draws nothing.
template <class SVertex>
void DrawEffectData(ID3DXEffect* pFx, SShaderData* sd) {
    if (!sd->vertexBuffer) return;
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    CheckResult(dev->SetStreamSource(0,sd->vertexBuffer->GetHandle(),0,sizeof(SVertex)));
    DrawInPasses(pFx, [&] { CheckResult(dev->DrawPrimitive(D3DPT_TRIANGLELIST,0,sd->vertexNum)); });
}

// A parameter of an effect and the class-static handle that keeps it.
struct SEffectParameter {
    D3DXHANDLE* handle;
    const char* name;
};

// What the classes on Base (CShader or CShaderSkin) have in common: the data operations
// on Vertex records of the vertex format fvf, the empty RenderEnd, the draw, the fields
// that come first in each class, and the steps of building, releasing and setting up.
// Derived keeps the class statics: the handles (s_hMxWorldViewProj is the one that says
// whether they are taken), the table s_arrParameters of the handles with their
// parameter names, the instance count s_nInstances and the effect's creation number
// s_nHandlesCreation that the handles were taken from.
template <class Derived, class Base, class Vertex, uint32_t fvf>
class CEffectShaderData : public Base {
public:
    typedef Vertex SVertex;
    static constexpr uint32_t FVF = fvf;

    SShaderData* DataInit(uint32_t count, uint8_t) override { return CShader::InitVertices<SVertex>(count); }
    int32_t DataDone(SShaderData* sd) override { return CShader::BuildVertices<SVertex>(sd, FVF); }
    SShaderData* DataLoad() override { return CShader::LoadVertices(FVF, SVertex::s_nSize); }
    void DataSave(SShaderData* sd) override { CShader::SaveVertices(sd, SVertex::s_nSize); }
    void DataFree(SShaderData* sd) override { this->template FreeVertices<SVertex>(sd); }
    uint32_t DataGetSize(SShaderData* sd) override { return sd->size; }
    void RenderEnd() override {}
    void RenderData(SShaderData* sd) override { DrawEffectData<SVertex>(m_pcFx->GetHandle(), sd); }

    SSamplerState* m_arrSamplerStates;
    int32_t m_nSamplerStates;
    CFx* m_pcFx;
    CTexture* m_texDiffuse;

protected:
    CEffectShaderData(const char* name, CParser* parser, float version)
        : Base(name, parser, version),
          m_arrSamplerStates(nullptr),
          m_nSamplerStates(0),
          m_pcFx(nullptr),
          m_texDiffuse(nullptr) {}
    // After the class's own releases; the last instance clears the handles.
    ~CEffectShaderData() override {
        delete[] m_arrSamplerStates;
        g_pcTexMan->ReleaseTexture(m_texDiffuse);
        g_pcFxMan->ReleaseFx(m_pcFx);
        if (--Derived::s_nInstances == 0) Derived::s_hMxWorldViewProj = nullptr;
    }

    // The building steps up to the class's own material items: the settings up to the
    // diffuse texture, the effect fxName, one instance more, the handles when no instance
    // has taken them, the diffuse texture and the sampling items.
    void BeginEffect(const char* fxName, const char* name, CParser* parser, float version, bool env,
                     SShaderMaterial* material) {
        BeginMaterial(name, parser, version, env, material);
        m_pcFx = g_pcFxMan->LoadFx(fxName);
        ++Derived::s_nInstances;
        if (!Derived::s_hMxWorldViewProj) FetchHandles();
        m_texDiffuse = g_pcTexMan->RequestTexture(material->diffuse);
        ReadMaterialSampling(parser, material);
    }
    // The last building steps: the cache record, the sampler states and the texture matrix.
    void EndEffect(CParser* parser, bool env, const SShaderMaterial& material, CVector4 (&mxTex)[3]) {
        SaveMaterial(parser, env, material);
        m_nSamplerStates = SHADER_SAMPLER_STATES;
        m_arrSamplerStates = NewSamplerStates(material);
        SetTexMatrix(mxTex, material);
    }
    // The first set-up steps: the effect as it is now, its handles taken again when it has
    // been made anew (a device reset), and the material's sampler states.
    ID3DXEffect* BeginEffectRender() {
        ID3DXEffect* pFx = m_pcFx->GetHandle();
        if (m_pcFx->m_pResource->creation != Derived::s_nHandlesCreation) FetchHandles();
        SetSamplerStates(m_arrSamplerStates, m_nSamplerStates);
        return pFx;
    }

private:
    void FetchHandles() {
        ID3DXEffect* pFx = m_pcFx->GetHandle();
        for (const SEffectParameter& p : Derived::s_arrParameters) *p.handle = pFx->GetParameterByName(NULL, p.name);
        Derived::s_nHandlesCreation = m_pcFx->m_pResource->creation;
    }
};
