/*
 * Turns a skin material's description into device and effect state. A material comes from one of
 * two sources, and the parser pointer picks which: with a parser the read functions take it piece
 * by piece from the text, and with null BeginMaterial loads the whole record from the fast-load
 * cache while the later read functions return at once. One sequence of calls therefore serves
 * both, as long as it follows the order of the text. SaveMaterial writes what was parsed in the
 * order LoadMaterial reads. The remaining functions build sampler states, texture matrix and
 * vertices from the finished material, and set up the device and the effect for drawing.
 */
#include "vorn/directx/effectshader.h"

#include <cstring>

#include "vorn/cfastloadcache.h"
#include "vorn/cparser.h"
#include "vorn/cshaderskin.h"
#include "vorn/graphics.h"
#include "vorn/types3d/mathconst.h"
#include "vorn/types3d/matrix4.h"
#include "vorn/utils.h"

namespace {

// A texture name of the material file; the parser's pieces are shorter than the buffer.
void ReadTextureName(CParser* parser, char (&name)[256]) {
    std::strcpy(name, parser->GetQuotedString());
}

// Only the first character after the label and its separator counts.
uint32_t AddressMode(const char* line) {
    // An empty line or an unknown letter ends up as wrap.
    switch (line[0]) {
        case 'B':
        case 'b':
            return D3DTADDRESS_BORDER;
        case 'C':
        case 'c':
            return D3DTADDRESS_CLAMP;
        case 'M':
        case 'm':
            return D3DTADDRESS_MIRROR;
        default:
            return D3DTADDRESS_WRAP;
    }
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// True for the sampler values that a material body can give: address modes of wrap to
// border, any border colour, and one filter, point or linear, for both.
bool MaterialSampling(const SSamplerState (&s)[SHADER_SAMPLER_STATES]) {
    // The four modes are the consecutive values 1 to 4, so a range test is enough;
    // D3DTADDRESS_MIRRORONCE, 5, is refused.
    for (int32_t i = 0; i < 2; ++i)
        if (s[i].value < D3DTADDRESS_WRAP || s[i].value > D3DTADDRESS_BORDER) return false;
    return s[3].value == s[4].value && (s[3].value == D3DTEXF_POINT || s[3].value == D3DTEXF_LINEAR);
}

// The cache record of a material after its type: the diffuse name, the five sampler
// values in pair order, a to f as float bits, and for EnvMapSkin the environment name
// and the blend factor's bits.
void LoadMaterial(const char* name, bool env, SShaderMaterial* m) {
    g_pcFastLoadCache->ReadString(m->diffuse, sizeof(m->diffuse));
    // The record holds values without their state types, so this order must match the slots that
    // ReadMaterialSampling fills and the indices that MaterialSampling tests.
    const D3DSAMPLERSTATETYPE states[SHADER_SAMPLER_STATES] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_BORDERCOLOR,
                                                               D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER};
    for (int32_t i = 0; i < SHADER_SAMPLER_STATES; ++i)
        m->samplerStates[i] = SSamplerState{states[i], g_pcFastLoadCache->ReadU32()};
    // A damaged record would hand the device states that no material asks for.
    if (!MaterialSampling(m->samplerStates)) FailReportHere("Bad cache record of the material \"%s\"", name);
    for (float& f : m->texMatrix) f = BitsFloat(g_pcFastLoadCache->ReadU32());
    // The record of a material without an environment ends here; reading on would consume what
    // follows it in the cache. The flag must therefore equal the one given to SaveMaterial.
    if (!env) return;
    g_pcFastLoadCache->ReadString(m->env, sizeof(m->env));
    m->blendFactor = Clamp(BitsFloat(g_pcFastLoadCache->ReadU32()), 0.0f, 1.0f);
}

}  // namespace

// The environment fields get their defaults first, so they are defined for materials that never
// read them. From text only the diffuse name is read here; sampler states and texture matrix stay
// unset until ReadMaterialSampling.
void BeginMaterial(const char* name, CParser* parser, float version, bool env, SShaderMaterial* m) {
    m->env[0] = 0;
    m->blendFactor = 0.0f;
    if (!parser) {
        LoadMaterial(name, env, m);
        return;
    }
    parser->GetToken();
    ReadTextureName(parser, m->diffuse);
    // The half-step tolerance absorbs float rounding: 1.01 passes, 1.00 gives 1.005 and does not.
    // Newer texts have one more labelled number here, read only to keep the parser in step.
    if (version + 0.005f >= 1.01f) {
        parser->GetToken();
        parser->GetFloat();
    }
}

