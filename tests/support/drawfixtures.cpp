#include "tests/support/drawfixtures.h"

#include "common/render/primitives/cline.h"
#include "platform/littleendian.h"
#include "tests/support/effectwriter.h"

std::vector<SDrawnVertex> DrawnVertices(const SPlatformD3DDraw& draw) {
    std::vector<SDrawnVertex> vertices;
    if (draw.stride < 16) return vertices;
    for (size_t at = 0; at + draw.stride <= draw.vertices.size(); at += draw.stride) {
        const uint8_t* v = &draw.vertices[at];
        vertices.push_back(SDrawnVertex{LoadLittleEndianF32(v), LoadLittleEndianF32(v + 4), LoadLittleEndianF32(v + 8),
                                        LoadLittleEndian32(v + 12)});
    }
    return vertices;
}

void CPrimitiveTest::SetUp() {
    CEngineTest::SetUp();
    Start();
    WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    WriteEffect("SimpleDiffuse.fx", FxSource(FxEngineEffect(FX_SIMPLEDIFFUSE, 2)));
    CPrimitive::Init();
    ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
    PlatformD3DClearTrace();
}

void CPrimitiveTest::TearDown() {
    SPlatformD3DDeviceInfo info;
    if (g_sDx.pD3DDevice && PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &info) && info.inScene)
        g_sDx.pD3DDevice->EndScene();
    if (CPrimitive::s_pcSimpleFx && CPrimitive::s_pcSimpleDiffuseFx) CPrimitive::Shutdown();
    CPrimitive::s_pcSimpleFx = nullptr;
    CPrimitive::s_pcSimpleDiffuseFx = nullptr;
    CPrimitive::s_bInsidePri = 0;
    CPrimitive::s_nTexAddress = 1;
    g_cLine.SetColor(200, 128, 128, 128);
    CEngineTest::TearDown();
}
