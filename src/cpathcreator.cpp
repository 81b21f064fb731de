#include "src/cpathcreator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/littleendian.h"
#include "src/cpath.h"
#include "src/cpathworkers.h"
#include "vorn/bmoformat.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"

namespace {

// The newest model version each program reads; the later revision adds four bytes to
// every vertex entry in 2.04.
#if TROVANE_REVISION >= 2
const uint16_t s_nMaxVersion = 0x204;
#else
const uint16_t s_nMaxVersion = 0x203;
#endif

// Names are read into a buffer of this size; a longer one is refused by the reader.
const uint32_t s_nNameSize = 512;
// Depth limit of the node walk.
const uint32_t s_nStackSize = 4096;
// Views of the model that read its vertices at the same time, at the most: the file system
// keeps room for the files that its callers have open.
const uint32_t s_nMaxReaders = 8;

void SkipBytes(CVFSFile* pFile, uint32_t nCount) {
    uint8_t aScratch[64];
    while (nCount > 0) {
        const uint32_t n = nCount < sizeof(aScratch) ? nCount : static_cast<uint32_t>(sizeof(aScratch));
        pFile->Read(aScratch, n, 1);
        nCount -= n;
    }
}

void SkipString(CVFSFile* pFile) {
    char aName[s_nNameSize];
    pFile->ReadString(aName);
}

// Reads past the node tree: depth-first, each node followed by its children. The stack
// holds the number of nodes still to come on each open level. A root count of 0 never
// closes the walk, which then ends at the end of the file.
void SkipNodeTree(CVFSFile* pFile, uint16_t nVersion, const char* strName) {
    // The node count is not needed to walk the tree, but a tree that does not hold that
    // many nodes tells that the counts are wrong and the rest would be read out of place.
    // In the narrow widths a larger tree's count can only have been kept in its low bits,
    // so only those are compared there.
    const int32_t nNodes = bmo::ReadCount(pFile, nVersion);
    const int32_t nRoots = bmo::ReadCount(pFile, nVersion);
    if (nRoots < 0) FailReportHere("Bad root count %d in \"%s\"!", nRoots, strName);

    int64_t anRemaining[s_nStackSize];
    uint32_t nDepth = 1;
    uint64_t nRead = 0;
    anRemaining[0] = nRoots;
    while (nDepth > 0) {
        ++nRead;
        SkipString(pFile);  // node name
        SkipBytes(pFile, 3 * 4);  // pivot
        if (nVersion >= 0x202) SkipBytes(pFile, pFile->ReadU8() * 4u * 4u);  // records
        const int32_t nChildren = bmo::ReadCount(pFile, nVersion);
        if (nChildren < 0) FailReportHere("Bad child count %d in \"%s\"!", nChildren, strName);
        if (nChildren != 0) {
            if (nDepth == s_nStackSize)
                FailReportHere("Node tree of \"%s\" is deeper than %u levels!", strName, s_nStackSize);
            anRemaining[nDepth++] = nChildren;
            continue;
        }
        while (nDepth > 0) {
            if (--anRemaining[nDepth - 1] != 0) break;
            --nDepth;
        }
    }

    const uint64_t nMask = bmo::CountWidth(nVersion) == 4 ? ~0ull : (1ull << (8 * bmo::CountWidth(nVersion))) - 1;
    if (nNodes < 0 || (nRead & nMask) != static_cast<uint64_t>(nNodes))
        FailReportHere("Node tree of \"%s\" holds %llu nodes, not %d!", strName,
                       static_cast<unsigned long long>(nRead), nNodes);
}

// The mesh headers: only the vertex counts matter, and since the vertices of all meshes
// follow one another in the same layout, only their total.
uint64_t ReadVertexTotal(CVFSFile* pFile, uint16_t nVersion, const char* strName) {
    const uint32_t nMeshes = pFile->ReadU16();
    uint64_t nTotal = 0;
    for (uint32_t m = 0; m < nMeshes; ++m) {
        SkipString(pFile);  // material
        SkipBytes(pFile, pFile->ReadU8() * bmo::CountWidth(nVersion));  // node indices
        pFile->ReadU8();  // flags
        const int32_t nCount = bmo::ReadVertexCount(pFile, nVersion);
        if (nCount < 0) FailReportHere("Bad vertex count %d in \"%s\"!", nCount, strName);
        nTotal += static_cast<uint32_t>(nCount);
    }
    return nTotal;
}

// The positions of the nTotal vertex entries into the path's vertices.
void ReadPositions(CVFSFile* pFile, const char* strName, uint16_t nVersion, uint64_t nTotal, CPath* pPath) {
    const uint32_t nEntry = bmo::VertexEntrySize(nVersion, TROVANE_REVISION >= 2);
    // A file too short for the vertices it announces would end within them: refuse it
    // before allocating for a count that the file cannot hold.
    const uint64_t nLeft = static_cast<uint64_t>(pFile->GetSize() - pFile->GetPosition());
    if (nTotal * nEntry > nLeft) FailReportHere("End of file passed!");

    const uint32_t nVertices = static_cast<uint32_t>(nTotal);
    pPath->AllocVertices(nVertices);
    // Parts of the vertices are read at the same time, each through a window of its own
    // on the same file: the file system opens the further views here, on this thread.
    const int32_t nStart = pFile->GetPosition();
    std::vector<CVFSFile*> aFiles = {pFile};
    const uint32_t nParts = std::min(PathTaskCount(nVertices, 1), s_nMaxReaders);
    while (aFiles.size() < nParts) {
        CVFSFile* pView = g_pcVFS->Open(strName);
        if (!pView) break;
        aFiles.push_back(pView);
    }
    const uint32_t nViews = static_cast<uint32_t>(aFiles.size());
    RunPathTasks(nViews, [&](uint32_t k) {
        const uint32_t first = static_cast<uint32_t>(static_cast<uint64_t>(nVertices) * k / nViews);
        const uint32_t last = static_cast<uint32_t>(static_cast<uint64_t>(nVertices) * (k + 1) / nViews);
        CVFSFile* pView = aFiles[k];
        pView->SeekSet(nStart + static_cast<int32_t>(first * nEntry));
        // Whole entries at a time, as many as fill a window.
        const uint32_t nPerRead = CVFSFile::s_nBufferSize / nEntry;
        std::vector<uint8_t> aEntries(static_cast<size_t>(nPerRead) * nEntry);
        CVector3* pVertices = pPath->m_pVertices;
        for (uint32_t i = first; i < last;) {
            const uint32_t n = last - i < nPerRead ? last - i : nPerRead;
            pView->Read(aEntries.data(), n * nEntry, 1);
            for (const uint8_t* p = aEntries.data(); p < aEntries.data() + n * nEntry; p += nEntry)
                pVertices[i++] =
                    CVector3(LoadLittleEndianF32(p), LoadLittleEndianF32(p + 4), LoadLittleEndianF32(p + 8));
        }
    });
    for (uint32_t k = 1; k < nViews; ++k) g_pcVFS->Close(aFiles[k]);
    pFile->SeekSet(nStart + static_cast<int32_t>(nVertices * nEntry));
}

}  // namespace

