/*
 * Feeds the effect "Tex1Skin.fx" with skinned vertices and the state it needs to draw them. The
 * constructor reads the material into the instance, DataAddVertex passes each vertex through
 * FillSkinVertex, and RenderBegin sets the parameters through the static handles before choosing
 * the vertex format. Those handles must have been looked up from s_arrParameters by then.
 */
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
const SEffectParameter CShader_Texture1SkinDX::s_arrParameters[8] = {
    {&s_hMxWorldViewProj, "mxWorldViewProj"},
    {&s_hTexDiffuse, "texDiffuse"},
    {&s_hMxBone, "mxBone"},
    {&s_hLightDir[0], "lightDir1"},
    {&s_hLightDir[1], "lightDir2"},
    {&s_hLightColor[0], "lightColor1"},
    {&s_hLightColor[1], "lightColor2"},
    {&s_hAmbientAndAlpha, "AmbientAndAlpha"},
};
int32_t CShader_Texture1SkinDX::s_nInstances = 0;
uint32_t CShader_Texture1SkinDX::s_nHandlesCreation = 0;

CShader_Texture1SkinDX::CShader_Texture1SkinDX(const char* name, CParser* parser, float version)
    : CEffectShaderData(name, parser, version) {
    SShaderMaterial material;
    // Nothing is read between the two calls and both get false, whereas CShader_EnvMapSkinDX
    // passes true and reads its environment entries in between.
    BeginEffect("Tex1Skin.fx", name, parser, version, false, &material);
    EndEffect(parser, false, material, m_mxTex);
}

SShaderData* CShader_Texture1SkinDX::DataAddVertex(SShaderData* sd, float x, float y, float z, float nx, float ny,
                                                   float nz, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u,
                                                   float v) {
    // The normal and all four bytes c0 to c3 are passed on here, while CShader_Texture1DX drops
    // the normal and c3.
    FillSkinVertex(NextVertex<SVertex>(sd), m_mxTex, x, y, z, nx, ny, nz, c0, c1, c2, c3, u, v);
    return sd;
}

void CShader_Texture1SkinDX::RenderBegin() {
    ID3DXEffect* pFx = BeginEffectRender();
    SetModulateStages();
    SetWorldViewProj(pFx, s_hMxWorldViewProj);
    CTexture* tex = g_pcTexMan->RequestTexture(m_texDiffuse);
    CheckResult(pFx->SetTexture(s_hTexDiffuse,tex->GetHandle()));
    SetBoneMatrices(pFx, s_hMxBone);
    SetSkinLights(pFx, s_hLightDir, s_hLightColor, s_hAmbientAndAlpha);
    SetVertexFormat(FVF);
}