// The labels are skipped without being checked, so the lines must come in exactly this order: U
// mode, V mode, border colour, filter, two matrix rows.
void ReadMaterialSampling(CParser* parser, SShaderMaterial* m) {
    if (!parser) return;
    parser->GetToken();
    const uint32_t modeU = AddressMode(parser->GetLine());
    parser->GetToken();
    const uint32_t modeV = AddressMode(parser->GetLine());
    parser->GetToken();
    const uint32_t blue = static_cast<uint32_t>(parser->GetInt());
    const uint32_t green = static_cast<uint32_t>(parser->GetInt());
    const uint32_t red = static_cast<uint32_t>(parser->GetInt());
    // Blue is the lowest byte, and the alpha byte stays 0 for components of 0 to 255: blue 10,
    // green 20, red 30 give 0x1E140A. A larger component would carry into the next one.
    const uint32_t colour = blue + green * 256u + red * 65536u;
    parser->GetToken();
    const uint32_t filter = parser->GetInt() == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    m->samplerStates[0] = SSamplerState{D3DSAMP_ADDRESSU, modeU};
    m->samplerStates[1] = SSamplerState{D3DSAMP_ADDRESSV, modeV};
    m->samplerStates[2] = SSamplerState{D3DSAMP_BORDERCOLOR, colour};
    m->samplerStates[3] = SSamplerState{D3DSAMP_MINFILTER, filter};
    m->samplerStates[4] = SSamplerState{D3DSAMP_MAGFILTER, filter};
    for (int32_t row = 0; row < 2; ++row) {
        parser->GetToken();
        for (int32_t k = 0; k < 3; ++k) m->texMatrix[row * 3 + k] = parser->GetFloat();
    }
}

// Unlike the sampling labels, this one is checked, ignoring case.
void ReadMaterialEnv(CParser* parser, SShaderMaterial* m) {
    if (!parser) return;
    if (_stricmp(parser->GetToken(), "Env:") != 0) FailReportHere("%s", "Env expected");
    ReadTextureName(parser, m->env);
}

void ReadMaterialEnvMix(CParser* parser, SShaderMaterial* m) {
    if (!parser) return;
    if (_stricmp(parser->GetToken(), "EnvMix:") != 0) FailReportHere("%s", "EnvMix expected");
    m->blendFactor = Clamp(parser->GetFloat(), 0.0f, 1.0f);
}

// Does nothing for a material that came from the cache. Any change to the fields or their order
// has to be made in LoadMaterial too.
void SaveMaterial(CParser* parser, bool env, const SShaderMaterial& m) {
    if (!parser) return;
    g_pcFastLoadCache->WriteString(m.diffuse);
    for (const SSamplerState& s : m.samplerStates) g_pcFastLoadCache->WriteU32(s.value);
    for (float f : m.texMatrix) g_pcFastLoadCache->WriteU32(FloatBits(f));
    if (!env) return;
    g_pcFastLoadCache->WriteString(m.env);
    g_pcFastLoadCache->WriteU32(FloatBits(m.blendFactor));
}

// The caller owns the returned array and must release it with delete[].
SSamplerState* NewSamplerStates(const SShaderMaterial& m) {
    SSamplerState* states = new SSamplerState[SHADER_SAMPLER_STATES];
    std::memcpy(states, m.samplerStates, sizeof(m.samplerStates));
    return states;
}

// Transposes the two rows of three into three pairs: elements 0 to 5 become (0,3), (1,4) and
// (2,5).
void SetTexMatrix(CVector4 (&mxTex)[3], const SShaderMaterial& m) {
    const float* t = m.texMatrix;
    mxTex[0] = CVector4(t[0], t[3], 0.0f, 0.0f);
    mxTex[1] = CVector4(t[1], t[4], 0.0f, 0.0f);
    mxTex[2] = CVector4(t[2], t[5], 0.0f, 0.0f);
}

