// The 2-D sprite drawer: one fan of four vertices per quad and effect pass, the states of
// untextured quads, and the effect it shares with the fonts.
#include "vorn/cslowsprite2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "tests/support/spritefixture.h"
#include "vorn/ctexturemanager.h"
#include "vorn/cvfs.h"

namespace {

typedef std::vector<std::string> Trace;

// A vertex as the drawer gives it to the device.
struct SQuadVertex {
    // Three floats, a 32-bit colour and two floats make 24 bytes without padding, the stride the
    // draws report. Reordering or adding a field would make the copy in Vertices misread the data.
    float x, y, z;
    uint32_t diffuse;
    float u, v;
    // Exact comparison works here because the expected coordinates are whole numbers or binary
    // fractions such as 0.25.
    bool operator==(const SQuadVertex& o) const {
        return x == o.x && y == o.y && z == o.z && diffuse == o.diffuse && u == o.u && v == o.v;
    }
};

// Lets a failed comparison print readable vertices. The colour is in hex to show its channels, and
// the stream goes back to decimal for the floats after it.
std::ostream& operator<<(std::ostream& out, const SQuadVertex& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << std::hex << v.diffuse << std::dec << ", " << v.u
               << ", " << v.v << ")";
}

std::vector<SQuadVertex> Vertices(const SPlatformD3DDraw& draw) {
    // The draw holds raw bytes, so the count comes from a division: the 96 bytes of a quad give 4
    // vertices. A remainder smaller than a vertex would be dropped.
    std::vector<SQuadVertex> vertices(draw.vertices.size() / sizeof(SQuadVertex));
    std::memcpy(vertices.data(), draw.vertices.data(), vertices.size() * sizeof(SQuadVertex));
    return vertices;
}

// The calls of the trace that begin with one of the prefixes, in order.
Trace Calls(const std::vector<std::string>& prefixes) {
    // A call is added once for each prefix it matches, so the prefixes must not overlap or it
    // would appear twice.
    Trace calls;
    for (const std::string& call : PlatformD3DTrace())
        for (const std::string& prefix : prefixes)
            if (call.compare(0, prefix.size(), prefix) == 0) calls.push_back(call);
    return calls;
}

// The floats a parameter of the drawer's effect holds now.
SPlatformD3DXValue EffectValue(const char* name) {
    // Needs a loaded effect, so Begin must have run before. Parameters and values are parallel
    // lists, and the index of the name picks the value.
    SPlatformD3DXEffectInfo info;
    EXPECT_TRUE(PlatformD3DXInspectEffect(g_pcSlowSprite2D->m_pcFx->GetHandle(), &info));
    for (size_t i = 0; i < info.desc.parameters.size(); ++i)
        if (info.desc.parameters[i].name == name) return info.values[i];
    // An unknown name fails the test without stopping it, and the caller goes on with an empty
    // value.
    ADD_FAILURE() << "no parameter " << name;
    return SPlatformD3DXValue();
}

class SpriteTest : public CSpriteTest {
protected:
    // Counts the effect compilations in the trace. Each comparison adds 0 or 1, and rfind with
    // position 0 matches only at the start of a call.
    static uint32_t Compiled() {
        uint32_t n = 0;
        for (const std::string& call : PlatformD3DTrace()) n += call.rfind("D3DXCreateEffectFromFileA(", 0) == 0;
        return n;
    }
};

TEST_F(SpriteTest, BeginLoadsTheSharedEffectOnceAndSetsTheVirtualScreen) {
    // The effect is not loaded with the drawer but by the first Begin; the second one finds it and
    // compiles nothing.
    EXPECT_EQ(g_pcSlowSprite2D->m_pcFx, nullptr);
    g_pcSlowSprite2D->Begin();
    g_pcSlowSprite2D->Begin();
    EXPECT_EQ(Compiled(), 1u);
    ASSERT_NE(g_pcSlowSprite2D->m_pcFx, nullptr);
    // Loading the same name again gives the same object and takes another reference, so the count
    // is 2: one for the drawer, one for this test.
    EXPECT_EQ(g_pcSlowSprite2D->m_pcFx, g_pcFxMan->LoadFx("SIMPLE.fx"));
    EXPECT_EQ(g_pcSlowSprite2D->m_pcFx->m_nRefCount, 2);
    // Gives back the test's own reference. Otherwise the effect would outlive the drawer and the
    // last check could not reach 0.
    g_pcFxMan->ReleaseFx(g_pcSlowSprite2D->m_pcFx);

    // x' = (x - 2048) / 256, y' = (2048 - y) / 256.
    std::vector<float> expected(16, 0.0f);
    // The scale is 1/256 and the offset 2048/256 = 8. So x = 1792 maps to -1 and x = 2304 to 1,
    // while y = 1792 maps to 1, the top edge.
    expected[0] = 0.00390625f;
    expected[5] = -0.00390625f;
    expected[10] = expected[15] = 1.0f;
    expected[12] = -8.0f;
    expected[13] = 8.0f;
    EXPECT_EQ(EffectValue("mxWorldViewProj").floats, expected);
    SPlatformD3DDeviceInfo info;
    ASSERT_TRUE(PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &info));
    EXPECT_EQ(info.fvf, 0x142u);
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    g_pcSlowSprite2D->End();

