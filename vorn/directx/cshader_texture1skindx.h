// The lit one-texture shader of the types "Texture1Skin", "Texture1SkinLarge",
// "Texture1SkinSoft" and "Texture1SpecularSkin": the effect "Tex1Skin.fx", with vertex
// normals, four bone matrices and the skin lights on top of what CShader_Texture1DX
// draws.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx9effect.h"
#include "vorn/cshaderskin.h"
#include "vorn/directx/effectshader.h"
#include "vorn/types3d/vector4.h"

class CShader_Texture1SkinDX
    : public CEffectShaderData<CShader_Texture1SkinDX,
                               CShaderSkin, SSkinVertex, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1> {
public:
    // Reads the material body from the parser, or without one from the cache record.
    CShader_Texture1SkinDX(const char* name, CParser* parser, float version);

    SShaderData* DataAddVertex(SShaderData* sd, float x, float y, float z, float nx, float ny, float nz, uint8_t c0,
                               uint8_t c1, uint8_t c2, uint8_t c3, float u, float v) override;
    void RenderBegin() override;

    // After m_arrSamplerStates, m_nSamplerStates, m_pcFx and m_texDiffuse.
    CVector4 m_mxTex[3];

    // The effect's parameters, shared by every instance; taken by the first instance and
    // again when the effect has been made anew (a device reset), cleared with the last.
    static D3DXHANDLE s_hMxWorldViewProj;
    static D3DXHANDLE s_hTexDiffuse;
    static D3DXHANDLE s_hMxBone;
    static D3DXHANDLE s_hLightDir[2];
    static D3DXHANDLE s_hLightColor[2];
    static D3DXHANDLE s_hAmbientAndAlpha;
    static const SEffectParameter s_arrParameters[8];
    static int32_t s_nInstances;
    static uint32_t s_nHandlesCreation;
};
