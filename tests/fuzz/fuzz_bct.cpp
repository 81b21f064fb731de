// Fuzz target: the collision-tree loader on any bytes as a BCT file, then each query, the
// class look-up, the class listing and the debug drawing, on the headless device, of
// whatever tree it accepts. The drawing must show every triangle's corners and what the
// queries reported.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9script.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/effectwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/headlessdevice.h"
#include "vorn/ccoltree.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"

namespace {

// Queries through the middle of the tree's first triangle, where there is one, and
// across the origin, so that both hits and misses are walked.
void Query(CColTree& tree) {
    CVector3 target(0.25f, 0.5f, 0.75f);
    if (tree.m_nTriangleCount) {
        const SColTriangle& t = tree.m_arrTriangles[0];
        target = (t.m_vA + t.m_vB + t.m_vC) / 3;
    }
    const CVector3 above = target + CVector3(0.1f, 0.2f, 5.0f);
    const CVector3 below = target - CVector3(0.1f, 0.2f, 5.0f);
    CVector3 centre, point, normal;
    float time;
    tree.RayCast(above, below, point, normal);
    tree.RayHit(CVector3(-1000, -1000, -1000), CVector3(1000, 1000, 1000), point, normal);
    tree.SweepSphere(above, below, 0.5f, centre, point, normal, &time);
    tree.SweepHit(target, target, 1.0f, centre, point, normal, nullptr);
    tree.SphereQuery(target, 1.0f, point, normal);
    // The stamp wraps within these two.
    tree.m_nSeekStamp = UINT32_MAX;
    tree.SphereHit(CVector3(0, 0, 0), 2.0f, point, normal);
    tree.SweepSphere(below, above, 0.25f, centre, point, normal, &time);
    tree.FindClass("Floor");
    tree.FindClass("");
    tree.PrintClasses();
}

bool SameCorner(const std::vector<uint8_t>& vertices, size_t vertex, const CVector3& corner) {
    return vertices.size() >= (vertex + 1) * 16 && std::memcmp(&vertices[vertex * 16], &corner, 12) == 0;
}

// Draws the tree in a scene: each of the effect's two passes draws every triangle from
// the buffer, then the highlight, which the drawing then forgets.
void Draw(CColTree& tree) {
    const CColTreeDraw& draw = *tree.m_pcDraw;
    const int64_t nHighlighted = draw.m_nCollisions;
    FuzzCheck(nHighlighted % 3 == 0 && nHighlighted <= draw.m_nMaxCollisions, "a highlight out of its bounds");
    FuzzCheck(g_sDx.pD3DDevice->BeginScene() == D3D_OK, "no scene");
    tree.Draw();
    FuzzCheck(g_sDx.pD3DDevice->EndScene() == D3D_OK, "a scene that does not end");
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    const size_t nExpected = (tree.m_nTriangleCount ? 2 : 0) + (nHighlighted ? 2 : 0);
    FuzzCheck(draws.size() == nExpected, "another number of draws");
    if (tree.m_nTriangleCount) {
        const std::vector<uint8_t>& v = draws[0].vertices;
        FuzzCheck(v.size() == tree.m_nTriangleCount * size_t(48), "a buffer draw of another size");
        for (uint32_t i = 0; i < tree.m_nTriangleCount; ++i) {
            const SColTriangle& t = tree.m_arrTriangles[i];
            FuzzCheck(SameCorner(v, 3 * i, t.m_vA) && SameCorner(v, 3 * i + 1, t.m_vB) &&
                          SameCorner(v, 3 * i + 2, t.m_vC),
                      "a triangle drawn elsewhere");
        }
    }
    if (nHighlighted)
        FuzzCheck(draws.back().count * int64_t(3) == nHighlighted, "a highlight of another size");
    FuzzCheck(draw.m_nCollisions == 0, "a highlight left after the drawing");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("FX");
    // The renderer the drawing needs, and its effect, compiled once and kept so that every
    // tree shares its entry.
    HWND window;
    g_sDx.pD3DDevice = CreateHeadlessDevice(&window);
    FuzzCheck(g_sDx.pD3DDevice != nullptr, "no device");
    g_pcDeviceResources = new CD3DDeviceResources;
    g_pcFxMan = new CFxManager("FX\\");
    const std::string strEffect = FxSource(FxEngineEffect(FX_SIMPLEDIFFUSE, 2));
    FuzzRunOnFileSystem("FX/SimpleDiffuse.fx", reinterpret_cast<const uint8_t*>(strEffect.data()), strEffect.size(),
                        [] {
                            g_bFuzzReportIsFinding = true;
                            FuzzCheck(g_pcFxMan->LoadFx("SimpleDiffuse.fx")->GetHandle() != nullptr, "no effect");
                            g_bFuzzReportIsFinding = false;
                        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    // A triangle takes 64 bytes of the file, so no query collects this many.
    const uint32_t nMaxTrisPerSeek = static_cast<uint32_t>(std::max<size_t>(4096, nSize / 64 + 1));
    FuzzRunOnFileSystem("input.bct", pData, nSize, [nMaxTrisPerSeek] {
        CColTree* pTree = new CColTree("input.bct", nMaxTrisPerSeek);
        // The tree is whole and its drawing made: nothing from here may be refused.
        g_bFuzzReportIsFinding = true;
        Query(*pTree);
        Draw(*pTree);
        delete pTree;
        g_bFuzzReportIsFinding = false;
    });
    return 0;
}
