// The headless device's vertex input and draws: texture-stage states, the vertex format,
// streams, DrawPrimitive, which draws only what lies inside its stream's buffer, and
// DrawPrimitiveUP; each draw keeps a copy of the vertices it read.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/d3d9/d3d9test.h"

namespace {

// Drives the device through its IDirect3DDevice9 methods and checks the outcome by three routes: a
// snapshot of device state, a text trace of accepted calls, and a list of recorded draws with
// their vertex bytes. The trace and the draw list are not tied to a device pointer, so a test that
// compares them whole first clears what its own setup put there. A draw needs BeginScene before it
// and, unless it reads from memory, a live buffer on stream 0. Buffers come from a small helper
// and belong to the test, which releases them itself, sometimes early to see the stream go empty.
SPlatformD3DDeviceInfo Info(IDirect3DDevice9* device) {
    SPlatformD3DDeviceInfo info = {};
    EXPECT_TRUE(PlatformD3DDeviceInfo(device, &info));
    return info;
}

std::string BufferName(IDirect3DVertexBuffer9* buffer) {
    SPlatformD3DBufferInfo info = {};
    EXPECT_TRUE(PlatformD3DBufferInfo(buffer, &info));
    return "buffer " + std::to_string(info.serial);
}

// Reads the count without changing it: AddRef raises it by one and Release returns the value after
// taking that one back. The caller must hold a reference, so that this Release is not the last.
ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The caller owns the single reference returned and must release it. The creation is itself
// traced, so a test that compares the whole trace clears it after calling this.
IDirect3DVertexBuffer9* NewBuffer(IDirect3DDevice9* device, UINT length) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    return buffer;
}

TEST_F(D3D9Test, TextureStageStatesStartAtTheirDefaultsAndAreKeptPerStage) {
    IDirect3DDevice9* device = Device();
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(PlatformD3DTextureStageState(device, 1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(PlatformD3DTextureStageState(device, 3, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(PlatformD3DTextureStageState(device, 5, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 5, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 5, D3DTSS_TEXCOORDINDEX), 5u);

    // State 3 is D3DTSS_COLORARG2 and D3DTA_DIFFUSE is 0, which is why the trace below reads (0,
    // 3, 0). Stage 1 is read back afterwards to show that stage 0's change did not spread.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(7, D3DTSS_CONSTANT, 0x11223344u), D3D_OK);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 7, D3DTSS_CONSTANT), 0x11223344u);

    // A stage past the last and a state the interface does not have are refused, untraced.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE), D3DERR_INVALIDCALL);
    // 12 falls in a gap of the D3DTSS numbering, between 11 and 22, so a plain upper bound on the
    // state would not catch it.
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 0), D3DERR_INVALIDCALL);
    // The forced failure must leave the state alone: the argument asks for D3DTA_TEXTURE, yet the
    // value read back is still the D3DTA_DIFFUSE set earlier.
    PlatformD3DForceResult("IDirect3DDevice9::SetTextureStageState", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetTextureStageState(0, 3, 0)", "SetTextureStageState(7, 32, 287454020)"}));

    D3DPRESENT_PARAMETERS pp = Parameters(true);
    // Both states changed above must be back at their defaults, one on the first stage and one on
    // the last.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 7, D3DTSS_CONSTANT), 0u);
}

TEST_F(D3D9Test, StreamsHoldTheirBufferWithoutAReference) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 72);
    // Drops the CreateVertexBuffer entry, so the comparison below can start at SetFVF.
    PlatformD3DClearTrace();
    EXPECT_EQ(Info(device).fvf, 0u);
    EXPECT_EQ(Info(device).streams[0].frequency, 1u);

    ASSERT_EQ(device->SetFVF(0x142), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 12, 24), D3D_OK);
    ASSERT_EQ(device->SetStreamSourceFreq(0, 1), D3D_OK);
    ASSERT_EQ(device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
    SPlatformD3DDeviceInfo info = Info(device);
    EXPECT_EQ(info.fvf, 0x142u);
    EXPECT_EQ(info.streams[0].buffer, buffer);
    EXPECT_EQ(info.streams[0].offset, 12u);
    EXPECT_EQ(info.streams[0].stride, 24u);
    EXPECT_EQ(info.streams[1].frequency, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    // Still 1 while the buffer is bound, so the test's own reference is the only one. The Release
    // further down therefore destroys the buffer although stream 0 still names it.
    EXPECT_EQ(References(buffer), 1u);
    // The trace prints numbers in decimal: 0x142 is 322, and the instance-data flag 0x80000000
    // with a count of 1 is 2147483649.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetFVF(322)", "SetStreamSource(0, " + BufferName(buffer) + ", 12, 24)",
                                         "SetStreamSourceFreq(0, 1)", "SetStreamSourceFreq(1, 2147483649)"}));

    // Out-of-range streams, settings without a count or with both kinds of data.
    EXPECT_EQ(device->SetStreamSource(16, buffer, 0, 24), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(16, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(0, 0), D3DERR_INVALIDCALL);
    // The flag alone leaves the count bits at 0, so this fails for the same reason as a plain 0.
    EXPECT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA | 1),
              D3DERR_INVALIDCALL);

    // Freeing the buffer empties its stream; null unbinds.
    buffer->Release();
    // As the stream holds no reference, the device has to forget the buffer when it dies, or this
    // pointer would dangle.
    EXPECT_EQ(Info(device).streams[0].buffer, nullptr);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(PlatformD3DTrace().back(), "SetStreamSource(0, NULL, 0, 0)");

    // A reset takes every stream and the vertex format back to the defaults.
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    // Direct3D 9 refuses a reset while resources of the default pool are alive, so the buffer has
    // to be gone by now.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(Info(device).fvf, 0u);
    EXPECT_EQ(Info(device).streams[1].frequency, 1u);
}