    // The drawer gives its reference back when it goes.
    delete g_pcSlowSprite2D;
    g_pcSlowSprite2D = nullptr;
    // The drawer held the last reference, so its deletion also takes the effect out of the
    // manager.
    EXPECT_EQ(g_pcFxMan->m_Effects->Count(), 0u);
}

TEST_F(SpriteTest, ARectCoversTheScreenWithColoursOnTheSevenBitScale) {
    g_pcSlowSprite2D->Begin();
    PlatformD3DClearTrace();
    // From 1792, a size of 512 reaches 2304, the far edge of the virtual screen. Each channel of
    // 127 doubles to 254, which is 0xFE.
    g_pcSlowSprite2D->DrawRect(nullptr, 1792, 1792, 512, 512, 127, 127, 127, 127);
    // The colours come as red, green, blue, alpha but are packed with alpha highest: 128 gives FF,
    // 0 gives 00, 64 doubles to 0x80 and 255 gives FF, hence 0xFFFF0080.
    g_pcSlowSprite2D->DrawQuad(nullptr, 2000, 2100, 0.5f, 0.25f, 1900, 2000, -1.0f, 2.0f, 128, 0, 64, 255);
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLEFAN);
    // The count is of triangles: a fan of four vertices makes two.
    EXPECT_EQ(draws[0].count, 2u);
    EXPECT_EQ(draws[0].stride, 24u);
    EXPECT_EQ(draws[0].fvf, 0x142u);
    // v is 1 at the top edge.
    EXPECT_EQ(Vertices(draws[0]), (std::vector<SQuadVertex>{{1792, 1792, 1, 0xFEFEFEFEu, 0, 1},
                                                           {2304, 1792, 1, 0xFEFEFEFEu, 1, 1},
                                                           {2304, 2304, 1, 0xFEFEFEFEu, 1, 0},
                                                           {1792, 2304, 1, 0xFEFEFEFEu, 0, 0}}));
    // Reversed corners are drawn as given; 128 and above give 255.
    EXPECT_EQ(Vertices(draws[1]), (std::vector<SQuadVertex>{{2000, 2100, 1, 0xFFFF0080u, 0.5f, 0.25f},
                                                           {1900, 2100, 1, 0xFFFF0080u, -1, 0.25f},
                                                           {1900, 2000, 1, 0xFFFF0080u, -1, 2},
                                                           {2000, 2000, 1, 0xFFFF0080u, 0.5f, 2}}));
}

