// The shader interface's base and the data operations that every shader class shares:
// records, their vertex buffers, and their fast-load cache record.
#include "vorn/cshader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/littleendian.h"
#include "tests/support/bytewriter.h"
#include "tests/support/leakcheck.h"
#include "tests/support/patterns.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/cfastloadcache.h"
#include "vorn/directx/cd3ddeviceresources.h"

namespace {

// A shader class of the smallest kind: a 16-byte vertex of position and colour.
class CTestShader : public CShader {
public:
    struct SVertex {
        // Three 4-byte floats and a 4-byte colour make 16. This is the stride of a vertex in the
        // cache record, so a record of 7 vertices takes 4 + 7 * 16 = 116 bytes.
        static constexpr uint32_t s_nSize = 16;
        float x, y, z;
        uint32_t diffuse;
    };
    static constexpr uint32_t FVF = 0x42;

    explicit CTestShader(const char* name) : CShader(name, nullptr, 0.0f) {}

    SShaderData* DataInit(uint32_t count, uint8_t) override { return InitVertices<SVertex>(count); }
    // The normal, the other three colour bytes and the texture coordinates are dropped. c0 lands
    // in the low byte of diffuse, so colour k reads back as the plain number k.
    SShaderData* DataAddVertex(SShaderData* sd, float x, float y, float z, float, float, float, uint8_t c0, uint8_t,
                               uint8_t, uint8_t, float, float) override {
        // NextVertex ends the program when the record is full or already built, so the write below
        // has a slot of its own.
        SVertex& vertex = NextVertex<SVertex>(sd);
        vertex = SVertex{x, y, z, c0};
        return sd;
    }
    int32_t DataDone(SShaderData* sd) override { return BuildVertices<SVertex>(sd, FVF); }
    SShaderData* DataLoad() override { return LoadVertices(FVF, SVertex::s_nSize); }
    void DataSave(SShaderData* sd) override { SaveVertices(sd, SVertex::s_nSize); }
    void DataFree(SShaderData* sd) override { FreeVertices<SVertex>(sd); }
    uint32_t DataGetSize(SShaderData* sd) override { return sd->size; }
    void RenderBegin() override {}
    void RenderData(SShaderData*) override {}
    void RenderEnd() override {}
};

// The bytes of vertex k as the shader above stores it: (k, k + 0.5, -k) and colour k.
std::vector<uint8_t> VertexBytes(uint32_t first, uint32_t count) {
    CByteWriter w;
    // For first = 1 and count = 1 this writes 1.0, 1.5, -1.0 and 1, 16 bytes in all.
    for (uint32_t k = first; k < first + count; ++k) {
        w.F32(static_cast<float>(k));
        w.F32(k + 0.5f);
        // Cast first, then negated: vertex 0 gets -0.0, whose sign bit is set. Filled forms z the
        // same way, and since bytes are compared, a plain 0.0 on one side would fail the test.
        w.F32(-static_cast<float>(k));
        w.U32(k);
    }
    return w.Data();
}

// Reserves room for size vertices but fills in only as many as added says, so a test can leave a
// record part full. The colour is cut to 8 bits while VertexBytes writes k whole, so the two agree
// up to 256 vertices. The caller frees the record with DataFree.
SShaderData* Filled(CShader& shader, uint32_t size, uint32_t added) {
    SShaderData* sd = shader.DataInit(size, 0);
    for (uint32_t k = 0; k < added; ++k)
        shader.DataAddVertex(sd, static_cast<float>(k), k + 0.5f, -static_cast<float>(k), 0, 0, 0,
                             static_cast<uint8_t>(k), 0, 0, 0, 0, 0);
    return sd;
}

class ShaderDataTest : public CShaderTest {
protected:
    // Writes the record into the cache level of the name, as a loader would.
    void Save(CShader& shader, SShaderData* sd) {
        // DataSave is given no name, so the level has to be open around it. The check below
        // expects a level that writes, one that has found no record to read.
        g_pcFastLoadCache->Push("mesh");
        ASSERT_FALSE(g_pcFastLoadCache->IsReading());
        shader.DataSave(sd);
        g_pcFastLoadCache->Pop();
    }
    // Reads a record back from the level in a later run.
    SShaderData* Load(CShader& shader) {
        // The new run comes before Push, so that the level opens on the record Save left and reads
        // instead of writing.
        NewRun();
        g_pcFastLoadCache->Push("mesh");
        EXPECT_TRUE(g_pcFastLoadCache->IsReading());
        SShaderData* sd = shader.DataLoad();
        g_pcFastLoadCache->Pop();
        return sd;
    }

