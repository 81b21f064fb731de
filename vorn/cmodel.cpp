#include "vorn/cmodel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/littleendian.h"
#include "vorn/bmoformat.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cshadermanager.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

namespace {

// The newest version the engine reads.
const uint16_t l_nMaxVersion = 0x203;
// Names in the file (model, nodes, materials) have at most 511 characters.
const uint32_t l_nNameSize = 512;
// Depth of the node walk's stacks.
const int32_t l_nStackSize = 4096;
const float l_fLargest = 3.4028235e38f;
// The parent index of a root in the cache record.
const uint32_t l_nNoParent = 0xFFFFFFFFu;
// Node indices of a mesh record that fit its fixed block; further ones follow the block.
const uint32_t l_nIndexSlots = 8;

// The fewest bytes a node entry of the version takes: an empty name, the pivot, the
// record count from 2.02 on and the child count.
uint32_t SmallestNodeEntry(uint16_t version) {
    return 1 + 12 + (version >= 0x202 ? 1 : 0) + bmo::CountWidth(version);
}

// The fewest bytes of a mesh header: an empty material, no node indices, the flags and
// the vertex count.
uint32_t SmallestMeshHeader(uint16_t version) { return 1 + 1 + 1 + bmo::VertexCountWidth(version); }

// The fewest bytes of a node record in the cache: an empty name, pivot, parent and count.
const uint32_t l_nSmallestCachedNode = 2 + 12 + 4 + 4;
// The fewest bytes of a mesh record in the cache: index count and block, an empty shader
// name; the shader's own record follows.
const uint32_t l_nSmallestCachedMesh = 4 + 4 * l_nIndexSlots + 2;

CVector3 ReadVector(CVFSFile* f) {
    const float x = f->ReadF32();
    const float y = f->ReadF32();
    return CVector3(x, y, f->ReadF32());
}

CVector3 ReadCachedVector() {
    const float x = g_pcFastLoadCache->ReadF32();
    const float y = g_pcFastLoadCache->ReadF32();
    return CVector3(x, y, g_pcFastLoadCache->ReadF32());
}

void WriteCachedVector(const CVector3& v) {
    g_pcFastLoadCache->WriteF32(v.x);
    g_pcFastLoadCache->WriteF32(v.y);
    g_pcFastLoadCache->WriteF32(v.z);
}

}  // namespace

SMeshPart::SMeshPart() : m_pcShader(nullptr), m_pData(nullptr), m_pNodeIndices(nullptr), m_nNodeIndices(0) {}

SMeshPart::~SMeshPart() {
    delete[] m_pNodeIndices;
    m_pNodeIndices = nullptr;
    if (m_pcShader) {
        if (m_pData) m_pcShader->DataFree(m_pData);
        g_pcShaderMan->ReleaseShader(m_pcShader);
    }
}

CModel::CModel(const char* file)
    : m_nRefCount(1),
      m_vMin(l_fLargest, l_fLargest, l_fLargest),
      m_vMax(-l_fLargest, -l_fLargest, -l_fLargest),
      m_nNodes(0),
      m_pNodes(nullptr),
      m_nMeshes(0),
      m_pMeshes(nullptr),
      m_strName(nullptr) {
    if (!g_pcVFS) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    if (!g_pcFastLoadCache) FailReportHere("%s", "Failed g_pcFastLoadCache!=NULL");
    if (!g_pcShaderMan) FailReportHere("%s", "Failed g_pcShaderMan!=NULL");

    char suffix[512];
    g_pcShaderMan->BuildCacheSuffix(suffix, sizeof(suffix));
    StrAssign(&m_strName, (std::string(file) + suffix).c_str());

    g_pcFastLoadCache->Push(m_strName, file);
    if (g_pcFastLoadCache->IsReading())
        LoadCache();
    else
        LoadFile(file);
    g_pcFastLoadCache->Pop();
}

CModel::~CModel() {
    std::free(m_strName);
    m_strName = nullptr;
    delete[] m_pNodes;
    delete[] m_pMeshes;
}

SObjectNode* CModel::FindNode(const char* name) {
    for (uint32_t i = 0; i < m_nNodes; ++i)
        if (StrEqual(m_pNodes[i].m_strName, name)) return &m_pNodes[i];
    return nullptr;
}

void CModel::LoadFile(const char* file) {
    CVFSFile* f = g_pcVFS->Open(file);
    if (!f) FailReportHere("Failed to load model from \"%s\"!", file);

    char magic[4];
    f->Read(magic, sizeof(magic), 1);
    if (std::memcmp(magic, "BMO ", 4) != 0) FailReportHere("CModel::CModel - \"%s\" not a BMO file!", file);
    const uint16_t version = f->ReadU16();
    if (version > l_nMaxVersion) FailReportHere("Unsupported version %d.%02d", version >> 8, version & 0xFF);

    char name[l_nNameSize];
    f->ReadString(name);  // the model's own name is not used
    ReadNodes(f, version, file);
    ReadMeshes(f, version, file);
    g_pcVFS->Close(f);
    WriteCache();
}

