// Debug lines: single lines on the 7-bit colour scale, outlines and boxes, drawn through
// "SimpleDiffuse.fx" once per pass; the trace shows every vertex.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/render/primitives/cline.h"
#include "tests/support/drawfixtures.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/graphics.h"

namespace {

typedef std::vector<std::string> Trace;

// What one call draws in one pass.
struct SLine {
    CVector3 a, b;
    uint32_t colorA, colorB;
};

// The helpers read the draws that the platform recorded, not the state of g_cLine. A test that
// draws more than once therefore clears the trace in between, or Draws() returns the earlier draws
// too and the indices into it shift.
class LineTest : public CPrimitiveTest {
protected:
    // The draws since the trace was cleared, each a line list of 24-byte vertices in the
    // lines' format, in the two passes of the effect by turns.
    static std::vector<std::vector<SDrawnVertex>> Draws() {
        std::vector<std::vector<SDrawnVertex>> draws;
        for (const SPlatformD3DDraw& draw : PlatformD3DDraws()) {
            // The list grows only at the end of each turn, so its size is the index of the current
            // draw and its parity the expected pass: draw 0 belongs to pass 0, draw 5 to pass 1. A
            // skipped or repeated pass breaks the alternation for the draws after it.
            EXPECT_EQ(draw.pass, "SimpleDiffuse.fx pass " + std::to_string(draws.size() % 2));
            EXPECT_EQ(draw.type, D3DPT_LINELIST);
            // 0x42 is D3DFVF_XYZ with D3DFVF_DIFFUSE, the 66 of the traces. Position and colour
            // take 12 + 4 = 16 bytes of the 24-byte stride, so the format describes nothing in the
            // last 8.
            EXPECT_EQ(draw.fvf, 0x42u);
            EXPECT_EQ(draw.stride, 24u);
            // The 8 bytes after the colour are never left over from anything.
            for (size_t at = 0; at < draw.vertices.size(); at += 24)
                for (size_t i = 16; i < 24; ++i) EXPECT_EQ(draw.vertices[at + i], 0) << "byte " << at + i;
            draws.push_back(DrawnVertices(draw));
        }
        return draws;
    }
    static void ExpectVertex(const SDrawnVertex& v, const CVector3& p, uint32_t color) {
        EXPECT_EQ(v.x, p.x);
        EXPECT_EQ(v.y, p.y);
        EXPECT_EQ(v.z, p.z);
        EXPECT_EQ(v.diffuse, color) << std::hex << v.diffuse;
    }
    // The outline p0-p1-p2-p3-p0 in one colour, as every pass draws it.
    static void ExpectQuad(const std::vector<SDrawnVertex>& draw, const std::vector<CVector3>& p, uint32_t color) {
        // An ASSERT leaves only this helper, not the calling test, but that is enough to keep the
        // loop below from reading past a short draw.
        ASSERT_EQ(draw.size(), 8u);
        // A line list shares no vertices between lines, so each corner appears twice. For i from 0
        // to 7 the index gives 0, 1, 1, 2, 2, 3, 3, 0: four lines, the last one closing the
        // outline.
        for (size_t i = 0; i < 8; ++i) ExpectVertex(draw[i], p[((i + 1) / 2) % 4], color);
    }
    // The world-view-projection matrix that the lines' effect holds.
    static std::vector<float> EffectMatrix() {
        return EffectFloats(CPrimitive::GetSimpleDiffuseFx()->GetHandle(), "mxWorldViewProj");
    }
};

// The whole sequence for one line, in order: matrix and vertex format are set once, before Begin,
// and serve both passes. The draw entries give primitive type, line count, stride and format. They
// stand at indices 4 and 7, which the outline test replaces by number, so an entry added before
// them moves those indices.
const Trace l_aOneLine = {
    "SimpleDiffuse.fx: SetMatrix(mxWorldViewProj)",
    "SetFVF(66)",
    "SimpleDiffuse.fx: Begin(0)",
    "SimpleDiffuse.fx: BeginPass(0)",
    "DrawPrimitiveUP(2, 1, 24, 66, SimpleDiffuse.fx pass 0)",
    "SimpleDiffuse.fx: EndPass()",
    "SimpleDiffuse.fx: BeginPass(1)",
    "DrawPrimitiveUP(2, 1, 24, 66, SimpleDiffuse.fx pass 1)",
    "SimpleDiffuse.fx: EndPass()",
    "SimpleDiffuse.fx: End()",
};

// The child process writes to stderr because that is what the pattern is matched against. The
// stored red of 200 and the 128s all double past 255 and are held there, which gives white. Four
// colour lines are expected: two vertices in each of two passes.
TEST_F(LineTest, TheLineAsConstructedDrawsWhiteOpaque) {
    // A fresh copy of the program holds g_cLine as it was constructed before main.
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "%d %d %d %d\n", g_cLine.m_nR, g_cLine.m_nG, g_cLine.m_nB, g_cLine.m_nA);
            g_cLine.DrawLine(CVector3(1, 2, 3), CVector3(4, 5, 6));
            for (const std::vector<SDrawnVertex>& draw : Draws())
                for (const SDrawnVertex& v : draw) std::fprintf(stderr, "%08X\n", v.diffuse);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^200 128 128 128\n(FFFFFFFF\n){4}$");
}