void FillSkinVertex(SSkinVertex& vertex, const CVector4 (&mxTex)[3], float x, float y, float z, float nx, float ny,
                    float nz, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u, float v) {
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.nx = nx;
    vertex.ny = ny;
    vertex.nz = nz;
    vertex.diffuse = PackDiffuse(c3, c0, c1, c2);
    // The coordinates are transformed while filling, so a later change of the matrix reaches only
    // vertices that are filled again.
    TransformTexCoord(mxTex, u, v, &vertex.u, &vertex.v);
}

// The parameter carries the name that the report quotes.
void SetSamplerStates(const SSamplerState* m_arrSamplerStates, int32_t count) {
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    // Only sampler 0 is set; count must not exceed the length of the array.
    for (int32_t i = 0; i < count; ++i)
        CheckResult(dev->SetSamplerState(0, m_arrSamplerStates[i].state , m_arrSamplerStates[i].value));
}

// Stage 0 multiplies texture by vertex diffuse, in colour and alpha alike: 0.5 times 0.5 gives
// 0.25.
void SetModulateStages() {
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    CheckResult(dev->SetTextureStageState( 0, D3DTSS_COLOROP, D3DTOP_MODULATE ));
    CheckResult(dev->SetTextureStageState( 0, D3DTSS_COLORARG1, D3DTA_TEXTURE ));
    CheckResult(dev->SetTextureStageState( 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE ));
    CheckResult(dev->SetTextureStageState( 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE ));
    CheckResult(dev->SetTextureStageState( 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE ));
    CheckResult(dev->SetTextureStageState( 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE ));
}

void SetSkinLights(ID3DXEffect* pFx, const D3DXHANDLE (&s_hLightDir)[2], const D3DXHANDLE (&s_hLightColor)[2],
                   D3DXHANDLE s_hAmbientAndAlpha) {
    // The directions in the object space of the world matrix.
    const CMatrix4& inv = *grGetInvWorldMatrix();
    // Works on a copy, so the shared light direction stays in world space. Normalizing undoes the
    // scale in the inverse matrix: a world scaled by 2 would otherwise leave a direction of length
    // 0.5. The world matrix must be current before this call.
    CVector3 t2 = GetSkinLightDirection(0);
    t2.TransformNormal(inv).Normalize();
    CheckResult(pFx->SetFloatArray(s_hLightDir[0],&t2.x,3));
    t2 = GetSkinLightDirection(1);
    t2.TransformNormal(inv).Normalize();
    CheckResult(pFx->SetFloatArray(s_hLightDir[1],&t2.x,3));
    {
        const CVector3& v = GetSkinLightColor(0);
        CheckResult(pFx->SetFloatArray(s_hLightColor[0],&v.x,3));
    }
    {
        const CVector3& v = GetSkinLightColor(1);
        CheckResult(pFx->SetFloatArray(s_hLightColor[1],&v.x,3));
    }
    CheckResult(pFx->SetFloatArray(s_hAmbientAndAlpha,&GetAmbientAndAlpha().x,4));
}

// The parameters carry the names that the reports quote.
void SetWorldViewProj(ID3DXEffect* pFx, D3DXHANDLE s_hMxWorldViewProj) {
    // The text is passed by hand because it differs from the expression that is really called.
    CheckResultQuoting("pFx->SetMatrix(s_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                       pFx->SetMatrix(s_hMxWorldViewProj, (D3DXMATRIX*)grGetWorldViewProjMatrix()));
}

// Uploads four matrices starting at bone 0, so they must lie one after another in memory.
void SetBoneMatrices(ID3DXEffect* pFx, D3DXHANDLE s_hMxBone) {
    CheckResultQuoting("pFx->SetMatrixArray(s_hMxBone,(const D3DXMATRIX*)&grGetBoneMatrix(0),4)",
                       pFx->SetMatrixArray(s_hMxBone, (const D3DXMATRIX*)grGetBoneMatrix(0), 4));
}

// The parameter carries the name that the report quotes.
void SetVertexFormat(uint32_t FVF) {
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    CheckResult(dev->SetFVF(FVF));
    // A frequency of 1 is the ordinary, non-instanced setting; it clears any instancing left on
    // stream 0.
    CheckResult(dev->SetStreamSourceFreq(0,1));
}
