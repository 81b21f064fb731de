// The path file ("bpa"): written by CPathCreator::Write, read by CPathCreator::Load.
//
// Little-endian, no padding: version 102, the bounds (4 x f32), N (i32), the cell sizes
// (2 x f32), V (u32) and V vertices (3 x f32), E (u32) and E grid edges (start and end,
// 3 x f32 each, and a flag byte), N x N cell records (count, then first, i32 each),
// N x N triangle lists (u32 count, then the i32 first-vertex indices), and 102 again.
#include <cstdio>

#include "platform/littleendian.h"
#include "platform/os/files.h"
#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"

namespace {

const uint32_t kPathVersion = 102;

// Field-by-field little-endian output through a block buffer; remembers a failed write.
class CPathFileWriter {
public:
    explicit CPathFileWriter(FILE* file) : m_pFile(file), m_nUsed(0), m_bFailed(false) {}

    void U8(uint8_t v) {
        uint8_t* p = Room(1);
        p[0] = v;
    }
    void U32(uint32_t v) { StoreLittleEndian32(Room(4), v); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) { StoreLittleEndianF32(Room(4), v); }
    void Vector(const CVector3& v) {
        uint8_t* p = Room(12);
        StoreLittleEndianF32(p, v.x);
        StoreLittleEndianF32(p + 4, v.y);
        StoreLittleEndianF32(p + 8, v.z);
    }

    // Runs of fields, as many at a time as the buffer has room for.
    void Vectors(const CVector3* v, uint32_t n) {
        while (n > 0) {
            const uint32_t k = RoomFor(12, n);
            uint8_t* p = m_aBuffer + m_nUsed;
            for (uint32_t i = 0; i < k; ++i, p += 12) {
                StoreLittleEndianF32(p, v[i].x);
                StoreLittleEndianF32(p + 4, v[i].y);
                StoreLittleEndianF32(p + 8, v[i].z);
            }
            m_nUsed += 12 * k;
            v += k;
            n -= k;
        }
    }
    void I32s(const int32_t* a, uint32_t n) {
        while (n > 0) {
            const uint32_t k = RoomFor(4, n);
            uint8_t* p = m_aBuffer + m_nUsed;
            for (uint32_t i = 0; i < k; ++i, p += 4) StoreLittleEndian32(p, static_cast<uint32_t>(a[i]));
            m_nUsed += 4 * k;
            a += k;
            n -= k;
        }
    }

    // Writes what is buffered; false when any write failed.
    bool Finish() {
        Flush();
        if (std::fflush(m_pFile) != 0) m_bFailed = true;
        return !m_bFailed;
    }

private:
    // n bytes of room at the end of the buffer (n is at most 16).
    uint8_t* Room(uint32_t n) {
        if (m_nUsed + n > sizeof(m_aBuffer)) Flush();
        uint8_t* p = m_aBuffer + m_nUsed;
        m_nUsed += n;
        return p;
    }
    // How many of n fields of the size fit the buffer now (at least one, flushing first
    // when none does).
    uint32_t RoomFor(uint32_t size, uint32_t n) {
        if (m_nUsed + size > sizeof(m_aBuffer)) Flush();
        const uint32_t room = static_cast<uint32_t>((sizeof(m_aBuffer) - m_nUsed) / size);
        return room < n ? room : n;
    }
    void Flush() {
        if (m_nUsed && std::fwrite(m_aBuffer, 1, m_nUsed, m_pFile) != m_nUsed) m_bFailed = true;
        m_nUsed = 0;
    }

