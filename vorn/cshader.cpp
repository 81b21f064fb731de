#include "vorn/cshader.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/littleendian.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cshadermanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

namespace {

// Vertices go to and from the cache in blocks of this many bytes, converted word by word.
const uint32_t l_nBlockBytes = 4096;

}  // namespace

CShader::CShader(const char* name, CParser*, float)
    : ref_count(1), m_pRenderQueue(nullptr), m_pNextInCollection(nullptr), m_nPriority(7), m_strName(StrDup(name)) {}

CShader::~CShader() {
    std::free(m_strName);
    m_strName = nullptr;
}

void CShader::SetPriority(int32_t priority) {
    // The sorted render has a list per priority; a priority outside them would index
    // past the lists.
    if (priority < 0 || priority >= 15) FailReportHere("%s", "Bad parameter!");
    m_nPriority = priority;
}

void CShader::CheckVertexCount(uint32_t count, uint32_t vertexSize) {
    // The vertices must fit one vertex buffer, whose size is 32 bits.
    FailCheckMemory(static_cast<uint64_t>(count) * vertexSize <= UINT32_MAX);
}

void CShader::CheckVertexRoom(const SShaderData* sd) {
    // A record that was built has no vertex array left to write into.
    if (!sd->vertices || sd->vertexNum >= static_cast<int32_t>(sd->size))
        FailReportHere("%s", "Index exceeds supplied with DataInit");
}

void CShader::BuildBuffer(SShaderData* sd, const void* vertices, uint32_t fvf, uint32_t vertexSize) {
    // A record without vertices gets no buffer and draws nothing.
    if (sd->vertexNum > 0)
        sd->vertexBuffer = g_pcDeviceResources->AddVertexBuffer(vertices, fvf, static_cast<uint32_t>(sd->vertexNum) * vertexSize);
    sd->vertexNum /= 3;
}

void CShader::FreeRecord(SShaderData* sd) {
    // A record freed while queued leaves the collection first.
    if (sd->queued && g_pcShaderMan) g_pcShaderMan->RemoveFromCollection(this, sd);
    if (sd->vertexBuffer) g_pcDeviceResources->RemoveResource(sd->vertexBuffer);
    delete sd;
}

void CShader::SaveVertices(const SShaderData* sd, uint32_t vertexSize) {
    // The vertices are the buffer's own copy: the record's array is gone once built, and
    // the buffer holds the vertices that were added, which may be fewer than size.
    const CResource_VertexBuffer* vb = sd->vertexBuffer;
    const uint32_t count = vb ? vb->size / vertexSize : 0;
    g_pcFastLoadCache->WriteU32(count);
    const uint8_t* from = vb ? static_cast<const uint8_t*>(vb->data) : nullptr;
    const uint32_t bytes = count * vertexSize;
    uint8_t block[l_nBlockBytes];
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t n = bytes - done < l_nBlockBytes ? bytes - done : l_nBlockBytes;
        for (uint32_t k = 0; k < n; k += 4) {
            uint32_t word;
            std::memcpy(&word, from + done + k, 4);
            StoreLittleEndian32(block + k, word);
        }
        g_pcFastLoadCache->Write(block, n);
        done += n;
    }
}

SShaderData* CShader::LoadVertices(uint32_t fvf, uint32_t vertexSize) {
    const uint32_t count = g_pcFastLoadCache->ReadU32();
    // The count comes from a file: the vertices must be there before anything is
    // allocated for them.
    const uint64_t bytes = static_cast<uint64_t>(count) * vertexSize;
    if (bytes > g_pcFastLoadCache->ReadBytesLeft()) FailReportHere("%s", "End of file passed!");
    SShaderData* sd = new SShaderData;
    sd->size = count;
    sd->vertexNum = static_cast<int32_t>(count);
    if (bytes == 0) {
        sd->vertexNum = 0;
        return sd;
    }
    void* p = std::malloc(static_cast<size_t>(bytes));
    FailAssert(p!=NULL);
    FailCheckMemory(p);
    g_pcFastLoadCache->Read(p, static_cast<uint32_t>(bytes));
    uint8_t* word = static_cast<uint8_t*>(p);
    for (uint64_t k = 0; k < bytes; k += 4) {
        uint32_t v;
        std::memcpy(&v, word + k, 4);
        v = FromLittleEndian(v);
        std::memcpy(word + k, &v, 4);
    }
    BuildBuffer(sd, p, fvf, vertexSize);
    std::free(p);
    return sd;
}
