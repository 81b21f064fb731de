/*
 * Draws geometry with one texture and no normals or lights through the effect "Tex1.fx". The
 * constructor reads the material, DataAddVertex fills vertices with position, colour and texture
 * coordinates transformed by m_mxTex, and RenderBegin sets the effect's matrix and texture and
 * selects the layout FVF. The two parameter handles are static and serve every instance.
 */
#include "vorn/directx/cshader_texture1dx.h"

#include "vorn/ctexturemanager.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/graphics.h"

D3DXHANDLE CShader_Texture1DX::s_hMxWorldViewProj = nullptr;
D3DXHANDLE CShader_Texture1DX::s_hTexDiffuse = nullptr;
const SEffectParameter CShader_Texture1DX::s_arrParameters[2] = {
    {&s_hMxWorldViewProj, "mxWorldViewProj"},
    {&s_hTexDiffuse, "texDiffuse"},
};
int32_t CShader_Texture1DX::s_nInstances = 0;
uint32_t CShader_Texture1DX::s_nHandlesCreation = 0;

CShader_Texture1DX::CShader_Texture1DX(const char* name, CParser* parser, float version)
    : CEffectShaderData(name, parser, version) {
    SShaderMaterial material;
    BeginEffect("Tex1.fx", name, parser, version, false, &material);
    EndEffect(parser, false, material, m_mxTex);
}

SShaderData* CShader_Texture1DX::DataAddVertex(SShaderData* sd, float x, float y, float z, float, float, float,
                                               uint8_t c0, uint8_t c1, uint8_t c2, uint8_t, float u, float v) {
    SVertex& vertex = NextVertex<SVertex>(sd);
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    // The normal and the fourth colour byte are ignored; a constant 0xFF goes into the packed
    // colour instead.
    vertex.diffuse = PackDiffuse(0xFF, c0, c1, c2);
    TransformTexCoord(m_mxTex, u, v, &vertex.u, &vertex.v);
    return sd;
}

void CShader_Texture1DX::RenderBegin() {
    ID3DXEffect* pFx = BeginEffectRender();
    SetModulateStages();
    SetWorldViewProj(pFx, s_hMxWorldViewProj);
    CTexture* tex = g_pcTexMan->RequestTexture(m_texDiffuse);
    CheckResult(pFx->SetTexture(s_hTexDiffuse,tex->GetHandle()));
    SetVertexFormat(FVF);
}
