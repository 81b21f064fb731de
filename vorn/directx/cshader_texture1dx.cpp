#include "vorn/directx/cshader_texture1dx.h"

#include "vorn/ctexturemanager.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/graphics.h"

D3DXHANDLE CShader_Texture1DX::s_hMxWorldViewProj = nullptr;
D3DXHANDLE CShader_Texture1DX::s_hTexDiffuse = nullptr;
int32_t CShader_Texture1DX::s_nInstances = 0;
uint32_t CShader_Texture1DX::s_nHandlesCreation = 0;

CShader_Texture1DX::CShader_Texture1DX(const char* name, CParser* parser, float version)
    : CShader(name, parser, version),
      m_arrSamplerStates(nullptr),
      m_nSamplerStates(0),
      m_pcFx(nullptr),
      m_texDiffuse(nullptr) {
    SShaderMaterial material;
    BeginMaterial(parser, version, false, &material);
    m_pcFx = g_pcFxMan->LoadFx("Tex1.fx");
    ++s_nInstances;
    if (!s_hMxWorldViewProj) FetchHandles();
    m_texDiffuse = g_pcTexMan->RequestTexture(material.diffuse);
    ReadMaterialSampling(parser, &material);
    SaveMaterial(parser, false, material);
    m_nSamplerStates = SHADER_SAMPLER_STATES;
    m_arrSamplerStates = NewSamplerStates(material);
    SetTexMatrix(m_mxTex, material);
}

CShader_Texture1DX::~CShader_Texture1DX() {
    delete[] m_arrSamplerStates;
    g_pcTexMan->ReleaseTexture(m_texDiffuse);
    g_pcFxMan->ReleaseFx(m_pcFx);
    if (--s_nInstances == 0) s_hMxWorldViewProj = nullptr;
}

void CShader_Texture1DX::FetchHandles() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    s_hMxWorldViewProj = pFx->GetParameterByName(NULL, "mxWorldViewProj");
    s_hTexDiffuse = pFx->GetParameterByName(NULL, "texDiffuse");
    s_nHandlesCreation = m_pcFx->m_pResource->creation;
}

SShaderData* CShader_Texture1DX::DataInit(uint32_t count, uint8_t) { return InitVertices<SVertex>(count); }

SShaderData* CShader_Texture1DX::DataAddVertex(SShaderData* sd, float x, float y, float z, float, float, float,
                                               uint8_t c0, uint8_t c1, uint8_t c2, uint8_t, float u, float v) {
    SVertex& vertex = NextVertex<SVertex>(sd);
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.diffuse = PackDiffuse(0xFF, c0, c1, c2);
    TransformTexCoord(m_mxTex, u, v, &vertex.u, &vertex.v);
    return sd;
}

int32_t CShader_Texture1DX::DataDone(SShaderData* sd) { return BuildVertices<SVertex>(sd, FVF); }

SShaderData* CShader_Texture1DX::DataLoad() { return LoadVertices(FVF, SVertex::s_nSize); }

void CShader_Texture1DX::DataSave(SShaderData* sd) { SaveVertices(sd, SVertex::s_nSize); }

void CShader_Texture1DX::DataFree(SShaderData* sd) { FreeVertices<SVertex>(sd); }

uint32_t CShader_Texture1DX::DataGetSize(SShaderData* sd) { return sd->size; }

void CShader_Texture1DX::RenderBegin() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    if (m_pcFx->m_pResource->creation != s_nHandlesCreation) FetchHandles();
    SetSamplerStates(m_arrSamplerStates, m_nSamplerStates);
    SetModulateStages();
    CheckResultQuoting("pFx->SetMatrix(s_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                       pFx->SetMatrix(s_hMxWorldViewProj, (D3DXMATRIX*)grGetWorldViewProjMatrix()));
    CTexture* tex = g_pcTexMan->RequestTexture(m_texDiffuse);
    CheckResult(pFx->SetTexture(s_hTexDiffuse,tex->GetHandle()));
    SetVertexFormat(FVF);
}

void CShader_Texture1DX::RenderData(SShaderData* sd) { DrawEffectData<SVertex>(m_pcFx->GetHandle(), sd); }
