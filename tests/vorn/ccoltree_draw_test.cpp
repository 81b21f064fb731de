// The collision trees' debug drawing: every triangle tinted by class and shaded by its
// normal in one static buffer, and the triangles the queries reported highlighted until
// the next drawing; the trace shows every vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/random.h"
#include "tests/support/bctwriter.h"
#include "tests/support/drawfixtures.h"
#include "vorn/ccoltree.h"
#include "vorn/graphics.h"
#include "vorn/types3d/mathconst.h"

namespace {

// Traces are compared whole and in order, so one extra, absent or moved device call fails a test.
typedef std::vector<std::string> Trace;

// A triangle in the plane z = h facing up, with its normal's z as the record stores it.
BctTriangle Flat(float h, float nz = 1.0f) {
    // The record starts with the normal's three components, so index 2 is its z. Only that number
    // is replaced: the corners stay those of a flat triangle, and a z such as 2 or -3 leaves a
    // normal that no longer has unit length, which the shading has to cope with.
    BctTriangle t = BctTriangleOf(CVector3(0, 0, h), CVector3(1, 0, h), CVector3(0, 1, h));
    t[2] = nz;
    return t;
}

// Each test writes a small tree file, loads it, and then looks at the drawing from two sides: the
// colours stored in the vertex buffer when the tree was built, and the device calls that Draw
// makes. Queries come between loading and drawing, because what they hit is kept in the tree's
// drawing object until the next Draw.
class ColTreeDrawTest : public CDrawTest {
protected:
    // nMax limits the triangles a query collects and with them the room for the highlight. The
    // write is checked with EXPECT_TRUE because the ASSERT macros return without a value, which a
    // function returning a pointer can't do. Every call writes the same file name again, also
    // while earlier trees are still alive.
    std::unique_ptr<CColTree> Load(const SBctFile& file, uint32_t nMax = 16) {
        EXPECT_TRUE(WriteBctFile(Path("t.bct"), file));
        return std::unique_ptr<CColTree>(new CColTree("t.bct", nMax));
    }
    // The colours of the drawing's buffer, one per triangle (its three corners alike).
    static std::vector<uint32_t> TriangleColors(const CColTree& tree) {
        SPlatformD3DBufferInfo info;
        EXPECT_TRUE(PlatformD3DBufferInfo(tree.m_pcDraw->m_pVb->GetHandle(), &info));
        // This is a hand-made draw record that holds the bytes of the whole buffer, so the colours
        // can be read without drawing first. The 16 is the vertex stride: three floats of position
        // and a 32-bit colour.
        SPlatformD3DDraw all = {D3DPT_TRIANGLELIST, 0, 0, 16, "", info.bytes};
        const std::vector<SDrawnVertex> v = DrawnVertices(all);
        std::vector<uint32_t> colors;
        // Adding to i rather than subtracting from the size keeps the bound right for an empty
        // list, where the unsigned size less 2 would wrap round.
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            EXPECT_EQ(v[i].diffuse, v[i + 1].diffuse) << i;
            EXPECT_EQ(v[i].diffuse, v[i + 2].diffuse) << i;
            colors.push_back(v[i].diffuse);
        }
        return colors;
    }
    // The name of the drawing's buffer in the trace.
    static std::string BufferName(const CColTree& tree) {
        SPlatformD3DBufferInfo info;
        EXPECT_TRUE(PlatformD3DBufferInfo(tree.m_pcDraw->m_pVb->GetHandle(), &info));
        return "buffer " + std::to_string(info.serial);
    }
};