TEST_F(D3D9Test, AStreamTakesOnlyABufferOfItsOwnDevice) {
    IDirect3DDevice9* device = Device();
    D3DPRESENT_PARAMETERS pp = Parameters(true);
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(D3D()->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other),
              D3D_OK);
    IDirect3DVertexBuffer9* foreign = NewBuffer(other, 24);
    // The buffer is valid, and offset and stride would fit its 24 bytes; only its owner is wrong.
    // The refusal must also leave stream 0 empty.
    EXPECT_EQ(device->SetStreamSource(0, foreign, 0, 24), D3DERR_INVALIDCALL);
    EXPECT_EQ(Info(device).streams[0].buffer, nullptr);
    foreign->Release();
    other->Release();
}

// The largest count of each primitive type that ten vertices hold, and the vertices
// that count reads.
// A line list whose bytes, 2 x lines x stride, are 2^64 + 4.
const UINT l_nWrapLines = 2147549185u;
// With n = 2^32 + 2, twice the line count is n + 2^17 and this stride is n - 2^17. Their product
// is n squared less 2^34, which is 2^64 + 4. The cast in the assertion below makes the product 64
// bits wide, since twice the line count already exceeds 32 bits.
const UINT l_nWrapStride = 4294836226u;
static_assert(2 * static_cast<uint64_t>(l_nWrapLines) * l_nWrapStride == 4, "the line list wraps to 4 bytes");

struct SDrawCase {
    D3DPRIMITIVETYPE type;
    UINT most;
    UINT vertices;
};

