// The three effect-file shader classes: the material body each reads, its cache record,
// the vertex records each makes, the states and effect parameters of RenderBegin, the
// pass loop of RenderData, and the effect handles they share.
#include "vorn/directx/effectshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "tests/support/bytewriter.h"
#include "tests/support/effectwriter.h"
#include "tests/support/patterns.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cparser.h"
#include "vorn/cshaderskin.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/cshader_envmapskindx.h"
#include "vorn/directx/cshader_texture1dx.h"
#include "vorn/directx/cshader_texture1skindx.h"
#include "vorn/graphics.h"

namespace {

typedef std::vector<std::string> Trace;

// Constructors have no address, so this wrapper gives each class a plain function with the
// signature of SClass::make. Each instantiation is a function of its own, which lets a test also
// tell the classes apart by comparing the pointers.
template <class T>
CShader* New(const char* name, CParser* parser, float version) {
    return new T(name, parser, version);
}

// What a class is, for the cases that run over all three.
struct SClass {
    const char* type;
    CShader* (*make)(const char* name, CParser* parser, float version);
    // The effect file's name. It is also the prefix of the effect's own calls in the trace, as in
    // "Tex1.fx: End()".
    const char* effect;
    uint32_t fvf;
    // Bytes in one vertex: three position floats, four colour bytes and two texture floats make 12
    // + 4 + 8 = 24. The lit classes add three normal floats, 12 bytes more, for 36.
    uint32_t vertexSize;
    // Set where the vertex carries a normal and its own alpha, and where RenderBegin also sends
    // the lights and the bone matrices.
    bool lit;
};
// The order is relied on: tests pick entries by index and by address, and entry 2 has to stay the
// environment class, because its extra items and its different set of calls are handled as
// exceptions by that position.
const SClass l_aClasses[] = {
    {"Texture1", New<CShader_Texture1DX>, "Tex1.fx", 0x142, 24, false},
    {"Texture1Skin", New<CShader_Texture1SkinDX>, "Tex1Skin.fx", 0x152, 36, true},
    {"EnvMapSkin", New<CShader_EnvMapSkinDX>, "EnvSkin.fx", 0x152, 36, true},
};

// The fields every class has, whichever it is.
struct SFields {
    // Only the first count entries are meaningful.
    const SSamplerState* states;
    int32_t count;
    const CVector4* mxTex;
    CFx* fx;
    CTexture* diffuse;
};
// The classes are reached through separate casts because each declares these members itself. The
// shader must be one of the three: once the first two casts give null, the third class is taken
// for granted. The record copies pointers and takes no reference, so use it only while the shader
// is alive.
SFields Fields(CShader* shader) {
    if (auto* s = dynamic_cast<CShader_Texture1DX*>(shader))
        return {s->m_arrSamplerStates, s->m_nSamplerStates, s->m_mxTex, s->m_pcFx, s->m_texDiffuse};
    if (auto* s = dynamic_cast<CShader_Texture1SkinDX*>(shader))
        return {s->m_arrSamplerStates, s->m_nSamplerStates, s->m_mxTex, s->m_pcFx, s->m_texDiffuse};
    auto* s = dynamic_cast<CShader_EnvMapSkinDX*>(shader);
    return {s->m_arrSamplerStates, s->m_nSamplerStates, s->m_mxTex, s->m_pcFx, s->m_texDiffuse};
}

// Copies just the entries in use, so comparing the result with an expected list checks the number
// of states as well as their order and values.
std::vector<std::pair<uint32_t, uint32_t>> Pairs(CShader* shader) {
    const SFields f = Fields(shader);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (int32_t i = 0; i < f.count; ++i) pairs.emplace_back(f.states[i].state, f.states[i].value);
    return pairs;
}

// The order is part of the expectation: U, V, border, minification, magnification, the same
// sequence in which RenderBegin sends them to the device. One filter value serves both filter
// states.
std::vector<std::pair<uint32_t, uint32_t>> Sampling(uint32_t u, uint32_t v, uint32_t border, uint32_t filter) {
    return {{D3DSAMP_ADDRESSU, u}, {D3DSAMP_ADDRESSV, v}, {D3DSAMP_BORDERCOLOR, border},
            {D3DSAMP_MINFILTER, filter}, {D3DSAMP_MAGFILTER, filter}};
}

CMatrix4 Identity() {
    CMatrix4 m;
    // In a flat 4 by 4 array the diagonal lies at 0, 5, 10 and 15, which are the multiples of 5.
    for (int i = 0; i < 16; ++i) m.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    return m;
}

// Owns each shader that Make or Read returns. What a test leaves behind is deleted in TearDown
// ahead of the base fixture's own teardown, because a shader gives back its effect and texture
// references when it is deleted.
class EffectShaderTest : public CShaderTest {
protected:
    void TearDown() override {
        for (CShader* shader : m_apShaders) delete shader;
        m_apShaders.clear();
        CShaderTest::TearDown();
    }