TEST_F(ColTreeDrawTest, TrianglesAreShadedByTheirNormalAndTheirNumber) {
    // Class 0 is pure red: its channel 255 shows the shade. Up, down and sideways, each
    // at an even and an odd number; a normal z past 1 is clamped.
    BctTriangle side = BctTriangleOf(CVector3(0, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1));
    // The position in this list is the triangle's number, and its parity matters to the shade. The
    // two sideways triangles are equal, so that only the number can make their colours differ.
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf(
        {Flat(0), Flat(1), Flat(2, -1), Flat(3, -1), side, side, Flat(4, 2), Flat(5, -3)}, {0, 0, 0, 0, 0, 0, 0, 0},
        {"Red"}));
    ASSERT_EQ(side[2], 0.0f);
    // These values fit a shade of 0.8625 + 0.1125 z, plus 0.025 at an odd number, times 255 and
    // cut to a whole number. Up at number 0 gives 0.975 and 248, sideways at number 5 gives 0.8875
    // and 226. The limits apply to the finished shade: z = 2 at number 6 gives 255 and not the 248
    // of z = 1, and z = -3 at number 7 stops at 0.75, which is 191.
    const uint8_t shaded[] = {248, 255, 191, 197, 219, 226, 255, 191};
    const std::vector<uint32_t> colors = TriangleColors(*tree);
    ASSERT_EQ(colors.size(), 8u);
    for (size_t i = 0; i < colors.size(); ++i)
        EXPECT_EQ(colors[i], 0xFF000000u | static_cast<uint32_t>(shaded[i]) << 16) << i << std::hex << colors[i];
    EXPECT_EQ(tree->m_pcDraw->m_nVertexCount, 24u);
}

TEST_F(ColTreeDrawTest, EachClassBelowTwelveHasItsColourAndTheOthersRandomOnes) {
    const uint32_t expected[12] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF800000u, 0xFF008000u, 0xFF000080u,
                                   0xFFC00000u, 0xFF00C000u, 0xFF0000C0u, 0xFF400000u, 0xFF004000u, 0xFF000040u};
    std::vector<std::string> names;
    std::vector<BctTriangle> triangles;
    std::vector<uint8_t> classes;
    // A normal z of 2 shades to 1, which leaves each colour as it is. Classes 12 and 13
    // come first among the triangles, but their colours are drawn in class order.
    for (int k = 0; k < 14; ++k) names.push_back("C" + std::to_string(k));
    // Counting down puts class k at triangle 13 - k, so a colour chosen by the triangle's position
    // instead of its class would fail.
    for (int k = 13; k >= 0; --k) {
        triangles.push_back(Flat(static_cast<float>(k), 2));
        classes.push_back(static_cast<uint8_t>(k));
    }
    // The same seed is set again after loading, so the loop below repeats the numbers the
    // constructor drew. This holds only while loading takes no other random number before the
    // class colours.
    PlatformSRand(7);
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf(triangles, classes, names));
    PlatformSRand(7);
    uint32_t random[2];
    for (uint32_t& c : random) {
        // Each component has its own statement because the order of the draws is part of what is
        // checked: blue, then green, then red. As arguments of one call they could be evaluated in
        // any order.
        const uint32_t b = static_cast<uint32_t>(RandomInt(32, 240));
        const uint32_t g = static_cast<uint32_t>(RandomInt(32, 240));
        const uint32_t r = static_cast<uint32_t>(RandomInt(32, 240));
        c = 0xFF000000u | r << 16 | g << 8 | b;
    }
    const std::vector<uint32_t> colors = TriangleColors(*tree);
    ASSERT_EQ(colors.size(), 14u);
    // Triangle 0 is of class 13, whose colour was the second one drawn; triangle 1 is of class 12,
    // the first one drawn.
    EXPECT_EQ(colors[0], random[1]);
    EXPECT_EQ(colors[1], random[0]);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(colors[13 - k], expected[k]) << k;
}