TEST_F(D3D9Test, DrawsReachNoVertexPastTheBuffer) {
    IDirect3DDevice9* device = Device();
    const UINT stride = 8;
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 10 * stride);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, stride), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Three listed triangles read 9 of the 10 vertices and a fourth would need 12, so this is the
    // one row that leaves a vertex over.
    for (const SDrawCase& c : {SDrawCase{D3DPT_POINTLIST, 10, 10}, SDrawCase{D3DPT_LINELIST, 5, 10},
                               SDrawCase{D3DPT_LINESTRIP, 9, 10}, SDrawCase{D3DPT_TRIANGLELIST, 3, 9},
                               SDrawCase{D3DPT_TRIANGLESTRIP, 8, 10}, SDrawCase{D3DPT_TRIANGLEFAN, 8, 10}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(device->DrawPrimitive(c.type, 0, c.most), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(c.type, 0, c.most + 1), D3DERR_INVALIDCALL);
        // Starts at the last vertex from which the draw still fits: 0 for the rows that read ten
        // vertices, 1 for the triangle list, which then reads 1 to 9. The next call starts one
        // vertex later and must fail.
        EXPECT_EQ(device->DrawPrimitive(c.type, 10 - c.vertices, c.most), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(c.type, 11 - c.vertices, c.most), D3DERR_INVALIDCALL);
        // Start and count are both at the 32-bit limit, so a sum or product kept in 32 bits could
        // wrap to a small number and pass.
        EXPECT_EQ(device->DrawPrimitive(c.type, 0xFFFFFFFFu, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    }
    // The stream's offset counts; a count of 0 is an empty draw at any vertex inside.
    ASSERT_EQ(device->SetStreamSource(0, buffer, stride, stride), D3D_OK);
    // An offset of one stride leaves 9 vertices. Start 6 plus 3 ends exactly at 9, while start 7
    // would end at 10.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 7, 1), D3DERR_INVALIDCALL);
    // Start 9 is the very end of those 9 vertices: an empty draw may stand there, but not one
    // further on.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 9, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 10, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), 0, 1), D3DERR_INVALIDCALL);
    // Vertices times stride past 64 bits: l_nWrapLines lines of l_nWrapStride bytes come
    // to 2^64 + 4 bytes, which must not pass for 4.
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, l_nWrapStride), D3D_OK);
    // The buffer has 80 bytes, so a total wrapped to 4 would look as if it fitted.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, l_nWrapLines), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    buffer->Release();
}

TEST_F(D3D9Test, ADrawNeedsASceneAndAStreamAndNamesWhatItDraws) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 72);
    ASSERT_EQ(device->SetFVF(0x152), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, 36), D3D_OK);
    // Format and stream are already set and the count is 0, so the missing BeginScene is all that
    // can refuse this draw.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    PlatformD3DClearTrace();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);
    PlatformD3DForceResult("IDirect3DDevice9::DrawPrimitive", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_DRIVERINTERNALERROR);
    // Only the accepted draw appears, not the forced failure. The call's own arguments are
    // followed by the state it used: the buffer, stride 36 and format 0x152, which is 338.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"DrawPrimitive(4, 0, 0, " + BufferName(buffer) + ", 36, 338, no pass)"}));
    buffer->Release();
    // The same empty draw was accepted a moment ago; releasing the buffer emptied stream 0, and a
    // count of 0 does not excuse that.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(D3D9Test, ADrawFromAStreamKeepsTheVerticesItRead) {
    IDirect3DDevice9* device = Device();
    const UINT stride = 8;
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 10 * stride);
    uint8_t* bytes = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, reinterpret_cast<void**>(&bytes), 0), D3D_OK);
    // Each byte holds its own offset, 0 to 79, so a copy taken from the wrong place shows up by
    // value.
    for (UINT i = 0; i < 10 * stride; ++i) bytes[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetFVF(0x42), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, stride, stride), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // From the stream's offset and the start vertex on: vertices 3 to 8 of the buffer.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 2), D3D_OK);
    // An empty draw is recorded too, with no vertex bytes, which is why two draws are expected.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 0), D3D_OK);
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].count, 2u);
    EXPECT_EQ(draws[0].fvf, 0x42u);
    EXPECT_EQ(draws[0].stride, stride);
    EXPECT_EQ(draws[0].pass, "");
    std::vector<uint8_t> expected;
    // One vertex of offset plus start vertex 2 gives vertex 3, and two triangles read six
    // vertices, so the copy is bytes 24 to 71.
    for (UINT i = 3 * stride; i < 9 * stride; ++i) expected.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(draws[0].vertices, expected);
    EXPECT_TRUE(draws[1].vertices.empty());
    // A refused draw keeps nothing.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 3), D3DERR_INVALIDCALL);
    EXPECT_EQ(PlatformD3DDraws().size(), 2u);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    buffer->Release();
}

