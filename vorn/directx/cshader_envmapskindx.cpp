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
int32_t CShader_EnvMapSkinDX::s_nInstances = 0;
uint32_t CShader_EnvMapSkinDX::s_nHandlesCreation = 0;

CShader_EnvMapSkinDX::CShader_EnvMapSkinDX(const char* name, CParser* parser, float version)
    : CShaderSkin(name, parser, version),
      m_arrSamplerStates(nullptr),
      m_nSamplerStates(0),
      m_pcFx(nullptr),
      m_texDiffuse(nullptr),
      m_texEnv(nullptr),
      m_nBlendFactor(0.0f) {
    SShaderMaterial material;
    BeginMaterial(parser, version, true, &material);
    m_pcFx = g_pcFxMan->LoadFx("EnvSkin.fx");
    ++s_nInstances;
    if (!s_hMxWorldViewProj) FetchHandles();
    m_texDiffuse = g_pcTexMan->RequestTexture(material.diffuse);
    ReadMaterialSampling(parser, &material);
    ReadMaterialEnv(parser, &material);
    m_texEnv = g_pcTexMan->RequestTexture(material.env);
    ReadMaterialEnvMix(parser, &material);
    SaveMaterial(parser, true, material);
    m_nSamplerStates = SHADER_SAMPLER_STATES;
    m_arrSamplerStates = NewSamplerStates(material);
    SetTexMatrix(m_mxTex, material);
    m_nBlendFactor = material.blendFactor;
}

CShader_EnvMapSkinDX::~CShader_EnvMapSkinDX() {
    delete[] m_arrSamplerStates;
    g_pcTexMan->ReleaseTexture(m_texEnv);
    g_pcTexMan->ReleaseTexture(m_texDiffuse);
    g_pcFxMan->ReleaseFx(m_pcFx);
    if (--s_nInstances == 0) s_hMxWorldViewProj = nullptr;
}

void CShader_EnvMapSkinDX::FetchHandles() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    s_hMxWorldViewProj = pFx->GetParameterByName(NULL, "mxWorldViewProj");
    s_hTexDiffuse = pFx->GetParameterByName(NULL, "texDiffuse");
    s_hTexEnv = pFx->GetParameterByName(NULL, "texEnv");
    s_hMxBone = pFx->GetParameterByName(NULL, "mxBone");
    s_hMxTexGen = pFx->GetParameterByName(NULL, "mxTexGen");
    s_hBlendFactor = pFx->GetParameterByName(NULL, "nBlendFactor");
    s_hLightDir[0] = pFx->GetParameterByName(NULL, "lightDir1");
    s_hLightDir[1] = pFx->GetParameterByName(NULL, "lightDir2");
    s_hLightColor[0] = pFx->GetParameterByName(NULL, "lightColor1");
    s_hLightColor[1] = pFx->GetParameterByName(NULL, "lightColor2");
    s_hAmbientAndAlpha = pFx->GetParameterByName(NULL, "AmbientAndAlpha");
    s_nHandlesCreation = m_pcFx->m_pResource->creation;
}

SShaderData* CShader_EnvMapSkinDX::DataInit(uint32_t count, uint8_t) { return InitVertices<SVertex>(count); }

SShaderData* CShader_EnvMapSkinDX::DataAddVertex(SShaderData* sd, float x, float y, float z, float nx, float ny,
                                                 float nz, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u,
                                                 float v) {
    FillSkinVertex(NextVertex<SVertex>(sd), m_mxTex, x, y, z, nx, ny, nz, c0, c1, c2, c3, u, v);
    return sd;
}

int32_t CShader_EnvMapSkinDX::DataDone(SShaderData* sd) { return BuildVertices<SVertex>(sd, FVF); }

SShaderData* CShader_EnvMapSkinDX::DataLoad() { return LoadVertices(FVF, SVertex::s_nSize); }

void CShader_EnvMapSkinDX::DataSave(SShaderData* sd) { SaveVertices(sd, SVertex::s_nSize); }

void CShader_EnvMapSkinDX::DataFree(SShaderData* sd) { FreeVertices<SVertex>(sd); }

uint32_t CShader_EnvMapSkinDX::DataGetSize(SShaderData* sd) { return sd->size; }

void CShader_EnvMapSkinDX::RenderBegin() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    if (m_pcFx->m_pResource->creation != s_nHandlesCreation) FetchHandles();
    SetSamplerStates(m_arrSamplerStates, m_nSamplerStates);
    CheckResultQuoting("pFx->SetMatrix(s_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                       pFx->SetMatrix(s_hMxWorldViewProj, (D3DXMATRIX*)grGetWorldViewProjMatrix()));
    CheckResult(pFx->SetTexture(s_hTexDiffuse,g_pcTexMan->RequestTexture(m_texDiffuse)->GetHandle()));
    CheckResult(pFx->SetTexture(s_hTexEnv, g_pcTexMan->RequestTexture(m_texEnv)->GetHandle()));
    CheckResult(pFx->SetFloat(s_hBlendFactor, m_nBlendFactor));
    CheckResultQuoting("pFx->SetMatrixArray(s_hMxBone,(const D3DXMATRIX*)&grGetBoneMatrix(0),4)",
                       pFx->SetMatrixArray(s_hMxBone, (const D3DXMATRIX*)grGetBoneMatrix(0), 4));
    CheckResultQuoting("pFx->SetMatrix(s_hMxTexGen, (const D3DXMATRIX*)&grGetReflectionMatrix())",
                       pFx->SetMatrix(s_hMxTexGen, (const D3DXMATRIX*)grGetReflectionMatrix()));
    SetSkinLights(pFx, s_hLightDir, s_hLightColor, s_hAmbientAndAlpha);
    SetVertexFormat(FVF);
}

void CShader_EnvMapSkinDX::RenderData(SShaderData* sd) { DrawEffectData<SVertex>(m_pcFx->GetHandle(), sd); }