TEST_F(ColTreeDrawTest, AClassWithoutANameStillHasAColour) {
    // A 1.00 file has no classes at all, every triangle of class 0.
    SBctFile old = BctOneLeaf({Flat(0, 2)}, {}, {});
    old.nVersion = 0x0100;
    // The temporary tree lives until the end of the full expression, long enough for its buffer to
    // be read.
    EXPECT_EQ(TriangleColors(*Load(old)), std::vector<uint32_t>{0xFFFF0000u});
    // Classes past the named ones: the fixed colour below 12, a random one above.
    PlatformSRand(3);
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({Flat(0, 2), Flat(1, 2)}, {5, 13}, {"A", "B"}));
    PlatformSRand(3);
    // No triangle here has class 12, yet its colour is still drawn, so three numbers must be
    // skipped to reach those of class 13.
    for (int i = 0; i < 3; ++i) RandomInt(32, 240);  // class 12
    const uint32_t b = static_cast<uint32_t>(RandomInt(32, 240));
    const uint32_t g = static_cast<uint32_t>(RandomInt(32, 240));
    const uint32_t r = static_cast<uint32_t>(RandomInt(32, 240));
    EXPECT_EQ(TriangleColors(*tree), (std::vector<uint32_t>{0xFF000080u, 0xFF000000u | r << 16 | g << 8 | b}));
}

TEST_F(ColTreeDrawTest, ANaNNormalShadesToBlackKeepingTheAlpha) {
    // A NaN passes through no ordinary clamp in a predictable way, so its result is pinned down:
    // the colour channels become 0 and the alpha stays 255. An infinite z is simply limited to the
    // full shade, which leaves class 1 its plain green.
    std::unique_ptr<CColTree> tree =
        Load(BctOneLeaf({Flat(0, std::numeric_limits<float>::quiet_NaN()), Flat(1, INFINITY)}, {1, 1}, {"A", "B"}));
    EXPECT_EQ(TriangleColors(*tree), (std::vector<uint32_t>{0xFF000000u, 0xFF00FF00u}));
}

// A floor of two triangles and a wall, and a query of each kind that hits one of them.
SBctFile Room() {
    // The floor's halves meet on the line x + y = 0, so the sign of x + y at a query's position
    // tells which half it hits. The wall stands at x = 3, and its upper edge slopes from height 5
    // at y = -5 to 0 at y = 5.
    return BctOneLeaf({BctTriangleOf(CVector3(-5, -5, 0), CVector3(5, -5, 0), CVector3(-5, 5, 0)),
                       BctTriangleOf(CVector3(5, -5, 0), CVector3(5, 5, 0), CVector3(-5, 5, 0)),
                       BctTriangleOf(CVector3(3, -5, 0), CVector3(3, -5, 5), CVector3(3, 5, 0))},
                      {0, 0, 1}, {"Floor", "Wall"});
}

// One colour for each corner A, B and C, so a highlighted triangle also shows the order of its
// corners.
const uint32_t l_arrHighlight[3] = {0xFFFCE0C0u, 0xFFC0FFC0u, 0xFFFFC0C0u};

// A failed ASSERT_EQ here leaves only this helper, not the test that called it. The size is
// checked first because the loop indexes the triangles by the number of drawn vertices.
void ExpectHighlighted(const SPlatformD3DDraw& draw, const std::vector<BctTriangle>& triangles) {
    const std::vector<SDrawnVertex> v = DrawnVertices(draw);
    ASSERT_EQ(v.size(), 3 * triangles.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const BctTriangle& t = triangles[i / 3];
        // Each corner takes three floats and is followed by one other value, hence the step of 4.
        // Vertex 4, for example, is corner B of triangle 1 and is read from index 8.
        const size_t at = 4 + 4 * (i % 3);  // A, B or C of the record
        EXPECT_EQ(v[i].x, t[at]) << i;
        EXPECT_EQ(v[i].y, t[at + 1]) << i;
        EXPECT_EQ(v[i].z, t[at + 2]) << i;
        EXPECT_EQ(v[i].diffuse, l_arrHighlight[i % 3]) << i;
    }
}

