// Fuzz target: the collision-tree loader on any bytes as a BCT file, then each query, the
// class look-up and the class listing on whatever tree it accepts.
#include "tests/fuzz/fuzzharness.h"
#include "vorn/ccoltree.h"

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FuzzRunOnFileSystem("input.bct", pData, nSize, [] {
        CColTree* pTree = new CColTree("input.bct", 4096);
        Query(*pTree);
        delete pTree;
    });
    return 0;
}