// The two kinds of drawing treat the same stored red of 128 differently: the line doubles it to
// 256, held at FF, while the outline keeps it as 80. Colours are compared as alpha, red, green,
// blue from the highest byte down.
TEST_F(LineTest, ALineDoublesTheStoredColourAndIsOpaqueWhileAnOutlineTakesItAsItIs) {
    g_cLine.SetColor(128, 0, 0, 128);
    EXPECT_EQ(g_cLine.m_nR, 128);
    EXPECT_EQ(g_cLine.m_nA, 128);
    const CVector3 a(1.5f, -2, 3), b(-4, 5.25f, 6);
    g_cLine.DrawLine(a, b);
    EXPECT_EQ(PlatformD3DTrace(), l_aOneLine);
    std::vector<std::vector<SDrawnVertex>> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const std::vector<SDrawnVertex>& draw : draws) {
        ASSERT_EQ(draw.size(), 2u);
        ExpectVertex(draw[0], a, 0xFFFF0000u);
        ExpectVertex(draw[1], b, 0xFFFF0000u);
    }
    EXPECT_EQ(CPrimitive::s_bInsidePri, 0);

    PlatformD3DClearTrace();
    // The fourth corner lies off the plane of the other three, so its own z has to reach the
    // vertices.
    const std::vector<CVector3> p = {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(1, 1, 0), CVector3(0, 1, 7)};
    g_cLine.DrawQuad(p[0], p[1], p[2], p[3]);
    // An outline differs from a line only in the count of its draw calls: its four lines go out in
    // one call per pass, within the same effect sequence.
    Trace quad = l_aOneLine;
    quad[4] = "DrawPrimitiveUP(2, 4, 24, 66, SimpleDiffuse.fx pass 0)";
    quad[7] = "DrawPrimitiveUP(2, 4, 24, 66, SimpleDiffuse.fx pass 1)";
    EXPECT_EQ(PlatformD3DTrace(), quad);
    draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const std::vector<SDrawnVertex>& draw : draws) ExpectQuad(draw, p, 0x80800000u);
}

TEST_F(LineTest, EachChannelOfATwoColourLineIsOnTheSevenBitScale) {
    struct SCase {
        uint8_t r1, g1, b1, r2, g2, b2;
        uint32_t expectedA, expectedB;
    };
    // Each channel is doubled and held at 255: 10 becomes 14 hex, 64 becomes 80, 126 becomes FC
    // and 127 becomes FE. From 128 on the result is FF; without the limit, 128 would wrap round to
    // 00.
    const SCase cases[] = {
        {0, 0, 0, 255, 255, 255, 0xFF000000u, 0xFFFFFFFFu},
        {10, 20, 30, 1, 2, 3, 0xFF14283Cu, 0xFF020406u},
        {127, 128, 129, 64, 200, 126, 0xFFFEFFFFu, 0xFF80FFFCu},
    };
    // The stored colour plays no part, its alpha neither.
    g_cLine.SetColor(1, 1, 1, 0);
    for (const SCase& c : cases) {
        PlatformD3DClearTrace();
        g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(0, 0, 1), c.r1, c.g1, c.b1, c.r2, c.g2, c.b2);
        const std::vector<std::vector<SDrawnVertex>> draws = Draws();
        ASSERT_EQ(draws.size(), 2u);
        // Index 1 is the second pass, so these colours are checked where a change made after the
        // first pass would show.
        ExpectVertex(draws[1][0], CVector3(0, 0, 0), c.expectedA);
        ExpectVertex(draws[1][1], CVector3(0, 0, 1), c.expectedB);
    }
}

