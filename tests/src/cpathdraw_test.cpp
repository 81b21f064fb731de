// The debug drawing of path data: every grid edge as a dark red line, in array order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/render/primitives/cline.h"
#include "src/cpath.h"
#include "tests/support/drawfixtures.h"
#include "tests/support/pathfilewriter.h"

namespace {

typedef CPrimitiveTest PathDrawTest;

TEST_F(PathDrawTest, EveryGridEdgeIsOneRedLineInArrayOrder) {
    // A square room of two triangles over a 2 x 2 grid: each wall touches two cells and
    // is listed, and drawn, once for each.
    const CVector3 r0(0, 0, 1), r1(4, 0, 1), r2(4, 4, 2), r3(0, 4, 2);
    std::unique_ptr<CPath> path(BuildPath({r0, r1, r2, r0, r2, r3}, 2));
    const uint32_t edges = path->m_arrGridEdges.Count();
    ASSERT_EQ(edges, 8u);
    DrawEdges(*path);
    EXPECT_EQ(g_cLine.m_nR, 128);
    EXPECT_EQ(g_cLine.m_nG, 0);
    EXPECT_EQ(g_cLine.m_nB, 0);
    EXPECT_EQ(g_cLine.m_nA, 128);
    // The effect has two passes: two draws of one line per edge.
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2 * edges);
    for (uint32_t i = 0; i < 2 * edges; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].type, D3DPT_LINELIST);
        EXPECT_EQ(draws[i].count, 1u);
        const std::vector<SDrawnVertex> v = DrawnVertices(draws[i]);
        ASSERT_EQ(v.size(), 2u);
        const CLineSeg& seg = path->m_arrGridEdges[i / 2].m_cSeg;
        EXPECT_EQ(v[0].x, seg.m_vStart.x);
        EXPECT_EQ(v[0].y, seg.m_vStart.y);
        EXPECT_EQ(v[0].z, seg.m_vStart.z);
        EXPECT_EQ(v[1].x, seg.m_vEnd.x);
        EXPECT_EQ(v[1].y, seg.m_vEnd.y);
        EXPECT_EQ(v[1].z, seg.m_vEnd.z);
        // 128 doubles to 255.
        EXPECT_EQ(v[0].diffuse, 0xFFFF0000u);
        EXPECT_EQ(v[1].diffuse, 0xFFFF0000u);
    }
    // The same wall twice, from the two cells it touches.
    int repeats = 0;
    for (uint32_t i = 0; i < edges; ++i)
        for (uint32_t j = i + 1; j < edges; ++j)
            repeats += std::memcmp(&path->m_arrGridEdges[i].m_cSeg, &path->m_arrGridEdges[j].m_cSeg, sizeof(CLineSeg)) == 0;
    EXPECT_EQ(repeats, 4);
}

TEST_F(PathDrawTest, APathWithoutGridEdgesOnlySetsTheColour) {
    CPath path;
    DrawEdges(path);
    EXPECT_TRUE(PlatformD3DTrace().empty());
    EXPECT_EQ(g_cLine.m_nR, 128);
    EXPECT_EQ(g_cLine.m_nA, 128);
}

}  // namespace