TEST_F(SpriteTest, UntexturedQuadsSetTheirStatesTexturedOnesLeaveThemToTheEffect) {
    g_pcSlowSprite2D->Begin();
    // Two of these calls occur twice. The lists are compared whole, so both order and repetition
    // count.
    const Trace states = {"SetTextureStageState(0, 1, 2)", "SetTextureStageState(0, 4, 2)",
                          "SetTextureStageState(0, 1, 2)", "SetTextureStageState(0, 2, 0)",
                          "SetTextureStageState(0, 4, 2)", "SetTextureStageState(0, 5, 0)",
                          "SetTextureStageState(1, 1, 1)"};
    struct SCase {
        bool wrapU, wrapV;
        const char* u;
        const char* v;
    };
    // Wrapping gives address mode 1 and clamping 3. The mixed cases would show the two axes being
    // swapped.
    const SCase cases[] = {{false, false, "SetSamplerState(0, 1, 3)", "SetSamplerState(0, 2, 3)"},
                           {true, false, "SetSamplerState(0, 1, 1)", "SetSamplerState(0, 2, 3)"},
                           {false, true, "SetSamplerState(0, 1, 3)", "SetSamplerState(0, 2, 1)"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.u) + " " + c.v);
        g_pcSlowSprite2D->SetWrap(c.wrapU, c.wrapV);
        EXPECT_EQ(g_pcSlowSprite2D->m_bWrapU, c.wrapU);
        // Cleared after SetWrap, so the sampler calls found below come from the draw itself, which
        // reads the stored flags.
        PlatformD3DClearTrace();
        g_pcSlowSprite2D->DrawRect(nullptr, 1800, 1800, 10, 10, 1, 2, 3, 4);
        Trace expected = {c.u, c.v};
        expected.insert(expected.end(), states.begin(), states.end());
        EXPECT_EQ(Calls({"SetSamplerState", "SetTextureStageState"}), expected);
    }

    // A textured quad sets only the effect's texture, that of the master when it has one.
    CTexture* tex = g_pcTexMan->CreateTexture("tex", 2, 2, nullptr);
    CTexture* master = g_pcTexMan->CreateTexture("master", 2, 2, nullptr);
    // Wrapping is on for both axes, yet the textured draw below must make no sampler call.
    g_pcSlowSprite2D->SetWrap(true, true);
    // Clearing the trace also drops the recorded draws, so the count below starts from zero.
    PlatformD3DClearTrace();
    g_pcSlowSprite2D->DrawRect(tex, 1800, 1800, 10, 10, 127, 127, 127, 127);
    EXPECT_TRUE(Calls({"SetSamplerState", "SetTextureStageState"}).empty());
    EXPECT_EQ(PlatformD3DDraws().size(), 1u);
    EXPECT_EQ(EffectValue("texDiffuse").texture, tex->GetHandle());
    tex->SetMaster(master);
    g_pcSlowSprite2D->DrawRect(tex, 1800, 1800, 10, 10, 127, 127, 127, 127);
    EXPECT_EQ(EffectValue("texDiffuse").texture, master->GetHandle());
}

class TwoPassSpriteTest : public SpriteTest {
protected:
    // Gives the effect two passes, so that one quad has to produce two draws.
    uint32_t Passes() const override { return 2; }
};

TEST_F(TwoPassSpriteTest, EachPassDrawsTheQuad) {
    g_pcSlowSprite2D->Begin();
    PlatformD3DClearTrace();
    g_pcSlowSprite2D->DrawRect(nullptr, 1800, 1800, 10, 10, 1, 2, 3, 4);
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].pass, draws[1].pass);
    EXPECT_EQ(draws[0].vertices, draws[1].vertices);
    // Each pass sets the states of an untextured quad again.
    EXPECT_EQ(Calls({"SetSamplerState"}).size(), 4u);
}

TEST_F(SpriteTest, ALostOrResetDeviceDrawsWithTheEffectOfTheMoment) {
    g_pcSlowSprite2D->Begin();
    // The drawer keeps its effect object across the loss, but until the reset a quad must produce
    // no draw, and neither Begin nor DrawRect may fail.
    g_pcDeviceResources->OnLostDevice();
    PlatformD3DClearTrace();
    g_pcSlowSprite2D->Begin();
    g_pcSlowSprite2D->DrawRect(nullptr, 1800, 1800, 10, 10, 1, 2, 3, 4);
    EXPECT_TRUE(PlatformD3DDraws().empty());
    // The effect is compiled again: its handles are those of the new object.
    g_pcDeviceResources->OnResetDevice();
    // Begin has to run again, since the matrix was set on the effect object that the reset
    // replaced.
    g_pcSlowSprite2D->Begin();
    g_pcSlowSprite2D->DrawRect(nullptr, 1800, 1800, 10, 10, 1, 2, 3, 4);
    // The trace was not cleared after the loss, so this single draw also confirms that the earlier
    // quad left none.
    EXPECT_EQ(PlatformD3DDraws().size(), 1u);
}

using SpriteDeathTest = SpriteTest;

