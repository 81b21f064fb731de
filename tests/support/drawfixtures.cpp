/*
 * Decodes what the headless device recorded of a draw or an effect, and brings the engine to a
 * state where drawing can be tested. The fixtures build on each other: engine, then effects and an
 * open scene, then the primitives. Each clears the trace last, so a case sees only its own calls,
 * and they are taken down in reverse order.
 */
#include "tests/support/drawfixtures.h"

#include "common/render/primitives/cline.h"
#include "platform/d3dx/d3dx9script.h"
#include "platform/littleendian.h"
#include "tests/support/effectwriter.h"

std::vector<SDrawnVertex> DrawnVertices(const SPlatformD3DDraw& draw) {
    std::vector<SDrawnVertex> vertices;
    // Position and colour take 16 bytes, so a smaller stride yields no vertices rather than reads
    // into the next one.
    if (draw.stride < 16) return vertices;
    // An incomplete vertex at the end is left out: 50 bytes at a stride of 20 give two.
    for (size_t at = 0; at + draw.stride <= draw.vertices.size(); at += draw.stride) {
        const uint8_t* v = &draw.vertices[at];
        vertices.push_back(SDrawnVertex{LoadLittleEndianF32(v), LoadLittleEndianF32(v + 4), LoadLittleEndianF32(v + 8),
                                        LoadLittleEndian32(v + 12)});
    }
    return vertices;
}

std::vector<float> EffectFloats(ID3DXEffect* effect, const std::string& name) {
    SPlatformD3DXEffectInfo info;
    EXPECT_TRUE(PlatformD3DXInspectEffect(effect, &info));
    for (size_t i = 0; i < info.desc.parameters.size(); ++i)
        if (info.desc.parameters[i].name == name) return info.values[i].floats;
    return {};
}

void CDrawTest::SetUp() {
    CEngineTest::SetUp();
    Start();
    WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    WriteEffect("SimpleDiffuse.fx", FxSource(FxEngineEffect(FX_SIMPLEDIFFUSE, 2)));
    ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
    PlatformD3DClearTrace();
}

void CDrawTest::TearDown() {
    SPlatformD3DDeviceInfo info;
    // A case may have ended the scene or lost the device itself, so the scene is closed only when
    // it is still open.
    if (g_sDx.pD3DDevice && PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &info) && info.inScene)
        g_sDx.pD3DDevice->EndScene();
    CEngineTest::TearDown();
}

void CPrimitiveTest::SetUp() {
    CDrawTest::SetUp();
    CPrimitive::Init();
    PlatformD3DClearTrace();
}

void CPrimitiveTest::TearDown() {
    // A case may already have shut the primitives down. The static values are reset either way,
    // and all of it happens before the device goes.
    if (CPrimitive::s_pcSimpleFx && CPrimitive::s_pcSimpleDiffuseFx) CPrimitive::Shutdown();
    CPrimitive::s_pcSimpleFx = nullptr;
    CPrimitive::s_pcSimpleDiffuseFx = nullptr;
    CPrimitive::s_bInsidePri = 0;
    CPrimitive::s_nTexAddress = 1;
    g_cLine.SetColor(200, 128, 128, 128);
    CDrawTest::TearDown();
}