    CTestShader m_cShader{"Stone"};
};

TEST_F(ShaderDataTest, ANewShaderHasOneReferenceAndACopyOfItsName) {
    // A writable array, so that the text can be changed under the shader: had it kept the pointer,
    // its name would now be "Slate!". Both words have six letters and fit the array.
    char name[] = "Marble";
    CTestShader shader(name);
    std::strcpy(name, "Slate!");
    EXPECT_STREQ(shader.GetName(), "Marble");
    EXPECT_EQ(shader.ref_count, 1);
    // 7 is the middle of the range 0 to 14, with as much room to draw earlier as later.
    EXPECT_EQ(shader.m_nPriority, 7);
    EXPECT_EQ(shader.m_pRenderQueue, nullptr);
    EXPECT_EQ(shader.m_pNextInCollection, nullptr);
}

TEST_F(ShaderDataTest, PrioritiesRunFrom0To14) {
    for (int32_t priority : {0, 3, 14}) {
        m_cShader.SetPriority(priority);
        EXPECT_EQ(m_cShader.m_nPriority, priority);
    }
    // 15 is the first value above the range and -1 the first below it. Each death happens in a
    // child process, so the shader here keeps priority 14.
    for (int32_t priority : {15, 16, -1, INT32_MIN})
        EXPECT_DEATH(m_cShader.SetPriority(priority), ReportPattern("Bad parameter!")) << priority;
}

TEST_F(ShaderDataTest, EveryThirdVertexMakesATriangle) {
    struct {
        uint32_t vertices;
        int32_t triangles;
    } cases[] = {{3, 1}, {7, 2}, {2, 0}, {9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        SShaderData* sd = Filled(m_cShader, c.vertices, c.vertices);
        EXPECT_EQ(sd->vertexNum, static_cast<int32_t>(c.vertices));
        // Whole triangles are returned: 7 / 3 = 2, with one vertex left over. vertexNum changes
        // its meaning here, from vertices added to triangles, while size stays the vertex count.
        EXPECT_EQ(m_cShader.DataDone(sd), c.triangles);
        EXPECT_EQ(sd->vertexNum, c.triangles);
        EXPECT_EQ(sd->vertices, nullptr);
        EXPECT_EQ(m_cShader.DataGetSize(sd), c.vertices);
        // Every vertex is in the buffer, drawn or not.
        ASSERT_NE(sd->vertexBuffer, nullptr);
        EXPECT_EQ(sd->vertexBuffer->fvf, CTestShader::FVF);
        EXPECT_EQ(BufferBytes(sd->vertexBuffer->GetHandle()), VertexBytes(0, c.vertices));
        m_cShader.DataFree(sd);
    }
    EXPECT_EQ(Resources(), 0u);
}

TEST_F(ShaderDataTest, NoVertexPastTheCountAndNoneAfterTheBuild) {
    SShaderData* sd = Filled(m_cShader, 3, 3);
    EXPECT_DEATH(m_cShader.DataAddVertex(sd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                 ReportPattern("Index exceeds supplied with DataInit"));
    // After this vertexNum is 1 and size is 3, so comparing the two would let another vertex in.
    // The refusal below has to notice the missing array too.
    m_cShader.DataDone(sd);
    // The count is now the triangles', below the size, and the array is gone.
    EXPECT_DEATH(m_cShader.DataAddVertex(sd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                 ReportPattern("Index exceeds supplied with DataInit"));
    // A second build changes nothing.
    EXPECT_EQ(m_cShader.DataDone(sd), 1);
    // Still one buffer: the second DataDone returned the count without making another.
    EXPECT_EQ(Resources(), 1u);
    m_cShader.DataFree(sd);
}

TEST_F(ShaderDataTest, ARecordWithoutVerticesHasNoBuffer) {
    SShaderData* sd = m_cShader.DataInit(0, 2);
    EXPECT_EQ(m_cShader.DataDone(sd), 0);
    EXPECT_EQ(sd->vertexBuffer, nullptr);
    EXPECT_EQ(Resources(), 0u);
    Save(m_cShader, sd);
    // Just the count, with no vertices after it. The empty record is written all the same, so a
    // later run gets a record of size 0 and not a null pointer.
    EXPECT_EQ(CacheFile("mesh"), (std::vector<uint8_t>{0, 0, 0, 0}));
    m_cShader.DataFree(sd);
    SShaderData* loaded = Load(m_cShader);
    EXPECT_EQ(loaded->size, 0u);
    EXPECT_EQ(loaded->vertexNum, 0);
    EXPECT_EQ(loaded->vertexBuffer, nullptr);
    m_cShader.DataFree(loaded);
}

TEST_F(ShaderDataTest, FreeingTakesTheArrayTheBufferAndTheRecord) {
    // Before the build, after it, and no record at all.
    m_cShader.DataFree(Filled(m_cShader, 6, 2));
    SShaderData* built = Filled(m_cShader, 6, 6);
    m_cShader.DataDone(built);
    EXPECT_EQ(Resources(), 1u);
    m_cShader.DataFree(built);
    m_cShader.DataFree(nullptr);
    EXPECT_EQ(Resources(), 0u);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    ExpectNoLeaks();
}

TEST_F(ShaderDataTest, ASavedRecordLoadsInALaterRunAsItWasBuilt) {
    SShaderData* sd = Filled(m_cShader, 7, 7);
    m_cShader.DataDone(sd);
    Save(m_cShader, sd);
    // The count, then the vertices field by field, little-endian.
    std::vector<uint8_t> expected = {7, 0, 0, 0};
    const std::vector<uint8_t> vertices = VertexBytes(0, 7);
    expected.insert(expected.end(), vertices.begin(), vertices.end());
    EXPECT_EQ(CacheFile("mesh"), expected);

    SShaderData* loaded = Load(m_cShader);
    EXPECT_EQ(loaded->size, 7u);
    EXPECT_EQ(m_cShader.DataGetSize(loaded), 7u);
    // The triangle count is not in the file; it is worked out again from the 7 vertices.
    EXPECT_EQ(loaded->vertexNum, 2);
    EXPECT_EQ(loaded->vertices, nullptr);
    ASSERT_NE(loaded->vertexBuffer, nullptr);
    EXPECT_EQ(loaded->vertexBuffer->fvf, CTestShader::FVF);
    // sd was built before the new run and its buffer is still alive, so the two buffers can be
    // compared directly.
    EXPECT_EQ(BufferBytes(loaded->vertexBuffer->GetHandle()), BufferBytes(sd->vertexBuffer->GetHandle()));
    m_cShader.DataFree(sd);
    m_cShader.DataFree(loaded);
}

TEST_F(ShaderDataTest, AnUnderFilledRecordSavesTheVerticesItHas) {
    SShaderData* sd = Filled(m_cShader, 6, 4);
    EXPECT_EQ(m_cShader.DataDone(sd), 1);
    EXPECT_EQ(BufferBytes(sd->vertexBuffer->GetHandle()), VertexBytes(0, 4));
    Save(m_cShader, sd);
    m_cShader.DataFree(sd);
    EXPECT_EQ(CacheFile("mesh").size(), 4u + 4 * CTestShader::SVertex::s_nSize);
    SShaderData* loaded = Load(m_cShader);
    // The room reserved for 6 is forgotten: the file's count is the 4 vertices added, which make 4
    // / 3 = 1 triangle.
    EXPECT_EQ(loaded->size, 4u);
    EXPECT_EQ(loaded->vertexNum, 1);
    EXPECT_EQ(BufferBytes(loaded->vertexBuffer->GetHandle()), VertexBytes(0, 4));
    m_cShader.DataFree(loaded);
}

TEST_F(ShaderDataTest, ACountBeyondTheCacheFileIsRefusedBeforeAnythingIsAllocated) {
    // The file holds 32 bytes of vertices, and 3 would need 48. The large counts wrap when
    // multiplied in 32 bits: 0x10000000 * 16 becomes 0, which would seem to fit any file, and
    // 0xFFFFFFFF * 16 becomes 0xFFFFFFF0.
    for (uint32_t count : {3u, 1000u, 0x10000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        CByteWriter w;
        w.U32(count);
        const std::vector<uint8_t> vertices = VertexBytes(0, 2);
        w.Bytes(vertices);
        WriteCacheFile("mesh", w.Data());
        EXPECT_DEATH(Load(m_cShader), ReportPattern("End of file passed!"));
    }
    EXPECT_EQ(Resources(), 0u);
}

}  // namespace
