// The debug drawing of path data: its grid edges as lines. In a file of its own, so that
// only programs that draw link the line primitive.
#include "common/render/primitives/cline.h"
#include "src/cpath.h"

void DrawEdges(const CPath& path) {
    g_cLine.SetColor(128, 0, 0, 128);
    for (uint32_t i = 0; i < path.m_arrGridEdges.Count(); ++i) {
        const CLineSeg& seg = path.m_arrGridEdges[i].m_cSeg;
        g_cLine.DrawLine(seg.m_vStart, seg.m_vEnd);
    }
}
