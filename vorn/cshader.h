// The shader interface: one shared, reference-counted shader per material, through
// which models and scenes build the vertex data of their meshes (one SShaderData record
// per mesh, turned into a device vertex buffer) and through which the shader manager's
// render collections draw it.
#pragma once

#include <cstdint>

class CParser;
class CResource_VertexBuffer;

// A shader's per-mesh record, made and deleted by the shader that owns it.
struct SShaderData {
    SShaderData() : next(nullptr), size(0), vertices(nullptr), vertexBuffer(nullptr), vertexNum(0), queued(0) {}

    // Link of the owning shader's render queue; written by the shader manager only.
    SShaderData* next;
    // The vertex count given to DataInit or read by DataLoad.
    uint32_t size;
    // size vertex records of the shader's class while vertices are added; null once
    // DataDone has built the buffer.
    void* vertices;
    // Null until DataDone or DataLoad, and for a record without vertices.
    CResource_VertexBuffer* vertexBuffer;
    // While vertices are added, their count; afterwards the number of triangles drawn,
    // the vertex count divided by 3.
    int32_t vertexNum;
    // Set while the record is queued in a render collection, so that it is queued once.
    uint8_t queued;
};

class CShader {
public:
    // The base of every concrete shader: one reference, no queue, priority 7 and a copy
    // of the name. The parser and version are the concrete constructor's, which reads
    // the rest of the material from them.
    CShader(const char* name, CParser* parser, float version);
    virtual ~CShader();
    CShader(const CShader&) = delete;
    CShader& operator=(const CShader&) = delete;

    // A new record for count vertices; the flags are the mesh's and unused.
    virtual SShaderData* DataInit(uint32_t count, uint8_t flags) = 0;
    // Writes the next vertex in the class's layout; the colour bytes come in file order.
    virtual SShaderData* DataAddVertex(SShaderData* sd, float x, float y, float z, float nx, float ny, float nz,
                                       uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, float u, float v) = 0;
    // Builds the vertex buffer from the vertices added and returns the triangle count.
    virtual int32_t DataDone(SShaderData* sd) = 0;
    // A new record from the cache level on top, as DataSave wrote it.
    virtual SShaderData* DataLoad() = 0;
    // Writes the record to the cache level on top: the vertex count and the vertices.
    virtual void DataSave(SShaderData* sd) = 0;
    // Frees the record and its vertex buffer; null is ignored.
    virtual void DataFree(SShaderData* sd) = 0;
    virtual uint32_t DataGetSize(SShaderData* sd) = 0;
    // Sets what the queued records need, once before they are drawn.
    virtual void RenderBegin() = 0;
    virtual void RenderData(SShaderData* sd) = 0;
    virtual void RenderEnd() = 0;

    const char* GetName() const { return m_strName; }
    // 0 to 14; anything else is "Bad parameter!".
    void SetPriority(int32_t priority);

    int32_t ref_count;
    // The records queued for the current render collection, newest first.
    SShaderData* m_pRenderQueue;
    // The next shader of the manager's collection; meaningful while the queue is not empty.
    CShader* m_pNextInCollection;
    int32_t m_nPriority;
    // The material name the shader was requested under (C heap).
    char* m_strName;

protected:
    // The data operations that the classes share, for their vertex record Vertex: a plain
    // record of Vertex::s_nSize bytes made only of 32-bit fields, which is how it lies in
    // a vertex buffer and, field by field in little-endian order, in the cache.
    template <class Vertex>
    static SShaderData* InitVertices(uint32_t count) {
        CheckVertexCount(count, Vertex::s_nSize);
        SShaderData* sd = new SShaderData;
        sd->size = count;
        sd->vertices = new Vertex[count];
        return sd;
    }
    // The record's next vertex slot, counted.
    template <class Vertex>
    static Vertex& NextVertex(SShaderData* sd) {
        CheckVertexRoom(sd);
        return static_cast<Vertex*>(sd->vertices)[sd->vertexNum++];
    }
    template <class Vertex>
    static int32_t BuildVertices(SShaderData* sd, uint32_t fvf) {
        Vertex* vertices = static_cast<Vertex*>(sd->vertices);
        if (!vertices) return sd->vertexNum;
        BuildBuffer(sd, vertices, fvf, Vertex::s_nSize);
        sd->vertices = nullptr;
        delete[] vertices;
        return sd->vertexNum;
    }
    template <class Vertex>
    void FreeVertices(SShaderData* sd) {
        if (!sd) return;
        delete[] static_cast<Vertex*>(sd->vertices);
        sd->vertices = nullptr;
        FreeRecord(sd);
    }
    static void SaveVertices(const SShaderData* sd, uint32_t vertexSize);
    static SShaderData* LoadVertices(uint32_t fvf, uint32_t vertexSize);

private:
    static void CheckVertexCount(uint32_t count, uint32_t vertexSize);
    static void CheckVertexRoom(const SShaderData* sd);
    static void BuildBuffer(SShaderData* sd, const void* vertices, uint32_t fvf, uint32_t vertexSize);
    // Frees the vertex buffer and the record, which holds no vertex array any more.
    void FreeRecord(SShaderData* sd);
};