    FILE* m_pFile;
    uint32_t m_nUsed;
    bool m_bFailed;
    uint8_t m_aBuffer[65536];
};

void WritePath(CPathFileWriter& out, const CPath& path) {
    out.U32(kPathVersion);
    out.F32(path.m_vMin.x);
    out.F32(path.m_vMin.y);
    out.F32(path.m_vMax.x);
    out.F32(path.m_vMax.y);
    out.I32(path.m_nGridSize);
    out.F32(path.m_fCellWidth);
    out.F32(path.m_fCellHeight);
    out.U32(path.m_nVertexCount);
    out.Vectors(path.m_pVertices, path.m_nVertexCount);
    const uint32_t nEdges = path.m_arrGridEdges.Count();
    out.U32(nEdges);
    for (uint32_t i = 0; i < nEdges; ++i) {
        const SEdge& edge = path.m_arrGridEdges[i];
        out.Vector(edge.m_cSeg.m_vStart);
        out.Vector(edge.m_cSeg.m_vEnd);
        // Every grid edge is a boundary edge.
        out.U8(1);
    }
    const uint64_t cells = path.CellCount();
    for (uint64_t c = 0; c < cells; ++c) {
        out.U32(path.m_pCells[c].m_nCount);
        out.U32(path.m_pCells[c].m_nFirst);
    }
    for (uint64_t c = 0; c < cells; ++c) {
        const CExtArray<int32_t>& tris = path.m_pCellTriangles[c];
        out.U32(tris.Count());
        if (tris.Count()) out.I32s(&tris[0], tris.Count());
    }
    out.U32(kPathVersion);
}

// Bytes from the read position to the end of the file (negative past the end).
int64_t BytesLeft(CVFSFile* file) { return static_cast<int64_t>(file->GetSize()) - file->GetPosition(); }

// A field count that does not fit the bytes left in the file is refused.
void CheckFits(CVFSFile* file, uint64_t count, uint64_t bytesEach) {
    const int64_t left = BytesLeft(file);
    if (left < 0 || count * bytesEach > static_cast<uint64_t>(left) ||
        (bytesEach && count > UINT64_MAX / bytesEach)) {
        FailReportHere("Wrong path file");
    }
}

CVector3 ReadVector(CVFSFile* file) {
    const float x = file->ReadF32();
    const float y = file->ReadF32();
    const float z = file->ReadF32();
    return CVector3(x, y, z);
}

// The version, the bounds, the grid size and the cell sizes; returns the number of cells.
uint64_t ReadHeader(CVFSFile* file, CPath* path) {
    if (file->ReadU32() != kPathVersion) FailReportHere("Wrong path file");
    path->m_vMin.x = file->ReadF32();
    path->m_vMin.y = file->ReadF32();
    path->m_vMax.x = file->ReadF32();
    path->m_vMax.y = file->ReadF32();
    path->m_nGridSize = file->ReadI32();
    path->m_fCellWidth = file->ReadF32();
    path->m_fCellHeight = file->ReadF32();
    if (path->m_nGridSize < 0) FailReportHere("Wrong path file");
    const uint64_t n = static_cast<uint32_t>(path->m_nGridSize);
    return n * n;
}

void ReadVertices(CVFSFile* file, CPath* path) {
    const uint32_t nVertices = file->ReadU32();
    CheckFits(file, nVertices, 12);
    path->AllocVertices(nVertices);
    for (uint32_t i = 0; i < nVertices; ++i) path->m_pVertices[i] = ReadVector(file);
}

void ReadEdges(CVFSFile* file, CPath* path, uint64_t cells) {
    const uint32_t nEdges = file->ReadU32();
    CheckFits(file, nEdges, 25);
    // The cell records and the triangle list counts must fit behind the edges too.
    const int64_t left = BytesLeft(file);
    if (cells > static_cast<uint64_t>(left) / 12 ||
        static_cast<uint64_t>(nEdges) * 25 + cells * 12 > static_cast<uint64_t>(left))
        FailReportHere("Wrong path file");
    if (nEdges) path->m_arrGridEdges.SetSize(nEdges);
    for (uint32_t i = 0; i < nEdges; ++i) {
        const CVector3 start = ReadVector(file);
        const CVector3 end = ReadVector(file);
        const uint8_t flag = file->ReadU8();
        path->m_arrGridEdges[i] = SEdge(CLineSeg(start, end), flag != 0 ? 1 : 0);
    }
}

// Each cell's edge range must lie within the grid edges.
void ReadCells(CVFSFile* file, CPath* path, uint64_t cells) {
    const uint64_t nEdges = path->m_arrGridEdges.Count();
    path->m_pCells = new SGridCell[cells];
    for (uint64_t c = 0; c < cells; ++c) {
        const int32_t count = file->ReadI32();
        const int32_t first = file->ReadI32();
        if (count < 0 || first < 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > nEdges)
            FailReportHere("Wrong path file");
        path->m_pCells[c].m_nCount = static_cast<uint32_t>(count);
        path->m_pCells[c].m_nFirst = static_cast<uint32_t>(first);
    }
}

void ReadTriangles(CVFSFile* file, CPath* path, uint64_t cells) {
    const uint32_t nVertices = path->m_nVertexCount;
    path->m_pCellTriangles = new CExtArray<int32_t>[cells];
    for (uint64_t c = 0; c < cells; ++c) {
        const uint32_t count = file->ReadU32();
        CheckFits(file, count, 4);
        CExtArray<int32_t>& tris = path->m_pCellTriangles[c];
        if (count) tris.SetSize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t t = file->ReadI32();
            // A triangle starts at a multiple of 3 and its three vertices must exist.
            if (t < 0 || t % 3 != 0 || static_cast<uint64_t>(t) + 2 >= nVertices) FailReportHere("Wrong path file");
            tris[i] = t;
        }
    }
}

}  // namespace

void CPathCreator::Write(const char* strName, const CPath* pPath) {
    // The file is written beside its final name and put in place only when whole, so a
    // failed write never leaves a cut file behind or destroys the old one.
    PlatformReplace* replace = PlatformBeginReplace(strName);
    if (!replace) FailReportHere("Failed to write path file \"%s\"!", strName);
    CPathFileWriter* out = new CPathFileWriter(PlatformReplaceStream(replace));
    WritePath(*out, *pPath);
    const bool bWritten = out->Finish();
    delete out;
    if (!PlatformEndReplace(replace, bWritten)) FailReportHere("Failed to write path file \"%s\"!", strName);
}

CPath* CPathCreator::Load(const char* strName) {
    // The file system is this load's own; whatever the caller had is put back after.
    CVFS* pPrevious = CVFS::PushInstance("");
    CPath* path = new CPath();
    CVFSFile* file = g_pcVFS->Open(strName);
    if (!file) FailReportHere("Failed to load path from \"%s\"!", strName);

    const uint64_t cells = ReadHeader(file, path);
    ReadVertices(file, path);
    ReadEdges(file, path, cells);
    ReadCells(file, path, cells);
    ReadTriangles(file, path, cells);
    if (file->ReadU32() != kPathVersion) FailReportHere("Wrong path file");

    g_pcVFS->Close(file);
    CVFS::PopInstance(pPrevious);
    return path;
}
