/*
 * Draws skinned, lit geometry with a diffuse and an environment texture through the effect
 * "EnvSkin.fx". The constructor reads the material and keeps the environment texture and blend
 * factor. DataAddVertex then fills vertices one at a time, and RenderBegin hands matrices,
 * textures, bones and lights to the effect and selects the vertex layout FVF. The parameter
 * handles are static, so all instances share one set, tied to the effect's parameter names by
 * s_arrParameters.
 */
#include "vorn/directx/cshader_envmapskindx.h"

#include "vorn/ctexturemanager.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/graphics.h"

D3DXHANDLE CShader_EnvMapSkinDX::s_hMxWorldViewProj = nullptr;
D3DXHANDLE CShader_EnvMapSkinDX::s_hTexDiffuse = nullptr;
D3DXHANDLE CShader_EnvMapSkinDX::s_hTexEnv = nullptr;
D3DXHANDLE CShader_EnvMapSkinDX::s_hMxBone = nullptr;
D3DXHANDLE CShader_EnvMapSkinDX::s_hMxTexGen = nullptr;
D3DXHANDLE CShader_EnvMapSkinDX::s_hBlendFactor = nullptr;
D3DXHANDLE CShader_EnvMapSkinDX::s_hLightDir[2] = {nullptr, nullptr};
D3DXHANDLE CShader_EnvMapSkinDX::s_hLightColor[2] = {nullptr, nullptr};
D3DXHANDLE CShader_EnvMapSkinDX::s_hAmbientAndAlpha = nullptr;
// Each name must match a parameter in the effect file. The names count lights from 1 and the
// arrays from 0, so "lightDir2" belongs to s_hLightDir[1].
const SEffectParameter CShader_EnvMapSkinDX::s_arrParameters[11] = {
    {&s_hMxWorldViewProj, "mxWorldViewProj"},
    {&s_hTexDiffuse, "texDiffuse"},
    {&s_hTexEnv, "texEnv"},
    {&s_hMxBone, "mxBone"},
    {&s_hMxTexGen, "mxTexGen"},
    {&s_hBlendFactor, "nBlendFactor"},
    {&s_hLightDir[0], "lightDir1"},
    {&s_hLightDir[1], "lightDir2"},
    {&s_hLightColor[0], "lightColor1"},
    {&s_hLightColor[1], "lightColor2"},
    {&s_hAmbientAndAlpha, "AmbientAndAlpha"},
};
int32_t CShader_EnvMapSkinDX::s_nInstances = 0;
uint32_t CShader_EnvMapSkinDX::s_nHandlesCreation = 0;

CShader_EnvMapSkinDX::CShader_EnvMapSkinDX(const char* name, CParser* parser, float version)
    : CEffectShaderData(name, parser, version), m_texEnv(nullptr), m_nBlendFactor(0.0f) {
    SShaderMaterial material;
    BeginEffect("EnvSkin.fx", name, parser, version, true, &material);
    // These calls share the parser and the material record, so their order is the order in which
    // the material is read.
    ReadMaterialEnv(parser, &material);
    m_texEnv = g_pcTexMan->RequestTexture(material.env);
    ReadMaterialEnvMix(parser, &material);
    EndEffect(parser, true, material, m_mxTex);
    // The material record is local, so the factor is kept here for RenderBegin.
    m_nBlendFactor = material.blendFactor;
}

// Gives back the texture requested in the constructor.
CShader_EnvMapSkinDX::~CShader_EnvMapSkinDX() { g_pcTexMan->ReleaseTexture(m_texEnv); }

SShaderData* CShader_EnvMapSkinDX::DataAddVertex(SShaderData* sd, float x, float y, float z, float nx, float ny,
                                                 float nz, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u,
                                                 float v) {
    FillSkinVertex(NextVertex<SVertex>(sd), m_mxTex, x, y, z, nx, ny, nz, c0, c1, c2, c3, u, v);
    return sd;
}

void CShader_EnvMapSkinDX::RenderBegin() {
    ID3DXEffect* pFx = BeginEffectRender();
    SetWorldViewProj(pFx, s_hMxWorldViewProj);
    CheckResult(pFx->SetTexture(s_hTexDiffuse,g_pcTexMan->RequestTexture(m_texDiffuse)->GetHandle()));
    CheckResult(pFx->SetTexture(s_hTexEnv, g_pcTexMan->RequestTexture(m_texEnv)->GetHandle()));
    CheckResult(pFx->SetFloat(s_hBlendFactor, m_nBlendFactor));
    SetBoneMatrices(pFx, s_hMxBone);
    CheckResultQuoting("pFx->SetMatrix(s_hMxTexGen, (const D3DXMATRIX*)&grGetReflectionMatrix())",
                       pFx->SetMatrix(s_hMxTexGen, (const D3DXMATRIX*)grGetReflectionMatrix()));
    SetSkinLights(pFx, s_hLightDir, s_hLightColor, s_hAmbientAndAlpha);
    SetVertexFormat(FVF);
}
