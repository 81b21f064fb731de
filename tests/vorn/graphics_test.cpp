/*
 * Tests the graphics layer's global state: matrix slots, render states and frames. The transform
 * tests set world, view, projection, bone and texgen matrices and check which derived slots are
 * recomputed, and to what, when they are next read. The render state tests run a shared table of
 * operations and compare the device calls recorded by the platform layer, then make those calls
 * fail or take the device away. The frame tests pair grFrameStart with grFrameEnd and
 * grBeginRenderBlock with grEndRenderBlock, including from two threads. Since the state is global,
 * the fixtures put it into a known condition before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dxfixtures.h"
#include "vorn/timer.h"
#include "vorn/graphics.h"

namespace {

// Device calls as text, in the order they were made.
typedef std::vector<std::string> Trace;

// Fills the elements in storage order, row by row, with a translation in elements 12 to 14.
// Callers give all 16 values.
CMatrix4 Matrix(std::initializer_list<float> elements) {
    CMatrix4 m;
    int i = 0;
    for (float e : elements) m.m[i++] = e;
    return m;
}

CMatrix4 Identity() {
    CMatrix4 m;
    MatrixIdentity(m);
    return m;
}

CMatrix4 Product(const CMatrix4& a, const CMatrix4& b) {
    CMatrix4 out;
    MatrixMultiply(out, a, b);
    return out;
}

CMatrix4 Transposed(const CMatrix4& a) {
    CMatrix4 out;
    MatrixTranspose(out, a);
    return out;
}

// Compares with the float tolerance of googletest (4 units in the last place), so products may
// differ by rounding. The message names the element that is off.
void ExpectMatrix(const CMatrix4* got, const CMatrix4& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got->m[i], expected.m[i]) << "element " << i;
}

// Distinct matrices whose products show the order of their factors.
const CMatrix4 W = Matrix({1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1});
const CMatrix4 V = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 1, -2, 3, 1});
// Element 11 is 1 and element 15 is 0, so this projection moves the view-space z into clip w, as a
// perspective projection does.
const CMatrix4 P = Matrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0.5f, 1, 0, 0, -1, 0});

class TransformTest : public testing::Test {
protected:
    // The slots outlive a test, so each test begins by putting them back to their initial values.
    void SetUp() override { grInit(); }
};

TEST_F(TransformTest, InitGivesIdentitiesAndTheTexGenMatrix) {
    for (CMatrix4* slot : {grGetWorldMatrix(), grGetViewMatrix(), grGetProjMatrix(), grGetWorldViewMatrix(),
                           grGetViewProjMatrix(), grGetWorldViewProjMatrix(), grGetWorldViewMatrixTransposed()})
        ExpectMatrix(slot, Identity());
    for (uint8_t b = 0; b < BONES_MAX; ++b) ExpectMatrix(grGetBoneMatrix(b), Identity());
    // Texgen: diagonal (0.5, -0.5, 0, 1), fourth row (0.5, 0.5, 1, 1).
    ExpectMatrix(grGetReflectionMatrix(), Matrix({0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1, 1}));
    // The inverse world of the identity has a zero fourth column, (3, 3) included.
    ExpectMatrix(grGetInvWorldMatrix(), Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(TransformTest, InverseWorldOfATranslation) {
    CMatrix4 world;
    MatrixTranslation(world, 1, 2, 3);
    grSetWorldMatrix(&world);
    ExpectMatrix(grGetInvWorldMatrix(), Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 0}));
    // A rotation about z by a quarter turn with the translation: rotation transposed,
    // translation undone first.
    world = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    grSetWorldMatrix(&world);
    // The fourth row is minus the translation times the transposed rotation. For (1, 2, 3) that is
    // x = -(2 * 1) = -2, y = -(1 * -1) = 1 and z = -3.
    ExpectMatrix(grGetInvWorldMatrix(), Matrix({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 0}));
}

TEST_F(TransformTest, DerivedSlotsAreRecomputedOnlyWhenStaleAndChainsAreBroughtUpToDate) {
    grSetWorldMatrix(&W);
    grSetViewMatrix(&V);
    grSetProjMatrix(&P);
    // This read also brings the world-view slot up to date, so the marker written below goes into
    // a slot that is not stale.
    ExpectMatrix(grGetWorldViewProjMatrix(), Product(Product(W, V), P));

    // Overwritten through its pointer, the world-view slot stays as written: nothing set
    // since its last computation.
    const CMatrix4 marker = Matrix({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6});
    *grGetWorldViewMatrix() = marker;
    ExpectMatrix(grGetWorldViewMatrix(), marker);
    // The product is current as well, so it is returned as stored and does not pick up the marker.
    ExpectMatrix(grGetWorldViewProjMatrix(), Product(Product(W, V), P));

    // A new projection recomputes the product from the slot as it is, not from world and
    // view.
    const CMatrix4 P2 = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, 3, 0});
    grSetProjMatrix(&P2);
    // The projection setter makes the product stale but not the world-view slot, so the marker
    // becomes a factor here.
    ExpectMatrix(grGetWorldViewProjMatrix(), Product(marker, P2));
    // Built from view and projection directly, so the marker has no influence on it.
    ExpectMatrix(grGetViewProjMatrix(), Product(V, P2));

    // A new world recomputes the world-view slot through the product's read.
    const CMatrix4 identity = Identity();
    grSetWorldMatrix(&identity);
    // With an identity world, world times view is just V. Had the marker survived, the product
    // would still contain it.
    ExpectMatrix(grGetWorldViewProjMatrix(), Product(V, P2));
    ExpectMatrix(grGetWorldViewMatrix(), V);
    // The getter returns the address of a fixed slot, not of a temporary copy.
    EXPECT_EQ(grGetWorldViewMatrix(), grGetWorldViewMatrix());
}

// Each setter makes stale exactly the derived slots that depend on it: every derived
// slot is overwritten with a marker, one setter runs, and a slot that reads back as
// something else was recomputed.
TEST_F(TransformTest, EachSetterMarksExactlyItsDependentSlots) {
    // Pairs a slot number, as used in the expected lists below, with the getter that recomputes
    // the slot if it is stale and returns its address.
    struct SDerived {
        int slot;
        std::function<CMatrix4*()> get;
    };
    std::vector<SDerived> derived = {
        {5, grGetInvWorldMatrix},
        {8, grGetWorldViewMatrix},
        {9, grGetViewProjMatrix},
        {11, grGetReflectionMatrix},
        {16, grGetWorldViewProjMatrix},
        {25, grGetWorldViewMatrixTransposed},
    };
    // The four bones take slots 17 to 20 for their world-view matrices and 21 to 24 for their
    // texgen matrices. The lambdas capture b by value because they are called after the loop has
    // ended.
    for (uint8_t b = 0; b < BONES_MAX; ++b) {
        derived.push_back({17 + b, [b] { return grGetBoneWorldViewMatrix(b); }});
        derived.push_back({21 + b, [b] { return grGetBoneTexGenMatrix(b); }});
    }
    // A bone matrix affects only that bone's world-view slot; the bone's texgen slot does not
    // depend on it. The projection reaches only the two products that contain it.
    const struct {
        const char* setter;
        std::function<void()> set;
        // Must be in ascending order, because the recomputed slots are sorted before the
        // comparison.
        std::vector<int> stale;
    } cases[] = {
        {"world", [] { grSetWorldMatrix(&W); }, {5, 8, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {"view", [] { grSetViewMatrix(&V); }, {8, 9, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {"projection", [] { grSetProjMatrix(&P); }, {9, 16}},
        {"bone 0", [] { grSetBoneMatrix(0, &W); }, {17}},
        {"bone 3", [] { grSetBoneMatrix(3, &W); }, {20}},
        {"texgen", [] { grSetTexGenMatrix(2, 3, 4, 5); }, {11, 21, 22, 23, 24}},
    };
    CMatrix4 marker;
    // No product of the small matrices used here has this value in all its elements, so a
    // recomputed slot cannot pass for an untouched one.
    for (float& e : marker.m) e = 12345;
    for (const auto& c : cases) {
        grInit();
        grSetWorldMatrix(&W);
        grSetViewMatrix(&V);
        grSetProjMatrix(&P);
        // The getter first recomputes the stale slot and clears its mark, and only then is the
        // marker written. Writing to a slot that was still stale would make it look as if the
        // setter under test had caused the recomputation.
        for (const SDerived& d : derived) *d.get() = marker;
        c.set();
        std::vector<int> recomputed;
        for (const SDerived& d : derived) {
            const CMatrix4* slot = d.get();
            bool same = true;
            // An exact comparison is right here: an untouched slot holds the very floats that were
            // copied into it.
            for (int i = 0; i < 16; ++i) same = same && slot->m[i] == marker.m[i];
            if (!same) recomputed.push_back(d.slot);
        }
        // The bones were added in pairs (17, 21, 18, 22 and so on), so the slots are not visited
        // in numeric order.
        std::sort(recomputed.begin(), recomputed.end());
        EXPECT_EQ(recomputed, c.stale) << c.setter;
    }
}

TEST_F(TransformTest, BoneAndTexGenProducts) {
    const CMatrix4 bone = Matrix({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 2, 3, 4, 1});
    grSetWorldMatrix(&W);
    grSetViewMatrix(&V);
    grSetBoneMatrix(2, &bone);
    grSetTexGenMatrix(2, 3, 4, 5);
    const CMatrix4 worldView = Product(W, V);
    ExpectMatrix(grGetWorldViewMatrixTransposed(), Transposed(worldView));
    // The bone matrix is applied first, then world and view, and the result is stored transposed.
    ExpectMatrix(grGetBoneWorldViewMatrix(2), Transposed(Product(bone, worldView)));
    // Bone 0 was never set and is still the identity, so only the transposed world-view matrix
    // remains.
    ExpectMatrix(grGetBoneWorldViewMatrix(0), Transposed(worldView));
    // The bone matrices lie next to each other, so a pointer to bone 0 can be used as an array.
    EXPECT_EQ(grGetBoneMatrix(3), grGetBoneMatrix(0) + 3);

    // The first two arguments of grSetTexGenMatrix are the scales on the diagonal and the last two
    // are the offsets in the fourth row.
    const CMatrix4 texgen = Matrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 4, 5, 1, 1});
    const CMatrix4 t = Transposed(worldView);
    // Keeps the first two rows of the transposed world-view rotation. The third row and the
    // translation are dropped, and only the corner element stays 1.
    const CMatrix4 axes = Matrix({t.m[0], t.m[1], t.m[2], 0, t.m[4], t.m[5], t.m[6], 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // The expected matrix is the same for each bone, although bone 2 has a matrix of its own: that
    // matrix plays no part in the texgen product.
    for (uint8_t b = 0; b < BONES_MAX; ++b) ExpectMatrix(grGetBoneTexGenMatrix(b), Product(Transposed(texgen), axes));

    CMatrix4 flattened = worldView;
    flattened.SetTranslation(CVector3(0, 0, 0));
    // The reflection matrix uses the world-view matrix without its translation and with this one
    // diagonal element cleared; the rest of the third row stays.
    flattened(2, 2) = 0;
    ExpectMatrix(grGetReflectionMatrix(), Product(flattened, texgen));

    // A new bone matrix reaches its own slot only.
    grSetBoneMatrix(0, &bone);
    ExpectMatrix(grGetBoneWorldViewMatrix(0), Transposed(Product(bone, worldView)));
}

TEST_F(TransformTest, BoneIndexPastTheSlotsFailsInEveryBuild) {
    const CMatrix4 m = Identity();
    // Index 3 is the last valid one, so the failures below start right behind it.
    grSetBoneMatrix(3, &m);
    EXPECT_NE(grGetBoneMatrix(3), nullptr);
    // Covers each function that takes a bone index. 4 is the first index refused and 255 the
    // largest a uint8_t can hold.
    const std::function<void()> calls[] = {
        [&] { grSetBoneMatrix(4, &m); },
        [] { grGetBoneMatrix(4); },
        [] { grGetBoneWorldViewMatrix(4); },
        [] { grGetBoneTexGenMatrix(255); },
    };
    for (const auto& call : calls) EXPECT_DEATH(call(), "> Failed bone<BONES_MAX *\n");
}

TEST_F(TransformTest, WorldToScreenDividesPointsInFrontOnly) {
    // View identity; the projection puts z into w, so clip w is the point's z.
    const CMatrix4 proj = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
    grSetProjMatrix(&proj);
    // The world matrix plays no part.
    CMatrix4 world;
    MatrixTranslation(world, 100, 100, 100);
    grSetWorldMatrix(&world);

    // In front, x is 2048 + 256 * x/w, y is 2048 - 256 * y/w, z is z/w and w becomes 1/w. For
    // (0.5, 0.25, 2), w is 2, which gives 2048 + 64 = 2112, 2048 - 32 = 2016, 1 and 0.5. Otherwise
    // nothing is divided: with z = -2 the same x and y give 2048 + 128 = 2176 and 2048 - 64 =
    // 1984, and z and w stay -2. A w of exactly EPSILON does not count as in front.
    const struct {
        CVector3 p;
        bool front;
        CVector4 out;
    } cases[] = {
        {CVector3(0, 0, 5), true, CVector4(2048, 2048, 1, 0.2f)},
        {CVector3(0.5f, 0.25f, 2), true, CVector4(2112, 2016, 1, 0.5f)},
        {CVector3(0.5f, 0.25f, -2), false, CVector4(2176, 1984, -2, -2)},
        {CVector3(1, 1, EPSILON), false, CVector4(2304, 1792, EPSILON, EPSILON)},
        {CVector3(0, 0, 0), false, CVector4(2048, 2048, 0, 0)},
    };
    for (const auto& c : cases) {
        CVector4 out;
        // The output is written in both cases, so it is checked even when the function returns
        // false.
        EXPECT_EQ(grWorldToScreen(c.p, &out), c.front) << c.p.z;
        EXPECT_FLOAT_EQ(out.x, c.out.x) << c.p.z;
        EXPECT_FLOAT_EQ(out.y, c.out.y) << c.p.z;
        EXPECT_FLOAT_EQ(out.z, c.out.z) << c.p.z;
        EXPECT_FLOAT_EQ(out.w, c.out.w) << c.p.z;
    }
    // Evaluated in double: x * 512 overflows a float, x * 256 + 2048 does not.
    const CMatrix4 identity = Identity();
    grSetProjMatrix(&identity);
    CVector4 out;
    // With the identity as projection clip w is 1, so the point counts as in front. 1e36 * 256 =
    // 2.56e38 still fits a float, whose largest value is about 3.4e38, while 1e36 * 512 does not.
    EXPECT_TRUE(grWorldToScreen(CVector3(1e36f, 0, 0), &out));
    EXPECT_FLOAT_EQ(out.x, 2.56e38f);
}

TEST(GraphicsMode, DefaultIsOneAndTheWordIsKept) {
    EXPECT_EQ(grGetDefaultMode(), 1u);
    // An arbitrary word, to show that it is stored without being checked or masked.
    grSetMode(0xABCDu);
    EXPECT_EQ(grGetMode(), 0xABCDu);
    // Puts the default back, so that the test leaves no odd mode behind.
    grSetMode(grGetDefaultMode());
    EXPECT_EQ(grGetMode(), 1u);
}

class RenderStateTest : public CDeviceTest {
protected:
    // The colour mask and the cull direction are remembered outside the device, so an earlier test
    // could have changed them. The trace is cleared last, which keeps these calls out of the
    // expected traces.
    void SetUp() override {
        CDeviceTest::SetUp();
        // The shadowed states as the device starts.
        grEnableColorWrite();
        grEnableAlphaWrite();
        grSetCullingCW(1);
        PlatformD3DClearTrace();
    }
};

// Expected values go through the formatter of the platform layer, so they have the same form as
// the recorded calls.
std::string RS(D3DRENDERSTATETYPE state, DWORD value) { return PlatformD3DCallText("SetRenderState", state, value); }

// One row of the operations table. run is a plain function pointer, so a lambda used there must
// not capture anything.
struct SOperation {
    const char* name;
    void (*run)();
    Trace trace;
    // The call texts the result check quotes, in call order.
    std::vector<std::string> calls;
};

// Built once, on first use, and shared by three tests. The expected masks assume that colour and
// alpha writes are both on: bits 0 to 2 are colour and bit 3 is alpha, so switching colour off
// leaves 0x8 and switching alpha off leaves 0x7. The quoted calls must match the failure reports
// down to their spaces. Entry n of calls belongs to the device call number n + 1 of the operation.
const std::vector<SOperation>& Operations() {
    static const std::vector<SOperation> operations = {
        {"grEnableZBuffer", grEnableZBuffer, {RS(D3DRS_ZENABLE, D3DZB_TRUE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ZENABLE,D3DZB_TRUE)"}},
        {"grDisableZBuffer", grDisableZBuffer, {RS(D3DRS_ZENABLE, D3DZB_FALSE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ZENABLE,D3DZB_FALSE)"}},
        {"grSetZFunc", [] { grSetZFunc(D3DCMP_GREATEREQUAL); }, {RS(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ZFUNC,ztf)"}},
        {"grEnableZWrite", grEnableZWrite, {RS(D3DRS_ZWRITEENABLE, TRUE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ZWRITEENABLE,TRUE)"}},
        {"grDisableZWrite", grDisableZWrite, {RS(D3DRS_ZWRITEENABLE, FALSE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ZWRITEENABLE,FALSE)"}},
        {"grEnableColorWrite", grEnableColorWrite, {RS(D3DRS_COLORWRITEENABLE, 0xF)},
         {"g_sDx.pD3DDevice->SetRenderState( D3DRS_COLORWRITEENABLE,l_frameBufMask)"}},
        {"grDisableColorWrite", grDisableColorWrite, {RS(D3DRS_COLORWRITEENABLE, 0x8)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_COLORWRITEENABLE,l_frameBufMask)"}},
        {"grEnableAlphaWrite", grEnableAlphaWrite, {RS(D3DRS_COLORWRITEENABLE, 0xF)},
         {"g_sDx.pD3DDevice->SetRenderState( D3DRS_COLORWRITEENABLE,l_frameBufMask)"}},
        {"grDisableAlphaWrite", grDisableAlphaWrite, {RS(D3DRS_COLORWRITEENABLE, 0x7)},
         {"g_sDx.pD3DDevice->SetRenderState( D3DRS_COLORWRITEENABLE,l_frameBufMask)"}},
        {"grEnableCulling", grEnableCulling, {RS(D3DRS_CULLMODE, D3DCULL_CW)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_CULLMODE ,l_bCullingCW ? D3DCULL_CW : D3DCULL_CCW)"}},
        {"grDisableCulling", grDisableCulling, {RS(D3DRS_CULLMODE, D3DCULL_NONE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)"}},
        {"grEnableAlphaBlend", grEnableAlphaBlend, {RS(D3DRS_ALPHABLENDENABLE, TRUE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE)"}},
        {"grDisableAlphaBlend", grDisableAlphaBlend, {RS(D3DRS_ALPHABLENDENABLE, FALSE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE)"}},
        {"grSetBlendAlpha", grSetBlendAlpha,
         {RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)",
          "g_sDx.pD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)"}},
        {"grSetBlendDestAlpha", grSetBlendDestAlpha,
         {RS(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA)",
          "g_sDx.pD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA)"}},
        {"grSetBlendAdditive", grSetBlendAdditive,
         {RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_ONE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)",
          "g_sDx.pD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE)"}},
        {"grEnableAlphaTest", grEnableAlphaTest, {RS(D3DRS_ALPHATESTENABLE, TRUE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE)"}},
        {"grDisableAlphaTest", grDisableAlphaTest, {RS(D3DRS_ALPHATESTENABLE, FALSE)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE)"}},
        {"grSetAlphaFunc", [] { grSetAlphaFunc(D3DCMP_GREATER, 200); },
         {RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER), RS(D3DRS_ALPHAREF, 200)},
         {"g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHAFUNC, atf)",
          "g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHAREF, ref)"}},
        {"grClear", [] { grClear(true, true); }, {PlatformD3DCallText("Clear", 0, 3, 0, 1.0f, 0)},
         {"dev->Clear(0,NULL,clearFlags ,D3DXCOLOR(0.0f,0.0f,0.0f,0.0f), 1.0f, 0)"}},
    };
    return operations;
}

TEST_F(RenderStateTest, EachOperationMakesItsDeviceCalls) {
    for (const SOperation& op : Operations()) {
        op.run();
        EXPECT_EQ(PlatformD3DTrace(), op.trace) << op.name;
        PlatformD3DClearTrace();
        // Back to the starting masks.
        grEnableColorWrite();
        // Needed because grEnableAlphaWrite runs right after grDisableColorWrite in the table:
        // with the mask still at 0x8 it would send 0x8 instead of 0xF.
        grEnableAlphaWrite();
        PlatformD3DClearTrace();
    }
    // The value reaches the device.
    grSetAlphaFunc(D3DCMP_LESS, 17);
    // Reads the state back from the device, so this checks the stored values and not just the text
    // of the calls.
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_ALPHAREF), 17u);
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_LESS));
}

TEST_F(RenderStateTest, ColorMaskAndCullDirectionAreShadowedAndRedundantSetsStillReachTheDevice) {
    // The mask goes 0xF to 7; enabling colour leaves it at 7, enabling alpha gives 0xF, and
    // disabling colour gives 8 twice. Each step reaches the device even if the mask is unchanged.
    grDisableAlphaWrite();
    grEnableColorWrite();
    grEnableAlphaWrite();
    grDisableColorWrite();
    grDisableColorWrite();
    grSetCullingCW(0);
    // Five calls and not six: grSetCullingCW only remembers the direction.
    EXPECT_EQ(PlatformD3DTrace().size(), 5u);
    grEnableCulling();
    grEnableCulling();
    grSetCullingCW(1);
    // The changed direction takes effect only with this call.
    grEnableCulling();
    EXPECT_EQ(PlatformD3DTrace(),
              (Trace{RS(D3DRS_COLORWRITEENABLE, 7), RS(D3DRS_COLORWRITEENABLE, 7), RS(D3DRS_COLORWRITEENABLE, 0xF),
                     RS(D3DRS_COLORWRITEENABLE, 8), RS(D3DRS_COLORWRITEENABLE, 8), RS(D3DRS_CULLMODE, D3DCULL_CCW),
                     RS(D3DRS_CULLMODE, D3DCULL_CCW), RS(D3DRS_CULLMODE, D3DCULL_CW)}));
}

TEST_F(RenderStateTest, ClearFlagsFollowTheArgumentsAndDepthIsOne) {
    grClear(true, false);
    grClear(false, true);
    // With nothing to clear the call is still made, with flags 0.
    grClear(false, false);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{PlatformD3DCallText("Clear", 0, D3DCLEAR_TARGET, 0, 1.0f, 0),
                                         PlatformD3DCallText("Clear", 0, D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                                         PlatformD3DCallText("Clear", 0, 0, 0, 1.0f, 0)}));
}

// Has its own name because googletest runs suites ending in DeathTest before the others.
class RenderStateDeathTest : public RenderStateTest {};

TEST_F(RenderStateDeathTest, FailedCallsQuoteTheirText) {
    for (const SOperation& op : Operations()) {
        // rfind with position 0 tests whether the text starts with the prefix, which tells grClear
        // from the operations that set render states.
        const char* method = op.calls[0].rfind("dev->Clear", 0) == 0 ? "IDirect3DDevice9::Clear"
                                                                     : "IDirect3DDevice9::SetRenderState";
        // Fails one call at a time. For grSetBlendAlpha, n = 1 lets the first SetRenderState
        // succeed and fails the second, so the report has to quote the second text. Each death
        // test runs in a child process, so the forced result does not carry over to the next
        // round.
        for (size_t n = 0; n < op.calls.size(); ++n) {
            // Two different codes show that the report contains the actual result.
            const HRESULT hr = n == 0 ? D3DERR_INVALIDCALL : D3DERR_DEVICELOST;
            EXPECT_DEATH(
                {
                    PlatformD3DForceResult(method, hr, static_cast<uint32_t>(n + 1));
                    op.run();
                },
                CheckResultPattern(op.calls[n], hr))
                << op.name;
        }
    }
}

TEST_F(RenderStateDeathTest, WithoutADeviceNothingIsCalled) {
    // Kept so that the global pointer can be put back before the test ends.
    IDirect3DDevice9* device = g_sDx.pD3DDevice;
    g_sDx.pD3DDevice = nullptr;
    for (const SOperation& op : Operations()) {
#if VORN_ASSERTS
        EXPECT_DEATH(op.run(), "> Failed g_sDx.pD3DDevice *\n") << op.name;
#else
        op.run();
#endif
    }
    g_sDx.pD3DDevice = device;
    // Without assertions the operations ran in this process, and the empty trace shows that they
    // returned before any device call.
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

// Frames and the render block, on a started engine.
class FrameBlockTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
    }
};

// Both functions return the nesting depth after the call, and a frame can start only when the
// depth is 0 again.
TEST_F(FrameBlockTest, ABlockKeepsFramesFromStartingAndNests) {
    EXPECT_EQ(grBeginRenderBlock(), 1);
    EXPECT_EQ(grBeginRenderBlock(), 2);
    EXPECT_FALSE(grFrameStart());
    EXPECT_EQ(grEndRenderBlock(), 1);
    EXPECT_FALSE(grFrameStart());
    EXPECT_EQ(grEndRenderBlock(), 0);
    // The refused starts must not have touched the device either.
    EXPECT_TRUE(PlatformD3DTrace().empty());
    // Asserted, because grFrameEnd may only follow a frame that did start.
    ASSERT_TRUE(grFrameStart());
    grFrameEnd();
    EXPECT_EQ(PlatformD3DTrace().front(), "BeginScene()");
}

TEST_F(FrameBlockTest, AFrameThatDoesNotBeginLeavesNothingOpen) {
    // The forced failure hits the next BeginScene only; the grFrameStart further down succeeds
    // again.
    PlatformD3DForceResult("IDirect3DDevice9::BeginScene", D3DERR_INVALIDCALL);
    EXPECT_FALSE(grFrameStart());
    // No frame is open, so a block is granted at once and the next frame begins.
    EXPECT_EQ(grBeginRenderBlock(), 1);
    EXPECT_EQ(grEndRenderBlock(), 0);
    EXPECT_TRUE(grFrameStart());
    grFrameEnd();
}

TEST_F(FrameBlockTest, NoSceneBeginsUnderABlockWhileAnotherThreadOpensFrames) {
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    // Opens and closes frames as fast as it is allowed to, while the test thread takes and
    // releases blocks.
    std::thread loading([&] {
        while (!stop) {
            if (grFrameStart()) {
                grFrameEnd();
                ++frames;
            }
            SleepSeconds(0.001f);
        }
    });
    auto scenes = [] {
        int n = 0;
        for (const std::string& call : PlatformD3DTrace()) n += call == "BeginScene()";
        return n;
    };
    for (int block = 0; block < 200; ++block) {
        // The other thread may be inside a frame at this moment. The call has to wait until that
        // frame has ended, since the device must not be in a scene once the block is granted.
        ASSERT_EQ(grBeginRenderBlock(), 1);
        // Counted after the block is granted, so any BeginScene beyond this number happened under
        // the block.
        const int before = scenes();
        SPlatformD3DDeviceInfo info;
        ASSERT_TRUE(PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &info));
        EXPECT_FALSE(info.inScene);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        EXPECT_EQ(scenes(), before);
        ASSERT_EQ(grEndRenderBlock(), 0);
        // Frames between the blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // The thread uses stop and frames by reference, so it must be stopped and joined before they
    // go out of scope.
    stop = true;
    loading.join();
    // Without at least one frame from the other thread, the checks above would have shown nothing.
    EXPECT_GT(frames.load(), 0);
}

class FrameBlockDeathTest : public FrameBlockTest {};

TEST_F(FrameBlockDeathTest, FramesAndBlocksOutOfOrderAreReported) {
    ASSERT_TRUE(grFrameStart());
    // Death tests run in a child process, so the frame stays open in this one for the next check
    // and for grFrameEnd.
    EXPECT_DEATH(grFrameStart(), "> Duplicate grFrameStart call\\? *\n");
    // A block requested inside the thread's own frame is reported at once instead of being waited
    // for.
    EXPECT_DEATH(grBeginRenderBlock(), "> grBeginRenderBlock inside a frame *\n");
    grFrameEnd();
    EXPECT_DEATH(grFrameEnd(), "> Call grFrameStart first! *\n");
}

TEST_F(FrameBlockDeathTest, ABlockReleasedMoreOftenThanTakenIsAnAssertion) {
#if VORN_ASSERTS
    EXPECT_DEATH(grEndRenderBlock(), "> Failed l_nRenderBlock>0 *\n");
#else
    // The release build stays at 0, so the next block still counts.
    EXPECT_EQ(grEndRenderBlock(), 0);
    EXPECT_EQ(grBeginRenderBlock(), 1);
    EXPECT_FALSE(grFrameStart());
    EXPECT_EQ(grEndRenderBlock(), 0);
#endif
}

}  // namespace