TEST_F(D3D9Test, ADrawFromMemoryKeepsTheVerticesItReadAndEmptiesStreamZero) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 72);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, 24), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(1, buffer, 0, 24), D3D_OK);
    ASSERT_EQ(device->SetFVF(0x42), D3D_OK);
    // Each primitive type reads its own number of vertices; the byte past them stays unread.
    uint8_t bytes[8 * 4 + 1];
    for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<uint8_t>(i);
    // Memory draws need a scene as well; this one is valid apart from coming before BeginScene.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, bytes, 4), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    PlatformD3DClearTrace();
    // Rows for eight vertices of 4 bytes. The two listed triangles read only six, so their copy
    // must stop at byte 24, and the last row checks that a count of 0 is accepted and kept with no
    // bytes.
    const SDrawCase cases[] = {{D3DPT_POINTLIST, 8, 8},     {D3DPT_LINELIST, 4, 8},      {D3DPT_LINESTRIP, 7, 8},
                               {D3DPT_TRIANGLELIST, 2, 6},  {D3DPT_TRIANGLESTRIP, 6, 8}, {D3DPT_TRIANGLEFAN, 6, 8},
                               {D3DPT_TRIANGLELIST, 0, 0}};
    Trace expected;
    for (const SDrawCase& c : cases) {
        ASSERT_EQ(device->DrawPrimitiveUP(c.type, c.most, bytes, 4), D3D_OK) << c.type;
        // Built with the platform's own formatter, so only the values are checked here. 66 is the
        // format 0x42; the memory's address is not part of the text.
        expected.push_back(PlatformD3DCallText("DrawPrimitiveUP", c.type, c.most, 4, 66, "no pass"));
    }
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), std::size(cases));
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].type, cases[i].type);
        EXPECT_EQ(draws[i].count, cases[i].most);
        EXPECT_EQ(draws[i].fvf, 0x42u);
        EXPECT_EQ(draws[i].stride, 4u);
        EXPECT_EQ(draws[i].vertices, std::vector<uint8_t>(bytes, bytes + cases[i].vertices * 4));
    }
    // Stream 0 is left empty, the others as they were: a draw from it now has nothing.
    SPlatformD3DDeviceInfo info = Info(device);
    EXPECT_EQ(info.streams[0].buffer, nullptr);
    EXPECT_EQ(info.streams[0].stride, 0u);
    EXPECT_EQ(info.streams[1].buffer, buffer);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);

    // Nothing to read from, no stride, a type that does not exist or more than a draw
    // reads: refused, not traced.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, nullptr, 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, bytes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(7), 1, bytes, 4), D3DERR_INVALIDCALL);
    // The device is not told how long the memory is, so an oversized request must be refused from
    // its count and stride alone, before a byte is read.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0xFFFFFFFFu, bytes, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, l_nWrapLines, bytes, l_nWrapStride), D3DERR_INVALIDCALL);
    // Still just the seven accepted draws: neither the refused memory draws nor the DrawPrimitive
    // on the emptied stream added an entry.
    EXPECT_EQ(PlatformD3DTrace(), expected);
    EXPECT_EQ(PlatformD3DDraws().size(), std::size(cases));
    // Clearing the trace clears the recorded draws with it.
    PlatformD3DClearTrace();
    EXPECT_TRUE(PlatformD3DDraws().empty());
    ASSERT_EQ(device->EndScene(), D3D_OK);
    buffer->Release();
}

TEST_F(D3D9Test, WithTracingOffCallsAndDrawsAreNotKept) {
    IDirect3DDevice9* device = Device();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    PlatformD3DClearTrace();
    uint8_t bytes[12] = {};
    PlatformD3DSetTracing(false);
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 24);
    // The draw must still succeed with tracing off; only the record of it is dropped. Three points
    // of 4 bytes use up the 12-byte array.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, bytes, 4), D3D_OK);
    PlatformD3DSetTracing(true);
    EXPECT_TRUE(PlatformD3DTrace().empty());
    EXPECT_TRUE(PlatformD3DDraws().empty());
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, bytes, 4), D3D_OK);
    // Exactly one entry: turning tracing on again does not bring back the buffer creation or the
    // draw made meanwhile.
    EXPECT_EQ(PlatformD3DTrace().size(), 1u);
    EXPECT_EQ(PlatformD3DDraws().size(), 1u);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    buffer->Release();
}

}  // namespace