    // The shader of the class from the material, read as the manager hands it over:
    // right after the header's type.
    CShader* Make(const SClass& c, const SMatMaterial& material, const char* name = "case") {
        // Writes the file name.mat first, since Read opens it by that name. Two shaders that
        // should come from separate files therefore need different names.
        WriteMaterial(name, material);
        return Read(c, name);
    }
    CShader* Read(const SClass& c, const char* name) {
        // The parser lives only until this function returns, so a shader has to read all it needs
        // from the material inside its constructor.
        CParser parser((std::string(name) + ".mat").c_str(), 256);
        // Walks the header as token, number, quoted string, token. Skipping or adding one read
        // here would shift everything the constructor reads after it.
        parser.GetToken();
        const float version = parser.GetFloat();
        parser.GetQuotedString();
        parser.GetToken();
        CShader* shader = c.make(name, &parser, version);
        m_apShaders.push_back(shader);
        return shader;
    }
    // Uses the default material for the class, with the class's type name in its header.
    CShader* Make(const SClass& c) { return Make(c, MatMaterial(c.type)); }
    // Takes the shader off the list before deleting it, so TearDown does not delete it a second
    // time. The shader must still be on the list, as the result of find is erased without a check.
    void Delete(CShader* shader) {
        m_apShaders.erase(std::find(m_apShaders.begin(), m_apShaders.end(), shader));
        delete shader;
    }

    // A record of one triangle with the given colour bytes and texture coordinates.
    static SShaderData* Triangle(CShader* shader, uint8_t c3 = 40, float u = 0.25f, float v = 0.5f) {
        // The three vertices differ only in x, which runs 1, 2, 3. The caller owns the record and
        // returns it with DataFree before deleting the shader.
        SShaderData* sd = shader->DataInit(3, 0);
        for (int k = 0; k < 3; ++k)
            shader->DataAddVertex(sd, 1.0f + k, 2.0f, 3.0f, 0.0f, 2.0f, 0.0f, 10, 20, 30, c3, u, v);
        shader->DataDone(sd);
        return sd;
    }

    // Takes a fresh snapshot of the effect on each call, so values read after a RenderBegin are
    // the ones that call set. A failed inspection is recorded as a test failure but does not stop
    // the test.
    static SPlatformD3DXEffectInfo Effect(CShader* shader) {
        SPlatformD3DXEffectInfo info;
        EXPECT_TRUE(PlatformD3DXInspectEffect(Fields(shader).fx->GetHandle(), &info));
        return info;
    }
    // Parameters and values are parallel lists, so the index of the matching name picks the value.
    // An unknown name records a failure and returns an empty vector, which is why a caller that
    // indexes the result may check its size first.
    static std::vector<float> Value(CShader* shader, const std::string& parameter) {
        const SPlatformD3DXEffectInfo info = Effect(shader);
        for (size_t i = 0; i < info.desc.parameters.size(); ++i)
            if (info.desc.parameters[i].name == parameter) return info.values[i].floats;
        ADD_FAILURE() << "no parameter " << parameter;
        return {};
    }
    // Unlike Value, an unknown name gives null without recording a failure; the caller's
    // comparison with a real handle is what shows it.
    static IDirect3DBaseTexture9* TextureValue(CShader* shader, const std::string& parameter) {
        const SPlatformD3DXEffectInfo info = Effect(shader);
        for (size_t i = 0; i < info.desc.parameters.size(); ++i)
            if (info.desc.parameters[i].name == parameter) return info.values[i].texture;
        return nullptr;
    }