// The tree in pre-order: each node is followed by its children. The count stack holds the
// nodes still to come on each open level, the parent stack the node they belong to.
void CModel::ReadNodes(CVFSFile* f, uint16_t version, const char* file) {
    const int32_t count = bmo::ReadCount(f, version);
    if (count < 0) FailReportHere("Bad node count %d in \"%s\"!", count, file);
    const int32_t roots = bmo::ReadCount(f, version);
    if (roots < 0) FailReportHere("Bad root count %d in \"%s\"!", roots, file);
    f->CheckLeft(static_cast<uint64_t>(count) * SmallestNodeEntry(version));
    m_nNodes = static_cast<uint32_t>(count);
    m_pNodes = new SObjectNode[m_nNodes];

    int32_t remaining[l_nStackSize];
    SObjectNode* parents[l_nStackSize];
    int32_t t = 0;
    remaining[0] = roots;
    parents[0] = nullptr;
    uint32_t i = 0;
    while (t >= 0) {
        if (i == m_nNodes) FailReportHere("Node tree of \"%s\" holds more than %d nodes!", file, count);
        SObjectNode& node = m_pNodes[i++];
        char name[l_nNameSize];
        f->ReadString(name);
        node.m_strName = StrDup(name);
        node.m_vPivot = ReadVector(f);
        if (version >= 0x202) {
            node.m_nRecords = f->ReadU8();
            if (node.m_nRecords > 0) node.m_pRecords = new SNodeRecord[node.m_nRecords];
            for (uint32_t k = 0; k < node.m_nRecords; ++k) {
                node.m_pRecords[k].m_vValue = ReadVector(f);
                node.m_pRecords[k].m_fValue = f->ReadF32();
            }
        }
        node.m_pParent = parents[t];

        const int32_t children = bmo::ReadCount(f, version);
        if (children < 0) FailReportHere("Bad child count %d in \"%s\"!", children, file);
        if (children > 0) {
            if (t == l_nStackSize - 1)
                FailReportHere("Node tree of \"%s\" is deeper than %d levels!", file, l_nStackSize);
            ++t;
            remaining[t] = children;
            parents[t] = &node;
        } else {
            do {
                if (--remaining[t] != 0) break;
                --t;
            } while (t >= 0);
        }
    }
    if (i < m_nNodes) FailReportHere("Node tree of \"%s\" holds %u nodes, not %d!", file, i, count);
}

void CModel::ReadMeshes(CVFSFile* f, uint16_t version, const char* file) {
    m_nMeshes = f->ReadU16();
    f->CheckLeft(static_cast<uint64_t>(m_nMeshes) * SmallestMeshHeader(version));
    m_pMeshes = new SMeshPart[m_nMeshes];

    const uint32_t entry = bmo::VertexEntrySize(version, false);
    uint64_t vertexBytes = 0;
    for (uint32_t m = 0; m < m_nMeshes; ++m) {
        SMeshPart& part = m_pMeshes[m];
        char material[l_nNameSize];
        f->ReadString(material);
        part.m_pcShader = g_pcShaderMan->GetShader(material);
        part.m_nNodeIndices = f->ReadU8();
        part.m_pNodeIndices = new uint32_t[part.m_nNodeIndices];
        for (uint32_t k = 0; k < part.m_nNodeIndices; ++k)
            part.m_pNodeIndices[k] = static_cast<uint32_t>(bmo::ReadCount(f, version));
        const uint8_t flags = f->ReadU8();
        const int32_t vertices = bmo::ReadVertexCount(f, version);
        if (vertices < 0) FailReportHere("Bad vertex count %d in \"%s\"!", vertices, file);
        // The vertices of every mesh follow the headers: together they must fit the rest.
        vertexBytes += static_cast<uint64_t>(vertices) * entry;
        f->CheckLeft(vertexBytes);
        part.m_pData = part.m_pcShader->DataInit(static_cast<uint32_t>(vertices), flags);
    }

    for (uint32_t m = 0; m < m_nMeshes; ++m) {
        SMeshPart& part = m_pMeshes[m];
        const uint32_t n = part.m_pcShader->DataGetSize(part.m_pData);
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t bytes[40];
            f->Read(bytes, entry, 1);
            const CVector3 pos(LoadLittleEndianF32(bytes), LoadLittleEndianF32(bytes + 4),
                               LoadLittleEndianF32(bytes + 8));
            const uint8_t* c = bytes + 32;
            part.m_pcShader->DataAddVertex(part.m_pData, pos.x, pos.y, pos.z, LoadLittleEndianF32(bytes + 12),
                                           LoadLittleEndianF32(bytes + 16), LoadLittleEndianF32(bytes + 20), c[0],
                                           c[1], c[2], c[3], LoadLittleEndianF32(bytes + 24),
                                           LoadLittleEndianF32(bytes + 28));
            m_vMax = m_vMax.Max(pos);
            m_vMin = m_vMin.Min(pos);
        }
        part.m_pcShader->DataDone(part.m_pData);
    }
}