CPath* CPathCreator::Build(const char* strName, int32_t nGridSize) {
    // The file system lives for this build only; whatever was installed before comes back
    // afterwards rather than a pointer to the deleted one.
    CVFS* pcOuterVFS = CVFS::PushInstance("");

    CPath* pPath = new CPath;
    pPath->m_nGridSize = nGridSize;

    CVFSFile* pFile = g_pcVFS->Open(strName);
    if (!pFile) FailReportHere("Failed to load model from \"%s\"!", strName);

    char aMagic[4];
    pFile->Read(aMagic, sizeof(aMagic), 1);
    if (std::memcmp(aMagic, "BMO ", 4) != 0) FailReportHere("CModel::CModel - \"%s\" not a BMO file!", strName);

    const uint16_t nVersion = pFile->ReadU16();
    if (nVersion > s_nMaxVersion) FailReportHere("Unsupported version %d.%02d", nVersion >> 8, nVersion & 0xFF);

    SkipString(pFile);  // model name
    SkipNodeTree(pFile, nVersion, strName);
    ReadPositions(pFile, strName, nVersion, ReadVertexTotal(pFile, nVersion, strName), pPath);

    g_pcVFS->Close(pFile);
    pPath->Build();
    CVFS::PopInstance(pcOuterVFS);
    return pPath;
}