TEST_F(ColTreeDrawTest, ADrawingShowsTheTrianglesThenWhatTheQueriesReported) {
    const SBctFile file = Room();
    std::unique_ptr<CColTree> tree = Load(file);
    CVector3 centre, point, normal;
    // The queries return the class of what they hit, or -1 for nothing, so both floor triangles
    // answer 0 and only the highlight can tell them apart. At (1, -2) the sum x + y is -1, which
    // is the first half.
    ASSERT_EQ(tree->RayCast(CVector3(1, -2, 3), CVector3(1, -2, -3), point, normal), 0);  // the first floor
    // At y = 2 the wall is only 1.5 high, while the centre travels at height 2. Its distance from
    // the sloping edge is (2 + 4 - 5) / sqrt(5), about 0.447, so the radius of 0.5 still touches
    // the wall.
    ASSERT_EQ(tree->SweepSphere(CVector3(0, 2, 2), CVector3(6, 2, 2), 0.5f, centre, point, normal, nullptr), 1);
    // The centre is 0.25 above the floor and 1 away from the wall's plane, so the radius of 0.5
    // reaches the floor alone.
    ASSERT_EQ(tree->SphereQuery(CVector3(4, 4, 0.25f), 0.5f, point, normal), 0);          // the second floor
    // Misses show nothing.
    EXPECT_EQ(tree->RayCast(CVector3(1, 1, 3), CVector3(1, 1, 4), point, normal), -1);
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 9), 0.5f, point, normal), -1);
    // The count is in vertices: three hits of three corners each.
    EXPECT_EQ(tree->m_pcDraw->m_nCollisions, 9);

    // Another depth test is set beforehand, so the final state can only be less-or-equal if Draw
    // sets it. The trace shows this as render state 23 (D3DRS_ZFUNC) with value 4
    // (D3DCMP_LESSEQUAL), after the buffer's passes and before the highlight's.
    grSetZFunc(D3DCMP_ALWAYS);
    PlatformD3DClearTrace();
    tree->Draw();
    const std::string buffer = BufferName(*tree);
    EXPECT_EQ(PlatformD3DTrace(),
              (Trace{"SimpleDiffuse.fx: SetMatrix(mxWorldViewProj)",
                     "SetFVF(66)",
                     "SetStreamSourceFreq(0, 1)",
                     "SetStreamSource(0, " + buffer + ", 0, 16)",
                     "SimpleDiffuse.fx: Begin(0)",
                     "SimpleDiffuse.fx: BeginPass(0)",
                     "DrawPrimitive(4, 0, 3, " + buffer + ", 16, 66, SimpleDiffuse.fx pass 0)",
                     "SimpleDiffuse.fx: EndPass()",
                     "SimpleDiffuse.fx: BeginPass(1)",
                     "DrawPrimitive(4, 0, 3, " + buffer + ", 16, 66, SimpleDiffuse.fx pass 1)",
                     "SimpleDiffuse.fx: EndPass()",
                     "SimpleDiffuse.fx: End()",
                     "SetRenderState(23, 4)",
                     "SimpleDiffuse.fx: Begin(0)",
                     "SimpleDiffuse.fx: BeginPass(0)",
                     "DrawPrimitiveUP(4, 3, 16, 66, SimpleDiffuse.fx pass 0)",
                     "SimpleDiffuse.fx: EndPass()",
                     "SimpleDiffuse.fx: BeginPass(1)",
                     "DrawPrimitiveUP(4, 3, 16, 66, SimpleDiffuse.fx pass 1)",
                     "SimpleDiffuse.fx: EndPass()",
                     "SimpleDiffuse.fx: End()"}));
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 4u);
    // The buffer's triangles in file order, the highlight in the order of the queries.
    const std::vector<SDrawnVertex> all = DrawnVertices(draws[0]);
    ASSERT_EQ(all.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(all[i].x, file.aTriangles[i / 3][4 + 4 * (i % 3)]) << i;
    // Draws 0 and 1 are the effect's two passes over the buffer, 2 and 3 the same passes over the
    // highlight. Both must hold all the hits, in the order first floor, wall, second floor.
    for (size_t k = 2; k < 4; ++k)
        ExpectHighlighted(draws[k], {file.aTriangles[0], file.aTriangles[2], file.aTriangles[1]});
    // The less-or-equal test stays.
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));

    // The drawing forgot the highlight: the next one has no second pass loop.
    PlatformD3DClearTrace();
    tree->Draw();
    const Trace trace = PlatformD3DTrace();
    // These are the four setup calls, the eight of the buffer's pass loop and the depth test,
    // which is set even when there is nothing to highlight.
    ASSERT_EQ(trace.size(), 13u);
    EXPECT_EQ(trace.back(), "SetRenderState(23, 4)");
    EXPECT_EQ(tree->m_pcDraw->m_nCollisions, 0);
}