TEST_F(SpriteDeathTest, MisuseAndFailedCallsAreReported) {
#if VORN_ASSERTS
    // This must come before any Begin in the test, while the drawer still has no effect.
    EXPECT_DEATH(g_pcSlowSprite2D->DrawRect(nullptr, 0, 0, 1, 1, 1, 1, 1, 1), ReportPattern("Failed m_pcFx!=NULL"));
#else
    PlatformD3DClearTrace();
    // Without asserts the same call returns quietly and draws nothing.
    g_pcSlowSprite2D->DrawRect(nullptr, 0, 0, 1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(PlatformD3DDraws().empty());
#endif
    // The statement runs in a child process, so the managers taken away there are still in place
    // for the cases that follow. The pattern expects the source position with an empty message
    // after it.
    EXPECT_DEATH(
        {
            CVFS::PopInstance(m_pSavedVFS);
            m_pSavedVFS = nullptr;
            g_pcSlowSprite2D->Begin();
        },
        "cslowsprite2d\\.cpp:[0-9]+> *\n");
    // Missing managers are reported the same way rather than used.
    EXPECT_DEATH(
        {
            g_pcFxMan = nullptr;
            g_pcSlowSprite2D->Begin();
        },
        "cslowsprite2d\\.cpp:[0-9]+> *\n");
    // From here the effect is loaded in the parent, so each child below starts ready to draw and
    // fails at the call under test rather than at loading.
    g_pcSlowSprite2D->Begin();
    EXPECT_DEATH(
        {
            g_pcTexMan = nullptr;
            g_pcSlowSprite2D->DrawRect(nullptr, 1800, 1800, 10, 10, 1, 2, 3, 4);
        },
        "cslowsprite2d\\.cpp:[0-9]+> *\n");
    CTexture* tex = g_pcTexMan->CreateTexture("tex", 2, 2, nullptr);
    // Each row names the method to fail, the source expression expected in the report, and the
    // texture that leads to the call. Sampler and stage states are set only without a texture, so
    // those rows pass null. An expression changed in the drawer has to be changed here too.
    const struct {
        const char* method;
        const char* call;
        CTexture* texture;
    } failures[] = {
        {"ID3DXEffect::SetTexture", "pFx->SetTexture(l_hTexDiffuse,tex->GetHandle())", tex},
        {"ID3DXEffect::Begin",
         "pFx->Begin(&passes,D3DXFX_DONOTSAVESTATE |D3DXFX_DONOTSAVESAMPLERSTATE |D3DXFX_DONOTSAVESHADERSTATE)", tex},
        {"ID3DXEffect::BeginPass", "pFx->BeginPass(p)", tex},
        {"IDirect3DDevice9::SetSamplerState",
         "dev->SetSamplerState(0,D3DSAMP_ADDRESSU,m_bWrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP)", nullptr},
        {"IDirect3DDevice9::SetTextureStageState", "dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)",
         nullptr},
        {"IDirect3DDevice9::DrawPrimitiveUP", "dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN,2,v,sizeof(SVertex))", tex},
        {"ID3DXEffect::EndPass", "pFx->EndPass()", tex},
        {"ID3DXEffect::End", "pFx->End()", tex},
    };
    // The result is forced inside the child, so one row's failure does not carry over to the next.
    for (const auto& f : failures)
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(f.method, D3DERR_INVALIDCALL);
                g_pcSlowSprite2D->DrawRect(f.texture, 1800, 1800, 10, 10, 1, 2, 3, 4);
            },
            CheckResultPattern(f.call, D3DERR_INVALIDCALL));
    // With the effect already loaded, Begin goes on to set the matrix and the vertex format, and
    // these two calls are made to fail in turn.
    const struct {
        const char* method;
        const char* call;
    } begins[] = {
        {"ID3DXEffect::SetMatrix", "m_pcFx->GetHandle()->SetMatrix(l_hMxWorldViewProj,(D3DXMATRIX*)&m)"},
        {"IDirect3DDevice9::SetFVF", "g_sDx.pD3DDevice->SetFVF(FVF)"},
    };
    for (const auto& f : begins)
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(f.method, D3DERR_INVALIDCALL);
                g_pcSlowSprite2D->Begin();
            },
            CheckResultPattern(f.call, D3DERR_INVALIDCALL));
}

}  // namespace