TEST_F(LineTest, LinesDrawWithTheCurrentWorldViewProjection) {
    CMatrix4 world, view, proj;
    // The three matrices differ and none is the identity, so an effect left holding a default or
    // just one of them would not match the combined matrix.
    for (int i = 0; i < 16; ++i) {
        world.m[i] = static_cast<float>(i % 5) - 1.5f;
        view.m[i] = static_cast<float>(i % 3) * 0.25f + 1.0f;
        proj.m[i] = i % 5 == 0 ? 2.0f : 0.125f * static_cast<float>(i);
    }
    grSetWorldMatrix(&world);
    grSetViewMatrix(&view);
    grSetProjMatrix(&proj);
    g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 1, 1));
    const CMatrix4* wvp = grGetWorldViewProjMatrix();
    EXPECT_EQ(EffectMatrix(), std::vector<float>(wvp->m, wvp->m + 16));
    // A later change of the world reaches the next outline.
    world(3, 0) = 100;
    grSetWorldMatrix(&world);
    g_cLine.DrawQuad(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(1, 1, 0), CVector3(0, 1, 0));
    wvp = grGetWorldViewProjMatrix();
    EXPECT_EQ(EffectMatrix(), std::vector<float>(wvp->m, wvp->m + 16));
}

TEST_F(LineTest, ABoxIsFourOutlinesWithTheEdgesAlongXTwice) {
    g_cLine.SetColor(10, 20, 30, 40);
    g_cLine.DrawBox(1, 2, 3, 4, 5, 6);
    const std::vector<std::vector<SDrawnVertex>> draws = Draws();
    // Four outlines in two passes each make eight draws. An outline finishes both passes before
    // the next begins, so outline q is at 2q and 2q + 1.
    ASSERT_EQ(draws.size(), 8u);
    const std::vector<std::vector<CVector3>> quads = {
        {CVector3(1, 5, 3), CVector3(4, 5, 3), CVector3(4, 2, 3), CVector3(1, 2, 3)},
        {CVector3(1, 5, 6), CVector3(4, 5, 6), CVector3(4, 2, 6), CVector3(1, 2, 6)},
        {CVector3(4, 2, 3), CVector3(4, 2, 6), CVector3(1, 2, 6), CVector3(1, 2, 3)},
        {CVector3(4, 5, 3), CVector3(4, 5, 6), CVector3(1, 5, 6), CVector3(1, 5, 3)},
    };
    for (size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        // Red, green and blue are the stored 10, 20 and 30 undoubled, 0A 14 1E. The alpha is 80
        // although 40, 28 hex, was stored, so the stored alpha does not reach the outline's
        // vertices.
        ExpectQuad(draws[2 * q], quads[q], 0x800A141Eu);
        ExpectQuad(draws[2 * q + 1], quads[q], 0x800A141Eu);
    }
    // Of the 16 lines one pass draws, each of the four edges along x comes twice, and
    // the eight along y and z once.
    int alongX = 0, others = 0;
    for (size_t q = 0; q < 4; ++q)
        for (size_t i = 0; i < 8; i += 2) {
            const SDrawnVertex& s = draws[2 * q][i];
            const SDrawnVertex& e = draws[2 * q][i + 1];
            if (s.y == e.y && s.z == e.z)
                ++alongX;
            else
                ++others;
        }
    // Each of the four outlines has two edges along x, which makes 8. The two at constant z add
    // four edges along y, and the two at constant y add four along z.
    EXPECT_EQ(alongX, 8);
    EXPECT_EQ(others, 8);
}

TEST_F(LineTest, OnlyTheSingleLineTakesTheGuard) {
    CPrimitive other;
    other.BeginPri();
    EXPECT_DEATH(g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 0, 0)), ReportPattern("BeginPri() Incorrect call"));
    // Outlines and boxes draw inside another primitive drawing.
    g_cLine.DrawQuad(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(1, 1, 0), CVector3(0, 1, 0));
    g_cLine.DrawBox(0, 0, 0, 1, 1, 1);
    // Two draws from the outline and eight from the box. The refused line ran in the death test's
    // own process and leaves nothing in this trace.
    EXPECT_EQ(PlatformD3DDraws().size(), 10u);
    other.EndPri();
}