TEST_F(ColTreeDrawTest, TheDrawingTakesTheCurrentWorldViewProjection) {
    std::unique_ptr<CColTree> tree = Load(Room());
    CMatrix4 view;
    // The values repeat every seven entries, so the matrix isn't symmetric (m[1] is -1.5, m[4] is
    // 1.5) and a transposed upload would be noticed.
    for (int i = 0; i < 16; ++i) view.m[i] = static_cast<float>(i % 7) - 2.5f;
    grSetViewMatrix(&view);
    tree->Draw();
    const CMatrix4* wvp = grGetWorldViewProjMatrix();
    EXPECT_EQ(EffectFloats(tree->m_pcDraw->m_pcFx->GetHandle(), "mxWorldViewProj"),
              std::vector<float>(wvp->m, wvp->m + 16));
}

TEST_F(ColTreeDrawTest, TheHighlightHoldsAsManyTrianglesAsAQueryCollects) {
    const SBctFile file = Room();
    std::unique_ptr<CColTree> tree = Load(file, 2);
    // Two triangles of three vertices each.
    EXPECT_EQ(tree->m_pcDraw->m_nMaxCollisions, 6);
    CVector3 point, normal;
    // The first two hits fill the room. The third is still answered but not recorded, and neither
    // is the triangle added by hand, so the count stays at 6.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(tree->RayCast(CVector3(1, -2, 3), CVector3(1, -2, -3), point, normal), 0);
    tree->m_pcDraw->AddCollision(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0));
    EXPECT_EQ(tree->m_pcDraw->m_nCollisions, 6);
    PlatformD3DClearTrace();
    tree->Draw();
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 4u);
    ExpectHighlighted(draws[3], {file.aTriangles[0], file.aTriangles[0]});

    // A tree whose queries collect nothing highlights nothing.
    std::unique_ptr<CColTree> none = Load(file, 0);
    // With no room at all the query must still find its class; only the highlight is lost.
    EXPECT_EQ(none->RayCast(CVector3(1, -2, 3), CVector3(1, -2, -3), point, normal), 0);
    EXPECT_EQ(none->m_pcDraw->m_nCollisions, 0);
}

TEST_F(ColTreeDrawTest, ATreeWithoutTrianglesHasNoBufferAndDrawsOnlyItsHighlight) {
    SBctFile file;
    file.aClassNames = {"A"};
    std::unique_ptr<CColTree> tree = Load(file);
    EXPECT_EQ(tree->m_pcDraw->m_pVb, nullptr);
    EXPECT_EQ(tree->m_pcDraw->m_nVertexCount, 0u);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    PlatformD3DClearTrace();
    tree->Draw();
    // Without a buffer both its stream source and its pass loop are left out, while the effect's
    // matrix and the vertex format are still set for a highlight that may follow.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SimpleDiffuse.fx: SetMatrix(mxWorldViewProj)", "SetFVF(66)",
                                         "SetStreamSourceFreq(0, 1)", "SetRenderState(23, 4)"}));
    tree->m_pcDraw->AddCollision(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0));
    PlatformD3DClearTrace();
    tree->Draw();
    // One draw for each of the effect's two passes, both from the highlight.
    EXPECT_EQ(PlatformD3DDraws().size(), 2u);
}