void CModel::WriteCache() const {
    CFastLoadCache* c = g_pcFastLoadCache;
    WriteCachedVector(m_vMax);
    WriteCachedVector(m_vMin);
    c->WriteU32(m_nNodes);
    for (uint32_t i = 0; i < m_nNodes; ++i) {
        const SObjectNode& node = m_pNodes[i];
        c->WriteString(node.m_strName);
        WriteCachedVector(node.m_vPivot);
        c->WriteU32(node.m_pParent ? static_cast<uint32_t>(node.m_pParent - m_pNodes) : l_nNoParent);
        c->WriteU32(node.m_nRecords);
        for (uint32_t k = 0; k < node.m_nRecords; ++k) {
            WriteCachedVector(node.m_pRecords[k].m_vValue);
            c->WriteF32(node.m_pRecords[k].m_fValue);
        }
    }
    c->WriteU32(m_nMeshes);
    for (uint32_t m = 0; m < m_nMeshes; ++m) {
        const SMeshPart& part = m_pMeshes[m];
        c->WriteU32(part.m_nNodeIndices);
        // The first eight indices in a block of eight slots, the unused ones zero; any
        // further ones after the block.
        for (uint32_t k = 0; k < l_nIndexSlots; ++k) c->WriteU32(k < part.m_nNodeIndices ? part.m_pNodeIndices[k] : 0);
        for (uint32_t k = l_nIndexSlots; k < part.m_nNodeIndices; ++k) c->WriteU32(part.m_pNodeIndices[k]);
        c->WriteString(part.m_pcShader->GetName());
        part.m_pcShader->DataSave(part.m_pData);
    }
}

void CModel::BadRecord() const { FailReportHere("Bad cache record for \"%s\"!", m_strName); }

void CModel::LoadCache() {
    CFastLoadCache* c = g_pcFastLoadCache;
    m_vMax = ReadCachedVector();
    m_vMin = ReadCachedVector();

    const uint32_t nodes = c->ReadU32();
    c->CheckLeft(static_cast<uint64_t>(nodes) * l_nSmallestCachedNode);
    m_nNodes = nodes;
    m_pNodes = new SObjectNode[m_nNodes];
    for (uint32_t i = 0; i < m_nNodes; ++i) {
        SObjectNode& node = m_pNodes[i];
        node.m_strName = c->ReadString();
        node.m_vPivot = ReadCachedVector();
        // A parent comes before its children, so any other index would point outside the
        // array or make a cycle.
        const uint32_t parent = c->ReadU32();
        if (parent != l_nNoParent && parent >= i) BadRecord();
        node.m_pParent = parent == l_nNoParent ? nullptr : &m_pNodes[parent];
        const uint32_t records = c->ReadU32();
        if (records > 255) BadRecord();
        c->CheckLeft(records * 16ull);
        node.m_nRecords = static_cast<uint8_t>(records);
        if (records > 0) node.m_pRecords = new SNodeRecord[records];
        for (uint32_t k = 0; k < records; ++k) {
            node.m_pRecords[k].m_vValue = ReadCachedVector();
            node.m_pRecords[k].m_fValue = c->ReadF32();
        }
    }

    const uint32_t meshes = c->ReadU32();
    c->CheckLeft(static_cast<uint64_t>(meshes) * l_nSmallestCachedMesh);
    m_nMeshes = meshes;
    m_pMeshes = new SMeshPart[m_nMeshes];
    for (uint32_t m = 0; m < m_nMeshes; ++m) {
        SMeshPart& part = m_pMeshes[m];
        const uint32_t n = c->ReadU32();
        if (n > 255) BadRecord();
        uint32_t slots[l_nIndexSlots];
        for (uint32_t& slot : slots) slot = c->ReadU32();
        c->CheckLeft(n > l_nIndexSlots ? (n - l_nIndexSlots) * 4ull : 0);
        part.m_nNodeIndices = n;
        part.m_pNodeIndices = new uint32_t[n];
        for (uint32_t k = 0; k < n; ++k) part.m_pNodeIndices[k] = k < l_nIndexSlots ? slots[k] : c->ReadU32();
        char shader[l_nNameSize];
        c->ReadString(shader, sizeof(shader));
        part.m_pcShader = g_pcShaderMan->GetShader(shader);
        part.m_pData = part.m_pcShader->DataLoad();
    }
}