// g_cLine is constructed before main, so an instance made here is already the second one.
TEST_F(LineTest, ThereIsOnlyGLine) { EXPECT_DEATH(CLine second, ReportPattern("Use g_cLine")); }

TEST_F(LineTest, WithoutInitLinesAreNotInitialized) {
    CPrimitive::Shutdown();
    EXPECT_DEATH(g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 0, 0)), ReportPattern("Not initialized"));
    EXPECT_DEATH(g_cLine.DrawQuad(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(1, 1, 0), CVector3(0, 1, 0)),
                 ReportPattern("Not initialized"));
}

TEST_F(LineTest, WhileTheDeviceIsLostNothingIsDrawn) {
    g_pcDeviceResources->OnLostDevice();
    PlatformD3DClearTrace();
    g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 0, 0));
    g_cLine.DrawBox(0, 0, 0, 1, 1, 1);
    // The whole trace must be empty, so a lost device holds back the matrix, format and effect
    // calls too, not just the draws.
    EXPECT_EQ(PlatformD3DTrace(), Trace{});
    // The drawing was closed all the same.
    EXPECT_EQ(CPrimitive::s_bInsidePri, 0);
    g_pcDeviceResources->OnResetDevice();
    // Cleared after the reset, so that calls recorded while the device came back cannot mix with
    // the line's own sequence.
    PlatformD3DClearTrace();
    g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 0, 0));
    EXPECT_EQ(PlatformD3DTrace(), l_aOneLine);

    // Without a device at all the report has nothing to add.
    IDirect3DDevice9* device = g_sDx.pD3DDevice;
    g_sDx.pD3DDevice = nullptr;
    EXPECT_DEATH(g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 0, 0)), "cline\\.cpp:[0-9]+> *\n");
    // The death test changed nothing in this process, so the device pointer is still null here and
    // has to be put back by hand.
    g_sDx.pD3DDevice = device;
}

TEST_F(LineTest, EveryCallOfADrawGoesThroughTheResultCheckWithItsText) {
    // A null quadText means that the outline's report carries the same call text as the line's.
    // Just the draw call differs, in its line count and vertex array.
    struct SCase {
        const char* method;
        const char* lineText;
        const char* quadText;
    };
    const SCase cases[] = {
        {"ID3DXEffect::SetMatrix", "pFx->SetMatrix(\"mxWorldViewProj\",(const D3DXMATRIX*)&grGetWorldViewProjMatrix())",
         nullptr},
        {"IDirect3DDevice9::SetFVF", "g_sDx.pD3DDevice->SetFVF(DIF_FVF)", nullptr},
        {"ID3DXEffect::Begin", "pFx->Begin(&passes,0)", nullptr},
        {"ID3DXEffect::BeginPass", "pFx->BeginPass(p)", nullptr},
        {"IDirect3DDevice9::DrawPrimitiveUP", "g_sDx.pD3DDevice->DrawPrimitiveUP(D3DPT_LINELIST,1,vVec,sizeof(SVertex))",
         "g_sDx.pD3DDevice->DrawPrimitiveUP(D3DPT_LINELIST,4,vSqVec,sizeof(SVertex))"},
        {"ID3DXEffect::EndPass", "pFx->EndPass()", nullptr},
        {"ID3DXEffect::End", "pFx->End()", nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.method);
        // The second pass's calls fail as well as the first's.
        const uint32_t nth = std::string(c.method).find("Pass") != std::string::npos ? 2 : 1;
        // The failure is forced inside the death test's statement, so it stays in that process and
        // neither the outline below nor the next case inherits it. For BeginPass and EndPass the
        // first call succeeds and the second, in pass 1, fails.
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(c.method, E_FAIL, nth);
                g_cLine.DrawLine(CVector3(0, 0, 0), CVector3(1, 0, 0));
            },
            CheckResultPattern(c.lineText, E_FAIL));
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(c.method, E_FAIL, nth);
                g_cLine.DrawQuad(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(1, 1, 0), CVector3(0, 1, 0));
            },
            CheckResultPattern(c.quadText ? c.quadText : c.lineText, E_FAIL));
    }
}

}  // namespace