TEST_F(ColTreeDrawTest, ALostDeviceDrawsNothingAndForgetsTheHighlightThenDrawsAgain) {
    std::unique_ptr<CColTree> tree = Load(Room());
    CVector3 point, normal;
    ASSERT_EQ(tree->RayCast(CVector3(1, -2, 3), CVector3(1, -2, -3), point, normal), 0);
    g_pcDeviceResources->OnLostDevice();
    PlatformD3DClearTrace();
    tree->Draw();
    EXPECT_EQ(PlatformD3DTrace(), Trace{});
    // The highlight is dropped even though nothing was drawn, so hits don't pile up while the
    // device is lost.
    EXPECT_EQ(tree->m_pcDraw->m_nCollisions, 0);
    // Queries go on meanwhile.
    ASSERT_EQ(tree->RayCast(CVector3(1, -2, 3), CVector3(1, -2, -3), point, normal), 0);
    // This second drawing also empties the highlight of the query before it, which is why only the
    // buffer's two draws are expected after the reset.
    tree->Draw();
    EXPECT_EQ(PlatformD3DTrace(), Trace{});

    // After the reset the effect is a new object: its handle is taken again, and the
    // buffer holds the triangles again.
    g_pcDeviceResources->OnResetDevice();
    PlatformD3DClearTrace();
    tree->Draw();
    const Trace trace = PlatformD3DTrace();
    // One call more than the usual 13, for fetching the parameter handle. The drawing after it is
    // back to 13, so the handle is kept until the effect changes again.
    ASSERT_EQ(trace.size(), 14u);
    EXPECT_EQ(trace[0], "SimpleDiffuse.fx: GetParameterByName(NULL, mxWorldViewProj)");
    EXPECT_EQ(trace[1], "SimpleDiffuse.fx: SetMatrix(mxWorldViewProj)");
    ASSERT_EQ(PlatformD3DDraws().size(), 2u);
    EXPECT_EQ(DrawnVertices(PlatformD3DDraws()[0]).size(), 9u);
    PlatformD3DClearTrace();
    tree->Draw();
    EXPECT_EQ(PlatformD3DTrace().size(), 13u);
}

TEST_F(ColTreeDrawTest, DeletingATreeLeavesNoDeviceObjectOrReference) {
    // Counted before any tree exists, so the comparison further down shows that the trees took
    // their entries out of the list again.
    const uint32_t nResources = g_pcDeviceResources->m_pResources->Count();
    std::unique_ptr<CColTree> a = Load(Room());
    std::unique_ptr<CColTree> b = Load(Room());
    // Trees share one effect and count their references to it, but each owns its vertex buffer.
    // The effect therefore goes with the last tree, a buffer with its own.
    EXPECT_EQ(a->m_pcDraw->m_pcFx, b->m_pcDraw->m_pcFx);
    EXPECT_EQ(a->m_pcDraw->m_pcFx->m_nRefCount, 2);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 2);
    a.reset();
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 1);
    EXPECT_EQ(b->m_pcDraw->m_pcFx->m_nRefCount, 1);
    b.reset();
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECT), 0);
    EXPECT_EQ(g_pcDeviceResources->m_pResources->Count(), nResources);

    // Managers deleted first have freed what they held: the tree's end releases nothing.
    std::unique_ptr<CColTree> c = Load(Room());
    delete g_pcFxMan;
    g_pcFxMan = nullptr;
    delete g_pcDeviceResources;
    g_pcDeviceResources = nullptr;
    c.reset();
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECT), 0);
    // The engine's shutdown releases the device through a list.
    g_pcDeviceResources = new CD3DDeviceResources;
}