    std::vector<CShader*> m_apShaders;
};

TEST_F(EffectShaderTest, TheBodyGivesSamplerStatesAndTheTextureMatrix) {
    // Address modes go by the first letter in either case: B, C and M select border, clamp and
    // mirror, and anything else, a blank included, gives wrap. The border is first + second * 256
    // + third * 65536 with no clamping, so "0 0 255" gives 16711680 and "0 0 -1" gives 0xFFFF0000.
    // A filter of 0 means point, and any other number, -4 as well as 7, means linear.
    struct SBody {
        const char* what;
        std::string addressU, addressV, border, filter;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
    } bodies[] = {
        {"wrap and clamp, red border, linear", "Wrap", "clamp", "0 0 255", "1",
         Sampling(D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, 255u * 65536, D3DTEXF_LINEAR)},
        {"border and mirror, point", "Border", "mirror", "1 2 3", "0",
         Sampling(D3DTADDRESS_BORDER, D3DTADDRESS_MIRROR, 1 + 2 * 256 + 3 * 65536, D3DTEXF_POINT)},
        {"first letters only, any case", "bogus", "M", "255 255 255", "-4",
         Sampling(D3DTADDRESS_BORDER, D3DTADDRESS_MIRROR, 0xFFFFFF, D3DTEXF_LINEAR)},
        {"a W, a second blank, other letters", "Wrap", " Clamp", "0 0 -1", "7",
         Sampling(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 0xFFFF0000u, D3DTEXF_LINEAR)},
        {"C and x", "C", "x", "0 1 0", "0", Sampling(D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, 256, D3DTEXF_POINT)},
    };
    for (const SClass& c : l_aClasses) {
        for (const SBody& b : bodies) {
            SCOPED_TRACE(std::string(c.type) + ": " + b.what);
            SMatMaterial material = MatMaterial(c.type);
            material.addressU = b.addressU;
            material.addressV = b.addressV;
            material.border = b.border;
            material.filter = b.filter;
            CShader* shader = Make(c, material);
            EXPECT_EQ(Pairs(shader), b.pairs);
            // The default material leaves coordinates unchanged, so the x and y parts form an
            // identity with a zero third row. The z and w parts must be zero too, as they are sent
            // nowhere else in this check.
            const CVector4* m = Fields(shader).mxTex;
            EXPECT_TRUE(m[0].x == 1 && m[0].y == 0 && m[1].x == 0 && m[1].y == 1 && m[2].x == 0 && m[2].y == 0);
            for (int row = 0; row < 3; ++row) EXPECT_TRUE(m[row].z == 0 && m[row].w == 0) << row;
            Delete(shader);
        }
    }
}

TEST_F(EffectShaderTest, VerticesAreTheClassRecordsThroughTheTextureMatrix) {
    for (const SClass& c : l_aClasses) {
        SCOPED_TRACE(c.type);
        SMatMaterial material = MatMaterial(c.type);
        // Chosen so that both scale and offset show. With u = 0.25 and v = 0.5 the result is u = 2
        // * 0.25 + 0 * 0.5 + 0.5 = 1.0 and v = 0 * 0.25 - 1 * 0.5 + 1 = 0.5, the pair expected in
        // each vertex below.
        material.uRow = "2 0 0.5";
        material.vRow = "0 -1 1";
        CShader* shader = Make(c, material);
        SShaderData* sd = Triangle(shader);
        ASSERT_NE(sd->vertexBuffer, nullptr);
        EXPECT_EQ(sd->vertexBuffer->fvf, c.fvf);
        CByteWriter expected;
        for (int k = 0; k < 3; ++k) {
            expected.F32(1.0f + k).F32(2.0f).F32(3.0f);
            // The normal as given; alpha from the fourth byte in the lit classes only.
            if (c.lit) expected.F32(0.0f).F32(2.0f).F32(0.0f);
            // The colour goes in as 10, 20, 30 and lies in the buffer in reverse, 30, 20, 10, with
            // alpha as the last byte.
            expected.U8(30).U8(20).U8(10).U8(c.lit ? 40 : 255);
            expected.F32(1.0f).F32(0.5f);
        }
        // Checks the expectation itself before the buffer is compared: 3 * 24 = 72 bytes for the
        // unlit class and 3 * 36 = 108 for the lit ones.
        EXPECT_EQ(expected.Size(), 3u * c.vertexSize);
        EXPECT_EQ(BufferBytes(sd->vertexBuffer->GetHandle()), expected.Data());
        shader->DataFree(sd);
    }
}

TEST_F(EffectShaderTest, TheNumberOfLaterVersionsIsAnItemOfItsOwn) {
    // The extra number is expected somewhere above 1.004 and at the latest from 1.005 on. The rows
    // 1.004 and 1.005 hold that limit from both sides, and an item that is present or absent
    // against the rule moves every later read.
    struct SVersion {
        const char* version;
        bool gloss;
        uint32_t addressU;
    } versions[] = {
        {"1.00", false, D3DTADDRESS_CLAMP},
        {"1.004", false, D3DTADDRESS_CLAMP},
        {"1.005", true, D3DTADDRESS_CLAMP},
        {"2", true, D3DTADDRESS_CLAMP},
        // Without the item the body is read one item out of step: the U label takes the
        // number's place and the V line is read for U.
        {"1.005", false, D3DTADDRESS_MIRROR},
    };
    for (const SClass& c : l_aClasses) {
        for (const SVersion& v : versions) {
            SCOPED_TRACE(std::string(c.type) + " " + v.version + (v.gloss ? " with" : " without"));
            SMatMaterial material = MatMaterial(c.type);
            material.version = v.version;
            material.gloss = v.gloss ? "0.75" : "";
            // U and V must differ here, otherwise a body read out of step would yield the same
            // value for U and the shift would go unnoticed.
            material.addressU = "Clamp";
            material.addressV = "Mirror";
            // Only the row without the item expects Mirror for U, so that value identifies it. The
            // other two classes survive the shift because they check no label after it.
            if (c.make == l_aClasses[2].make && v.addressU == D3DTADDRESS_MIRROR) {
                // Out of step, the environment label is not where it is looked for.
                EXPECT_DEATH(Make(c, material), ReportPattern("Env expected"));
                // The constructor ran only in the child process of the death test, so there is no
                // shader here to inspect or delete.
                continue;
            }
            CShader* shader = Make(c, material);
            EXPECT_EQ(Fields(shader).states[0].value, v.addressU);
            Delete(shader);
        }
    }
}

TEST_F(EffectShaderTest, TheEnvironmentItemsAndTheirLabels) {
    const SClass& env = l_aClasses[2];
    // The factor is limited to 0 through 1, so "1.7" becomes 1 and "-0.2" becomes 0, while text
    // that is no number reads as 0.
    struct SMix {
        const char* text;
        float factor;
    } mixes[] = {{"1.7", 1.0f}, {"-0.2", 0.0f}, {"0.25", 0.25f}, {"x", 0.0f}};
    for (const SMix& m : mixes) {
        SMatMaterial material = MatMaterial("EnvMapSkin");
        material.envMix = m.text;
        // The two environment labels match in any case, and the label of the diffuse texture is
        // not compared at all.
        material.envLabel = "env:";
        material.envMixLabel = "ENVMIX:";
        material.diffuseLabel = "Whatever";
        auto* shader = static_cast<CShader_EnvMapSkinDX*>(Make(env, material));
        EXPECT_EQ(shader->m_nBlendFactor, m.factor) << m.text;
        EXPECT_EQ(shader->m_texEnv, g_pcTexMan->FindTexture(s_strSky));
        // Balances the FindTexture in the check above, so that the shader's own reference is the
        // only one left for Delete to give back.
        g_pcTexMan->ReleaseTexture(shader->m_texEnv);
        Delete(shader);
    }
    SMatMaterial material = MatMaterial("EnvMapSkin");
    // The whole label has to match: a longer word that begins the same is refused, and so is
    // EnvMix without its colon further down.
    material.envLabel = "Envy:";
    EXPECT_DEATH(Make(env, material), ReportPattern("Env expected"));
    material = MatMaterial("EnvMapSkin");
    material.envMixLabel = "EnvMix";
    EXPECT_DEATH(Make(env, material), ReportPattern("EnvMix expected"));
    // A body that ends early reads empty labels and names.
    material = MatMaterial("EnvMapSkin");
    material.env = false;
    EXPECT_DEATH(Make(env, material), ReportPattern("Env expected"));
}

TEST_F(EffectShaderTest, ABodyThatEndsEarlyReadsZeros) {
    // The environment class is left out because its missing label ends the program, as the test
    // before this one shows.
    for (const SClass& c : {l_aClasses[0], l_aClasses[1]}) {
        SCOPED_TRACE(c.type);
        const std::string full = MatSource(MatMaterial(c.type));
        // Up to the end of the diffuse texture's line.
        WriteFile(Path("short.mat"), full.substr(0, full.find("AddressU:")));
        CShader* shader = Read(c, "short");
        // Missing words fall back to wrap, and missing numbers read as 0, which gives a black
        // border and point filtering.
        EXPECT_EQ(Pairs(shader), Sampling(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 0, D3DTEXF_POINT));
        const CVector4* m = Fields(shader).mxTex;
        // The matrix has no identity default: without its rows even the scale is zero, so all
        // texture coordinates would collapse to one point.
        for (int row = 0; row < 3; ++row) EXPECT_TRUE(m[row].x == 0 && m[row].y == 0) << row;
    }
}

TEST_F(EffectShaderTest, RenderBeginSetsTheStatesAndParametersInItsOrder) {
    // Stage 0, then the state, then the value, in the order of Sampling. The material below gives
    // wrap (1) for U, clamp (3) for V, 255 * 65536 = 16711680 for the border and linear (2) for
    // both filters.
    const Trace sampling = {"SetSamplerState(0, 1, 1)", "SetSamplerState(0, 2, 3)", "SetSamplerState(0, 4, 16711680)",
                            "SetSamplerState(0, 6, 2)", "SetSamplerState(0, 5, 2)"};
    // Colour and then alpha, each as operation, first argument and second argument: modulate (4)
    // of texture (2) and diffuse (0).
    const Trace stages = {"SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)",
                          "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 4, 4)",
                          "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 6, 0)"};
    // The name of the effect file is put in front when the list is built. The order is fixed: both
    // directions, both colours, then the ambient colour with alpha as its fourth float.
    const Trace lights = {": SetFloatArray(lightDir1, 3)", ": SetFloatArray(lightDir2, 3)",
                          ": SetFloatArray(lightColor1, 3)", ": SetFloatArray(lightColor2, 3)",
                          ": SetFloatArray(AmbientAndAlpha, 4)"};
    struct SExpected {
        const SClass* c;
        Trace effect;  // the effect's calls between the stage states and the vertex input
        bool stageStates;
    } expected[] = {
        {&l_aClasses[0], {": SetMatrix(mxWorldViewProj)", ": SetTexture(texDiffuse, texture)"}, true},
        {&l_aClasses[1],
         {": SetMatrix(mxWorldViewProj)", ": SetTexture(texDiffuse, texture)", ": SetMatrixArray(mxBone, 4)"},
         true},
        {&l_aClasses[2],
         {": SetMatrix(mxWorldViewProj)", ": SetTexture(texDiffuse, texture)", ": SetTexture(texEnv, texture)",
          ": SetFloat(nBlendFactor, 0.5)", ": SetMatrixArray(mxBone, 4)", ": SetMatrix(mxTexGen)"},
         false},
    };
    for (const SExpected& e : expected) {
        SCOPED_TRACE(e.c->type);
        SMatMaterial material = MatMaterial(e.c->type);
        material.addressV = "Clamp";
        material.border = "0 0 255";
        CShader* shader = Make(*e.c, material);
        // Making the shader also leaves calls in the trace, so they are dropped to compare
        // RenderBegin alone.
        PlatformD3DClearTrace();
        shader->RenderBegin();
        // Built up in the order RenderBegin must follow: sampler states, stage states where the
        // class has them, the effect's own parameters, the lights, and last the vertex input.
        Trace want = sampling;
        if (e.stageStates) want.insert(want.end(), stages.begin(), stages.end());
        for (const std::string& call : e.effect) want.push_back(e.c->effect + call);
        if (e.c->lit)
            for (const std::string& call : lights) want.push_back(e.c->effect + call);
        want.push_back("SetFVF(" + std::to_string(e.c->fvf) + ")");
        want.push_back("SetStreamSourceFreq(0, 1)");
        EXPECT_EQ(PlatformD3DTrace(), want);

        // What the device and the effect hold afterwards.
        EXPECT_EQ(PlatformD3DSamplerState(g_sDx.pD3DDevice, 0, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
        if (e.stageStates) {
            EXPECT_EQ(PlatformD3DTextureStageState(g_sDx.pD3DDevice, 0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
        }
        SPlatformD3DDeviceInfo device = {};
        ASSERT_TRUE(PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &device));
        EXPECT_EQ(device.fvf, e.c->fvf);
        const CMatrix4* wvp = grGetWorldViewProjMatrix();
        EXPECT_EQ(Value(shader, "mxWorldViewProj"), std::vector<float>(wvp->m, wvp->m + 16));
        EXPECT_EQ(TextureValue(shader, "texDiffuse"), g_pcTexMan->RequestTexture(Fields(shader).diffuse)->GetHandle());
        if (e.c->lit) {
            // The effect gets four matrices read on from the address of bone 0, so the bones must
            // lie one after another in memory: 4 * 16 = 64 floats.
            const CMatrix4* bone = grGetBoneMatrix(0);
            EXPECT_EQ(Value(shader, "mxBone"), std::vector<float>(bone->m, bone->m + 64));
        }
        Delete(shader);
    }
}

TEST_F(EffectShaderTest, TheEnvironmentClassSendsItsTexturesBlendAndReflection) {
    auto* shader = static_cast<CShader_EnvMapSkinDX*>(Make(l_aClasses[2]));
    shader->RenderBegin();
    EXPECT_EQ(TextureValue(shader, "texEnv"), g_pcTexMan->RequestTexture(shader->m_texEnv)->GetHandle());
    // Were both parameters to hold the same texture, a mix-up of the two handles would pass the
    // check above.
    EXPECT_NE(TextureValue(shader, "texEnv"), TextureValue(shader, "texDiffuse"));
    EXPECT_EQ(Value(shader, "nBlendFactor"), std::vector<float>{0.5f});
    const CMatrix4* reflection = grGetReflectionMatrix();
    EXPECT_EQ(Value(shader, "mxTexGen"), std::vector<float>(reflection->m, reflection->m + 16));
}

TEST_F(EffectShaderTest, LightsGoToTheEffectInObjectSpace) {
    // The light state lives outside the shaders and outlasts them. Each round therefore ends by
    // putting it back; otherwise the checks for unset lights would fail for the second class.
    for (const SClass* c : {&l_aClasses[1], &l_aClasses[2]}) {
        SCOPED_TRACE(c->type);
        CShader* shader = Make(*c);
        // Before the engine start sets them: no direction, black, black ambient, alpha 1.
        const CMatrix4 identity = Identity();
        grSetWorldMatrix(&identity);
        shader->RenderBegin();
        EXPECT_EQ(Value(shader, "lightDir1"), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(Value(shader, "lightColor2"), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(Value(shader, "AmbientAndAlpha"), (std::vector<float>{0, 0, 0, 1}));

        ResetSkinLights();
        // The third component is above the range on purpose: it reaches the effect as 1.0, while
        // 0.5 and 0.25 pass unchanged. Light index 1 is the effect's lightColor2.
        SetSkinLightColor(1, 0.5f, 0.25f, 2.0f);
        // A quarter turn about z that takes the x axis onto the y axis.
        CMatrix4 world = Identity();
        world.m[0] = 0;
        world.m[1] = 1;
        world.m[4] = -1;
        world.m[5] = 0;
        grSetWorldMatrix(&world);
        shader->RenderBegin();
        const std::vector<float> dir = Value(shader, "lightDir1");
        ASSERT_EQ(dir.size(), 3u);
        // The object's x axis points along the world's y axis, so an object-space x of -1 stands
        // for a world direction with y = -1. A direction sent on untransformed would show up in
        // the second component instead.
        EXPECT_NEAR(dir[0], -1.0f, 1e-6f);
        EXPECT_NEAR(dir[1], 0.0f, 1e-6f);
        EXPECT_NEAR(dir[2], 0.0f, 1e-6f);
        const std::vector<float> dir2 = Value(shader, "lightDir2");
        EXPECT_NEAR(dir2[0], 1.0f, 1e-6f);
        EXPECT_EQ(Value(shader, "lightColor1"), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(Value(shader, "lightColor2"), (std::vector<float>{0.5f, 0.25f, 1.0f}));
        EXPECT_EQ(Value(shader, "AmbientAndAlpha"), (std::vector<float>{1, 1, 1, 1}));
        Delete(shader);
        // The lights as the program starts.
        SetSkinLightDirection(0, CVector3(0.0f));
        SetSkinLightDirection(1, CVector3(0.0f));
        SetSkinLightColor(1, 0, 0, 0);
        SetSkinAmbient(0, 0, 0);
    }
}

TEST_F(EffectShaderTest, EveryPassDrawsTheRecordOnce) {
    // Rewrites the effect files with two passes. This has to happen before a shader is made,
    // because making it is what loads its effect.
    WriteShaderEffects(2);
    for (const SClass& c : l_aClasses) {
        SCOPED_TRACE(c.type);
        CShader* shader = Make(c);
        SShaderData* sd = Triangle(shader);
        // The serial number is how the trace names a buffer, so it is needed to show that the
        // record's own buffer is bound and drawn.
        SPlatformD3DBufferInfo buffer = {};
        ASSERT_TRUE(PlatformD3DBufferInfo(sd->vertexBuffer->GetHandle(), &buffer));
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
        shader->RenderBegin();
        // Drops what RenderBegin recorded. The trace then covers RenderData and RenderEnd, and the
        // latter adds no call of its own.
        PlatformD3DClearTrace();
        shader->RenderData(sd);
        shader->RenderEnd();
        const Trace trace = PlatformD3DTrace();
        ASSERT_EQ(g_sDx.pD3DDevice->EndScene(), D3D_OK);
        const std::string fx = std::string(c.effect) + ": ";
        // Left open at the end, since the pass number and the closing bracket are added for each
        // pass. Three vertices as a triangle list are one primitive starting at vertex 0.
        const std::string draw = "DrawPrimitive(4, 0, 1, buffer " + std::to_string(buffer.serial) + ", " +
                                 std::to_string(c.vertexSize) + ", " + std::to_string(c.fvf) + ", " + c.effect;
        EXPECT_EQ(trace,
                  (Trace{"SetStreamSource(0, buffer " + std::to_string(buffer.serial) + ", 0, " +
                             std::to_string(c.vertexSize) + ")",
                         fx + "Begin(0)", fx + "BeginPass(0)", draw + " pass 0)", fx + "EndPass()", fx + "BeginPass(1)",
                         draw + " pass 1)", fx + "EndPass()", fx + "End()"}));
        // A record without vertices draws nothing.
        SShaderData* empty = shader->DataInit(0, 0);
        shader->DataDone(empty);
        PlatformD3DClearTrace();
        // It returns before any call at all, so neither the stream is bound nor the effect begun.
        shader->RenderData(empty);
        EXPECT_EQ(PlatformD3DTrace(), Trace{});
        shader->DataFree(empty);
        shader->DataFree(sd);
        Delete(shader);
    }
}

TEST_F(EffectShaderTest, InstancesShareHandlesUntilTheLastGoes) {
    for (const SClass& c : l_aClasses) {
        SCOPED_TRACE(c.type);
        CShader* first = Make(c, MatMaterial(c.type), "first");
        PlatformD3DClearTrace();
        // The handles are static members of the class, so the second constructor must find them
        // already taken.
        CShader* second = Make(c, MatMaterial(c.type), "second");
        // The second instance takes no handles of its own.
        for (const std::string& call : PlatformD3DTrace()) EXPECT_EQ(call.find("GetParameterByName"), std::string::npos);
        // Deleting the instance that took the handles must not clear them while another one still
        // uses them.
        Delete(first);
        // The survivor still draws with the class's handles.
        SShaderData* sd = Triangle(second);
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
        second->RenderBegin();
        second->RenderData(sd);
        ASSERT_EQ(g_sDx.pD3DDevice->EndScene(), D3D_OK);
        EXPECT_EQ(Value(second, "mxWorldViewProj").size(), 16u);
        second->DataFree(sd);
        Delete(second);
    }
    // The last instance to go sets the handles back to null, so a shader made later takes them
    // afresh instead of using handles of a released effect.
    EXPECT_EQ(CShader_Texture1DX::s_hMxWorldViewProj, nullptr);
    EXPECT_EQ(CShader_Texture1SkinDX::s_hMxWorldViewProj, nullptr);
    EXPECT_EQ(CShader_EnvMapSkinDX::s_hMxWorldViewProj, nullptr);
    // Every reference each held is given back.
    EXPECT_EQ(g_pcFxMan->m_Effects->Count(), 0u);
    EXPECT_EQ(g_pcTexMan->m_Textures->Count(), 0u);
    EXPECT_EQ(Resources(), 0u);
}

TEST_F(EffectShaderTest, HandlesAreTakenAgainFromTheEffectAResetMadeAnew) {
    for (const SClass& c : l_aClasses) {
        SCOPED_TRACE(c.type);
        CShader* shader = Make(c);
        SShaderData* sd = Triangle(shader);
        // The order is that of Direct3D 9: resources in the default pool have to be released
        // before Reset, which fails otherwise, and can be made again only after it. The same
        // shader and record are then drawn without being rebuilt by the test.
        g_pcDeviceResources->OnLostDevice();
        ASSERT_EQ(g_sDx.pD3DDevice->Reset(&g_sDx.sPresentParams), D3D_OK);
        g_pcDeviceResources->OnResetDevice();
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
        shader->RenderBegin();
        shader->RenderData(sd);
        ASSERT_EQ(g_sDx.pD3DDevice->EndScene(), D3D_OK);
        EXPECT_EQ(Value(shader, "mxWorldViewProj").size(), 16u);
        shader->DataFree(sd);
        Delete(shader);
    }
}

TEST_F(EffectShaderTest, AMissingParameterFailsOnlyWhenDrawn) {
    SFxEffect effect = FxEngineEffect(FX_TEX1);
    effect.parameters.erase(effect.parameters.begin());  // mxWorldViewProj
    // Replaces the effect file before the shader is made, so the constructor meets an effect
    // without the parameter, leaves the handle null and still succeeds.
    WriteEffect("Tex1.fx", FxSource(effect));
    CShader* shader = Make(l_aClasses[0]);
    EXPECT_EQ(CShader_Texture1DX::s_hMxWorldViewProj, nullptr);
    EXPECT_DEATH(shader->RenderBegin(),
                 CheckResultPattern("pFx->SetMatrix(s_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                                    D3DERR_INVALIDCALL));
}

// A call that fails, and the text its report quotes.
struct SFailingCall {
    const char* method;
    uint32_t nth;
    // The failing statement as it stands in the source, odd spacing included, because the report
    // quotes it literally. Reformatting such a statement in a shader means changing its text here
    // too.
    const char* text;
};

TEST_F(EffectShaderTest, AFailedCallReportsItsText) {
    // Calls that all three classes make with the same wording. The sampler states are set in a
    // loop, so the third call reports the same text, with its index variable, as any other would.
    const SFailingCall common[] = {
        {"IDirect3DDevice9::SetSamplerState", 3,
         "dev->SetSamplerState(0, m_arrSamplerStates[i].state , m_arrSamplerStates[i].value)"},
        {"ID3DXEffect::SetMatrix", 1, "pFx->SetMatrix(s_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())"},
        {"IDirect3DDevice9::SetFVF", 1, "dev->SetFVF(FVF)"},
        {"IDirect3DDevice9::SetStreamSourceFreq", 1, "dev->SetStreamSourceFreq(0,1)"},
        {"IDirect3DDevice9::SetStreamSource", 1, "dev->SetStreamSource(0,sd->vertexBuffer->GetHandle(),0,sizeof(SVertex))"},
        {"ID3DXEffect::Begin", 1, "pFx->Begin(&passes,0)"},
        {"ID3DXEffect::BeginPass", 1, "pFx->BeginPass(p)"},
        {"IDirect3DDevice9::DrawPrimitive", 1, "dev->DrawPrimitive(D3DPT_TRIANGLELIST,0,sd->vertexNum)"},
        {"ID3DXEffect::EndPass", 1, "pFx->EndPass()"},
        {"ID3DXEffect::End", 1, "pFx->End()"},
    };
    // Each stage state is a statement of its own, so each count has its own text. SetTexture
    // stands here because the environment class words that call differently.
    const SFailingCall stages[] = {
        {"IDirect3DDevice9::SetTextureStageState", 1, "dev->SetTextureStageState( 0, D3DTSS_COLOROP, D3DTOP_MODULATE )"},
        {"IDirect3DDevice9::SetTextureStageState", 2, "dev->SetTextureStageState( 0, D3DTSS_COLORARG1, D3DTA_TEXTURE )"},
        {"IDirect3DDevice9::SetTextureStageState", 3, "dev->SetTextureStageState( 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE )"},
        {"IDirect3DDevice9::SetTextureStageState", 4, "dev->SetTextureStageState( 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE )"},
        {"IDirect3DDevice9::SetTextureStageState", 5, "dev->SetTextureStageState( 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE )"},
        {"IDirect3DDevice9::SetTextureStageState", 6, "dev->SetTextureStageState( 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE )"},
        {"ID3DXEffect::SetTexture", 1, "pFx->SetTexture(s_hTexDiffuse,tex->GetHandle())"},
    };
    const SFailingCall lit[] = {
        {"ID3DXEffect::SetMatrixArray", 1, "pFx->SetMatrixArray(s_hMxBone,(const D3DXMATRIX*)&grGetBoneMatrix(0),4)"},
        {"ID3DXEffect::SetFloatArray", 1, "pFx->SetFloatArray(s_hLightDir[0],&t2.x,3)"},
        {"ID3DXEffect::SetFloatArray", 2, "pFx->SetFloatArray(s_hLightDir[1],&t2.x,3)"},
        {"ID3DXEffect::SetFloatArray", 3, "pFx->SetFloatArray(s_hLightColor[0],&v.x,3)"},
        {"ID3DXEffect::SetFloatArray", 4, "pFx->SetFloatArray(s_hLightColor[1],&v.x,3)"},
        {"ID3DXEffect::SetFloatArray", 5, "pFx->SetFloatArray(s_hAmbientAndAlpha,&GetAmbientAndAlpha().x,4)"},
    };
    // The second SetMatrix is the reflection matrix, as the first one sends the world, view and
    // projection product listed among the common calls.
    const SFailingCall env[] = {
        {"ID3DXEffect::SetTexture", 1, "pFx->SetTexture(s_hTexDiffuse,g_pcTexMan->RequestTexture(m_texDiffuse)->GetHandle())"},
        {"ID3DXEffect::SetTexture", 2, "pFx->SetTexture(s_hTexEnv, g_pcTexMan->RequestTexture(m_texEnv)->GetHandle())"},
        {"ID3DXEffect::SetFloat", 1, "pFx->SetFloat(s_hBlendFactor, m_nBlendFactor)"},
        {"ID3DXEffect::SetMatrix", 2, "pFx->SetMatrix(s_hMxTexGen, (const D3DXMATRIX*)&grGetReflectionMatrix())"},
    };
    for (const SClass& c : l_aClasses) {
        std::vector<SFailingCall> calls(std::begin(common), std::end(common));
        // The loop variable is a reference into the table, so comparing addresses is enough to
        // single out the environment class.
        if (&c != &l_aClasses[2]) calls.insert(calls.end(), std::begin(stages), std::end(stages));
        if (c.lit) calls.insert(calls.end(), std::begin(lit), std::end(lit));
        if (&c == &l_aClasses[2]) calls.insert(calls.end(), std::begin(env), std::end(env));
        CShader* shader = Make(c);
        SShaderData* sd = Triangle(shader);
        for (const SFailingCall& call : calls) {
            SCOPED_TRACE(std::string(c.type) + ": " + call.text);
            // The statement runs in a child process. The forced result and the open scene vanish
            // with it, so one shader and one record serve all the cases.
            EXPECT_DEATH(
                {
                    PlatformD3DForceResult(call.method, D3DERR_DRIVERINTERNALERROR, call.nth);
                    g_sDx.pD3DDevice->BeginScene();
                    shader->RenderBegin();
                    shader->RenderData(sd);
                },
                CheckResultPattern(call.text, D3DERR_DRIVERINTERNALERROR));
        }
        shader->DataFree(sd);
    }
}

}  // namespace
