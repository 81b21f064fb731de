#include "vorn/directx/cshader_texture1skindx.h"

#include "vorn/ctexturemanager.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/graphics.h"

D3DXHANDLE CShader_Texture1SkinDX::s_hMxWorldViewProj = nullptr;
D3DXHANDLE CShader_Texture1SkinDX::s_hTexDiffuse = nullptr;
D3DXHANDLE CShader_Texture1SkinDX::s_hMxBone = nullptr;
D3DXHANDLE CShader_Texture1SkinDX::s_hLightDir[2] = {nullptr, nullptr};
D3DXHANDLE CShader_Texture1SkinDX::s_hLightColor[2] = {nullptr, nullptr};
D3DXHANDLE CShader_Texture1SkinDX::s_hAmbientAndAlpha = nullptr;
int32_t CShader_Texture1SkinDX::s_nInstances = 0;
uint32_t CShader_Texture1SkinDX::s_nHandlesCreation = 0;

CShader_Texture1SkinDX::CShader_Texture1SkinDX(const char* name, CParser* parser, float version)
    : CShaderSkin(name, parser, version),
      m_arrSamplerStates(nullptr),
      m_nSamplerStates(0),
      m_pcFx(nullptr),
      m_texDiffuse(nullptr) {
    SShaderMaterial material;
    BeginMaterial(parser, version, false, &material);
    m_pcFx = g_pcFxMan->LoadFx("Tex1Skin.fx");
    ++s_nInstances;
    if (!s_hMxWorldViewProj) FetchHandles();
    m_texDiffuse = g_pcTexMan->RequestTexture(material.diffuse);
    ReadMaterialSampling(parser, &material);
    SaveMaterial(parser, false, material);
    m_nSamplerStates = SHADER_SAMPLER_STATES;
    m_arrSamplerStates = NewSamplerStates(material);
    SetTexMatrix(m_mxTex, material);
}

CShader_Texture1SkinDX::~CShader_Texture1SkinDX() {
    delete[] m_arrSamplerStates;
    g_pcTexMan->ReleaseTexture(m_texDiffuse);
    g_pcFxMan->ReleaseFx(m_pcFx);
    if (--s_nInstances == 0) s_hMxWorldViewProj = nullptr;
}

void CShader_Texture1SkinDX::FetchHandles() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    s_hMxWorldViewProj = pFx->GetParameterByName(NULL, "mxWorldViewProj");
    s_hTexDiffuse = pFx->GetParameterByName(NULL, "texDiffuse");
    s_hMxBone = pFx->GetParameterByName(NULL, "mxBone");
    s_hLightDir[0] = pFx->GetParameterByName(NULL, "lightDir1");
    s_hLightDir[1] = pFx->GetParameterByName(NULL, "lightDir2");
    s_hLightColor[0] = pFx->GetParameterByName(NULL, "lightColor1");
    s_hLightColor[1] = pFx->GetParameterByName(NULL, "lightColor2");
    s_hAmbientAndAlpha = pFx->GetParameterByName(NULL, "AmbientAndAlpha");
    s_nHandlesCreation = m_pcFx->m_pResource->creation;
}

SShaderData* CShader_Texture1SkinDX::DataInit(uint32_t count, uint8_t) { return InitVertices<SVertex>(count); }

SShaderData* CShader_Texture1SkinDX::DataAddVertex(SShaderData* sd, float x, float y, float z, float nx, float ny,
                                                   float nz, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u,
                                                   float v) {
    FillSkinVertex(NextVertex<SVertex>(sd), m_mxTex, x, y, z, nx, ny, nz, c0, c1, c2, c3, u, v);
    return sd;
}

int32_t CShader_Texture1SkinDX::DataDone(SShaderData* sd) { return BuildVertices<SVertex>(sd, FVF); }

SShaderData* CShader_Texture1SkinDX::DataLoad() { return LoadVertices(FVF, SVertex::s_nSize); }

void CShader_Texture1SkinDX::DataSave(SShaderData* sd) { SaveVertices(sd, SVertex::s_nSize); }

void CShader_Texture1SkinDX::DataFree(SShaderData* sd) { FreeVertices<SVertex>(sd); }

uint32_t CShader_Texture1SkinDX::DataGetSize(SShaderData* sd) { return sd->size; }

void CShader_Texture1SkinDX::RenderBegin() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    if (m_pcFx->m_pResource->creation != s_nHandlesCreation) FetchHandles();
    SetSamplerStates(m_arrSamplerStates, m_nSamplerStates);
    SetModulateStages();
    CheckResultQuoting("pFx->SetMatrix(s_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                       pFx->SetMatrix(s_hMxWorldViewProj, (D3DXMATRIX*)grGetWorldViewProjMatrix()));
    CTexture* tex = g_pcTexMan->RequestTexture(m_texDiffuse);
    CheckResult(pFx->SetTexture(s_hTexDiffuse,tex->GetHandle()));
    CheckResultQuoting("pFx->SetMatrixArray(s_hMxBone,(const D3DXMATRIX*)&grGetBoneMatrix(0),4)",
                       pFx->SetMatrixArray(s_hMxBone, (const D3DXMATRIX*)grGetBoneMatrix(0), 4));
    SetSkinLights(pFx, s_hLightDir, s_hLightColor, s_hAmbientAndAlpha);
    SetVertexFormat(FVF);
}

void CShader_Texture1SkinDX::RenderData(SShaderData* sd) { DrawEffectData<SVertex>(m_pcFx->GetHandle(), sd); }