TEST_F(ColTreeDrawTest, WithoutTheRendererTheDrawingIsReported) {
    // Only blanks may stand between the source position and the line's end, so the report carries
    // no message text.
    const std::string pattern = "ccoltree\\.cpp:[0-9]+> *\n";
    ASSERT_TRUE(WriteBctFile(Path("t.bct"), Room()));
    // Built while everything is still present, since the checks of Draw need a finished tree.
    std::unique_ptr<CColTree> tree(new CColTree("t.bct", 4));
    CFxManager* fx = g_pcFxMan;
    // A death test runs its statement in a child process, but these globals are changed in the
    // parent. Each must be put back before the next one is taken away, and before the fixture's
    // own cleanup.
    g_pcFxMan = nullptr;
    EXPECT_DEATH(CColTree("t.bct", 4), pattern);
    EXPECT_DEATH(tree->Draw(), pattern);
    g_pcFxMan = fx;
    CD3DDeviceResources* resources = g_pcDeviceResources;
    g_pcDeviceResources = nullptr;
    EXPECT_DEATH(CColTree("t.bct", 4), pattern);
    g_pcDeviceResources = resources;
    IDirect3DDevice9* device = g_sDx.pD3DDevice;
    g_sDx.pD3DDevice = nullptr;
    EXPECT_DEATH(CColTree("t.bct", 4), pattern);
    EXPECT_DEATH(tree->Draw(), pattern);
    g_sDx.pD3DDevice = device;
}

TEST_F(ColTreeDrawTest, MoreTrianglesThanABufferHoldsAreOutOfMemory) {
    std::unique_ptr<CColTree> tree = Load(Room());
    // 3 x 16 bytes each: the largest count whose buffer size a u32 holds, and one more.
    const uint32_t nMost = 0xFFFFFFFFu / 48;
    EXPECT_DEATH(CColTreeDraw(tree.get(), nMost + 1), ReportPattern("Out of memory!"));
}

TEST_F(ColTreeDrawTest, EveryCallOfADrawingGoesThroughTheResultCheckWithItsText) {
    std::unique_ptr<CColTree> tree = Load(Room());
    // nth picks the call of that method which fails. BeginPass 2 is the second pass over the
    // buffer, whereas Begin 2 and End 2 belong to the highlight's loop. The texts keep the spacing
    // of the reported expressions, so rewording a checked call in Draw means changing its entry
    // here.
    const struct {
        const char* method;
        uint32_t nth;
        const char* text;
    } cases[] = {
        {"ID3DXEffect::SetMatrix", 1, "pFx->SetMatrix(m_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())"},
        {"IDirect3DDevice9::SetFVF", 1, "dev->SetFVF(FVF)"},
        {"IDirect3DDevice9::SetStreamSourceFreq", 1, "dev->SetStreamSourceFreq(0,1)"},
        {"IDirect3DDevice9::SetStreamSource", 1, "dev->SetStreamSource(0,m_pVb->GetHandle(),0,sizeof(SVertex))"},
        {"ID3DXEffect::Begin", 1, "pFx->Begin(&passes,0)"},
        {"ID3DXEffect::BeginPass", 2, "pFx->BeginPass(p)"},
        {"IDirect3DDevice9::DrawPrimitive", 2, "dev->DrawPrimitive(D3DPT_TRIANGLELIST,0,m_nVertexCount/3)"},
        {"ID3DXEffect::EndPass", 1, "pFx->EndPass()"},
        {"ID3DXEffect::End", 1, "pFx->End()"},
        // The highlight's pass loop.
        {"ID3DXEffect::Begin", 2, "pFx->Begin(&passes,0)"},
        {"IDirect3DDevice9::DrawPrimitiveUP", 2,
         "dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST,m_nCollisions/3 ,m_pCollisions,sizeof(SVertex))"},
        {"ID3DXEffect::End", 2, "pFx->End()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.nth));
        // The added triangle and the forced failure exist only in the child process, so each case
        // begins with an empty highlight and no failure pending. The triangle is needed for the
        // cases of the highlight's loop, which would otherwise not run.
        EXPECT_DEATH(
            {
                tree->m_pcDraw->AddCollision(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0));
                PlatformD3DForceResult(c.method, E_FAIL, c.nth);
                tree->Draw();
            },
            CheckResultPattern(c.text, E_FAIL));
    }
}

}  // namespace
