// The headless device's vertex input and draws: texture-stage states, the vertex format,
// streams and DrawPrimitive, which draws only what lies inside its stream's buffer.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/d3d9/d3d9test.h"

namespace {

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

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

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

    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(7, D3DTSS_CONSTANT, 0x11223344u), D3D_OK);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 7, D3DTSS_CONSTANT), 0x11223344u);

    // A stage past the last and a state the interface does not have are refused, untraced.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 0), D3DERR_INVALIDCALL);
    PlatformD3DForceResult("IDirect3DDevice9::SetTextureStageState", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetTextureStageState(0, 3, 0)", "SetTextureStageState(7, 32, 287454020)"}));

    D3DPRESENT_PARAMETERS pp = Parameters(true);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 0, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(PlatformD3DTextureStageState(device, 7, D3DTSS_CONSTANT), 0u);
}

TEST_F(D3D9Test, StreamsHoldTheirBufferWithoutAReference) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 72);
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
    EXPECT_EQ(References(buffer), 1u);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"SetFVF(322)", "SetStreamSource(0, " + BufferName(buffer) + ", 12, 24)",
                                         "SetStreamSourceFreq(0, 1)", "SetStreamSourceFreq(1, 2147483649)"}));

    // Out-of-range streams, settings without a count or with both kinds of data.
    EXPECT_EQ(device->SetStreamSource(16, buffer, 0, 24), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(16, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA | 1),
              D3DERR_INVALIDCALL);

    // Freeing the buffer empties its stream; null unbinds.
    buffer->Release();
    EXPECT_EQ(Info(device).streams[0].buffer, nullptr);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(PlatformD3DTrace().back(), "SetStreamSource(0, NULL, 0, 0)");

    // A reset takes every stream and the vertex format back to the defaults.
    D3DPRESENT_PARAMETERS pp = Parameters(true);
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
    EXPECT_EQ(device->SetStreamSource(0, foreign, 0, 24), D3DERR_INVALIDCALL);
    EXPECT_EQ(Info(device).streams[0].buffer, nullptr);
    foreign->Release();
    other->Release();
}

// The largest count of each primitive type that ten vertices hold, and the vertices
// that count reads.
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
    for (const SDrawCase& c : {SDrawCase{D3DPT_POINTLIST, 10, 10}, SDrawCase{D3DPT_LINELIST, 5, 10},
                               SDrawCase{D3DPT_LINESTRIP, 9, 10}, SDrawCase{D3DPT_TRIANGLELIST, 3, 9},
                               SDrawCase{D3DPT_TRIANGLESTRIP, 8, 10}, SDrawCase{D3DPT_TRIANGLEFAN, 8, 10}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(device->DrawPrimitive(c.type, 0, c.most), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(c.type, 0, c.most + 1), D3DERR_INVALIDCALL);
        EXPECT_EQ(device->DrawPrimitive(c.type, 10 - c.vertices, c.most), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(c.type, 11 - c.vertices, c.most), D3DERR_INVALIDCALL);
        EXPECT_EQ(device->DrawPrimitive(c.type, 0xFFFFFFFFu, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    }
    // The stream's offset counts; a count of 0 is an empty draw at any vertex inside.
    ASSERT_EQ(device->SetStreamSource(0, buffer, stride, stride), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 7, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 9, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 10, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    buffer->Release();
}

TEST_F(D3D9Test, ADrawNeedsASceneAndAStreamAndNamesWhatItDraws) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexBuffer9* buffer = NewBuffer(device, 72);
    ASSERT_EQ(device->SetFVF(0x152), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, 36), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    PlatformD3DClearTrace();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);
    PlatformD3DForceResult("IDirect3DDevice9::DrawPrimitive", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"DrawPrimitive(4, 0, 0, " + BufferName(buffer) + ", 36, 338, no pass)"}));
    buffer->Release();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

}  // namespace
