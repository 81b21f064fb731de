#include "vorn/directx/cd3ddeviceresources.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3dx/d3dx9shader.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/os/clock.h"
#include "vorn/cconsole.h"
#include "vorn/cloadscreen.h"
#include "vorn/cvfs.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

CD3DDeviceResources* g_pcDeviceResources = nullptr;
ID3DXEffectPool* pFxPool = nullptr;

namespace {

// Out of video memory, a buffer waits in 100 ms steps for memory to come free, but no
// longer than this: the thread that waits is the one that could free it.
const uint32_t l_nOutOfMemoryRetries = 50;

// Effect objects made so far, for their creation numbers.
std::atomic<uint32_t> l_nFxCreations{0};

// Resources build their objects on the device; without one the release build leaves
// the handle empty until the next OnResetDevice.
bool HaveDevice() {
    FailAssert(g_sDx.pD3DDevice);
    return g_sDx.pD3DDevice != nullptr;
}

// A malloc'd copy of size bytes, zeros when there are none to copy.
void* CopyOf(const void* source, size_t size) {
    void* copy = std::malloc(size ? size : 1);
    FailCheckMemory(copy);
    if (source)
        std::memcpy(copy, source, size);
    else
        std::memset(copy, 0, size);
    return copy;
}

// Creates a default-pool buffer, retrying while the device is out of memory, and fills
// it with the kept bytes.
template <class T, class Create>
void CreateBuffer(T*& handle, const void* data, uint32_t size, Create create) {
    HRESULT hr = create();
    for (uint32_t retry = 0; hr == E_OUTOFMEMORY && retry < l_nOutOfMemoryRetries; ++retry) {
        PlatformSleep(100);
        hr = create();
    }
    CheckResult(hr);
    void* dest = nullptr;
    CheckResult(handle->Lock(0,size,&dest,0 ));
    std::memcpy(dest, data, size);
    CheckResult(handle->Unlock());
}

// The length of a compiler message, for "%.*s".
int MessageLength(ID3DXBuffer* buffer) {
    return static_cast<int>(std::min<DWORD>(buffer->GetBufferSize(), INT32_MAX));
}

// The name joined to the file system's base; a path that does not fit is refused.
void MakeResourcePath(char (&path)[4096], const char* name) {
    if (!g_pcVFS) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    if (!g_pcVFS->MakePath(path, sizeof(path), name)) FailReportHere("String too long");
}

// The bytes of rows x width pixels of bpp bytes, refused past what an i32 counts.
size_t PixelBytes(int32_t rows, int32_t columns, uint32_t bpp) {
    const uint64_t bytes = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) * bpp;
    FailCheckMemory(bytes <= INT32_MAX);
    return static_cast<size_t>(bytes);
}

// Copies rows of a system-memory image into a locked level, each row and the row count
// cut to what both hold.
void CopyRows(const D3DLOCKED_RECT& lr, uint32_t levelRows, uint32_t levelRowBytes, const void* pixels,
              uint32_t rows, uint32_t rowBytes) {
    const uint32_t copiedRows = std::min(rows, levelRows);
    const uint32_t copied = std::min({rowBytes, static_cast<uint32_t>(lr.Pitch), levelRowBytes});
    for (uint32_t row = 0; row < copiedRows; ++row)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(row) * lr.Pitch,
                    static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * rowBytes, copied);
}

}  // namespace

CResource_VertexBuffer::CResource_VertexBuffer(const void* pData, uint32_t nFvf, uint32_t nSize)
    : size(nSize), fvf(nFvf), data(CopyOf(pData, nSize)) {
    CreateHandle();
}

CResource_VertexBuffer::~CResource_VertexBuffer() {
    FreeHandle();
    std::free(data);
}

void CResource_VertexBuffer::CreateHandle() {
    if (!HaveDevice()) return;
    // The reference rasteriser reads vertex buffers back.
    const DWORD usage = g_bRefDevice ? 0 : D3DUSAGE_WRITEONLY;
    CreateBuffer(handle, data, size, [&] {
        return g_sDx.pD3DDevice->CreateVertexBuffer(size, usage, fvf, D3DPOOL_DEFAULT, &handle, nullptr);
    });
}

CResource_IndexBuffer::CResource_IndexBuffer(const void* pData, uint32_t nFmt, uint32_t nSize)
    : size(nSize), fmt(nFmt), data(CopyOf(pData, nSize)) {
    CreateHandle();
}

CResource_IndexBuffer::~CResource_IndexBuffer() {
    FreeHandle();
    std::free(data);
}

void CResource_IndexBuffer::CreateHandle() {
    if (!HaveDevice()) return;
    CreateBuffer(handle, data, size, [&] {
        return g_sDx.pD3DDevice->CreateIndexBuffer(size, D3DUSAGE_WRITEONLY, static_cast<D3DFORMAT>(fmt),
                                                   D3DPOOL_DEFAULT, &handle, nullptr);
    });
}

CResource_VertexShader::CResource_VertexShader(const char* strFilename) : filename(StrDup(strFilename)) {
    CreateHandle();
}

CResource_VertexShader::~CResource_VertexShader() {
    FreeHandle();
    std::free(filename);
}

void CResource_VertexShader::CreateHandle() {
    if (!HaveDevice()) return;
    // The media search finds the file under its own name.
    char path[512];
    if (std::snprintf(path, sizeof(path), "%s", filename) >= static_cast<int>(sizeof(path)))
        FailReportHere("String too long");
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    if (FAILED(D3DXAssembleShaderFromFileA(path, nullptr, nullptr, D3DXSHADER_DEBUG, &pCode, &pErrors))) {
        // The assembler's messages go to the console, which the report shows.
        if (pErrors) {
            CConsole::CreateInstance();
            g_pcConsole->Printf("%.*s", MessageLength(pErrors),
                                static_cast<const char*>(pErrors->GetBufferPointer()));
            pErrors->Release();
        }
        FailReportHere("%s", "");
    }
    if (pErrors) pErrors->Release();
    CheckResult(g_sDx.pD3DDevice->CreateVertexShader( (DWORD*)pCode->GetBufferPointer(), &handle));
    pCode->Release();
}

CResource_Fx::CResource_Fx(const char* strFilename) : filename(StrDup(strFilename)), creation(0) { CreateHandle(); }

CResource_Fx::~CResource_Fx() {
    FreeHandle();
    std::free(filename);
}

void CResource_Fx::CreateHandle() {
    if (!HaveDevice()) return;
    if (!pFxPool) CheckResult(D3DXCreateEffectPool(&pFxPool));
    // Warnings end the program as errors do: whatever the compiler says is reported.
    ID3DXBuffer* errors = nullptr;
    D3DXCreateEffectFromFileA(g_sDx.pD3DDevice, filename, nullptr, nullptr, D3DXSHADER_OPTIMIZATION_LEVEL3, pFxPool,
                              &handle, &errors);
    if (errors) FailReportHere("%.*s", MessageLength(errors), static_cast<const char*>(errors->GetBufferPointer()));
    if (!handle) FailReportHere("%s", "Failed handle!=NULL");

    // The loading screen must not draw while the technique is validated on the device.
    CLoadScreen* screen = g_pcLoadScreen;
    if (screen) screen->Lock();
    D3DXHANDLE h = nullptr;
    CheckResult(handle->FindNextValidTechnique(NULL,&h));
    if (!h) FailReportHere("No valid techniques found");
    CheckResult(handle->SetTechnique(h));
    if (screen) screen->Unlock();
    creation = ++l_nFxCreations;
}

CResource_TextureFile::CResource_TextureFile(const char* strFilename)
    : filename(StrDup(strFilename)), pixels(nullptr), pixelsHt(0), pixelsPitch(0) {
    CreateHandle();
}

CResource_TextureFile::~CResource_TextureFile() {
    FreeHandle();
    std::free(pixels);
    std::free(filename);
}

void CResource_TextureFile::CreateHandle() {
    if (!HaveDevice()) return;
    CheckResult(D3DXCreateTextureFromFileEx( g_sDx.pD3DDevice,filename,0,0,0 ,D3DUSAGE_DYNAMIC,D3DFMT_UNKNOWN ,D3DPOOL_DEFAULT ,D3DX_DEFAULT,D3DX_DEFAULT,0 ,NULL,NULL ,&handle));
    D3DSURFACE_DESC desc;
    CheckResult(handle->GetLevelDesc(0,&desc));
    wd = static_cast<int32_t>(desc.Width);
    ht = static_cast<int32_t>(desc.Height);
    if (!pixels) return;
    // The backup keeps the rows and pitch it was taken with; a texture of another
    // layout gets what both hold.
    D3DLOCKED_RECT lr;
    CheckResult(handle->LockRect(0,&lr,NULL,0));
    CopyRows(lr, desc.Height, static_cast<uint32_t>(lr.Pitch), pixels, static_cast<uint32_t>(pixelsHt),
             static_cast<uint32_t>(pixelsPitch));
    CheckResult(handle->UnlockRect(0));
}

void CResource_TextureFile::BackupPixels() {
    // Without a texture (the device is lost) the backup stays as it is.
    if (!handle) return;
    D3DLOCKED_RECT lr;
    CheckResult(handle->LockRect(0,&lr,NULL,0));
    FailCheckMemory(lr.Pitch > 0);
    const size_t n = PixelBytes(ht, lr.Pitch, 1);
    void* copy = pixels ? std::realloc(pixels, n ? n : 1) : std::malloc(n ? n : 1);
    FailCheckMemory(copy);
    pixels = copy;
    std::memcpy(pixels, lr.pBits, n);
    pixelsHt = ht;
    pixelsPitch = lr.Pitch;
    CheckResult(handle->UnlockRect(0));
}

CResource_TextureMemory::CResource_TextureMemory(int32_t nWd, int32_t nHt, int32_t nChannels, const uint8_t* pPixels)
    : pixels(nullptr), bpp(4) {
    // Both checks guard the size of the copy, so both builds make them.
    if (nChannels != 4) FailReportHere("%s", "Failed nChannels==4");
    if (!(nWd > 0 && nHt > 0)) FailReportHere("%s", "Failed wd>0 && ht>0");
    wd = nWd;
    ht = nHt;
    pixels = static_cast<uint8_t*>(CopyOf(pPixels, PixelBytes(ht, wd, bpp)));
    CreateHandle();
}

CResource_TextureMemory::~CResource_TextureMemory() {
    FreeHandle();
    std::free(pixels);
}

void CResource_TextureMemory::CreateHandle() {
    if (!HaveDevice()) return;
    CheckResult(D3DXCreateTexture(g_sDx.pD3DDevice ,wd,ht,1,D3DUSAGE_DYNAMIC ,D3DFMT_A8R8G8B8,D3DPOOL_DEFAULT ,&handle));
    // The device may grant a smaller texture than asked (one above its limit): the copy
    // stays inside the level.
    D3DSURFACE_DESC desc;
    CheckResult(handle->GetLevelDesc(0,&desc));
    D3DLOCKED_RECT lr;
    CheckResult(handle->LockRect(0,&lr,NULL,0));
    CopyRows(lr, desc.Height, bpp * desc.Width, pixels, static_cast<uint32_t>(ht), bpp * static_cast<uint32_t>(wd));
    CheckResult(handle->UnlockRect(0));
}

CResource_RenderTargetTexture::CResource_RenderTargetTexture(int32_t nWd, int32_t nHt) {
    wd = nWd;
    ht = nHt;
    CreateHandle();
}

CResource_RenderTargetTexture::~CResource_RenderTargetTexture() { FreeHandle(); }

void CResource_RenderTargetTexture::CreateHandle() {
    if (!HaveDevice()) return;
    // The back buffer's format as it is now, which a reset may have changed.
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    IDirect3DSurface9* sfBack = nullptr;
    D3DSURFACE_DESC dd;
    CheckResult(dev->GetBackBuffer(0,0,D3DBACKBUFFER_TYPE_MONO,&sfBack));
    CheckResult(sfBack->GetDesc(&dd));
    CheckResult(D3DXCreateTexture(g_sDx.pD3DDevice ,wd,ht,1,D3DUSAGE_RENDERTARGET ,dd.Format,D3DPOOL_DEFAULT ,&handle));
    sfBack->Release();
    D3DSURFACE_DESC desc;
    CheckResult(handle->GetLevelDesc(0,&desc));
    wd = static_cast<int32_t>(desc.Width);
    ht = static_cast<int32_t>(desc.Height);
}

CD3DDeviceResources::CD3DDeviceResources() : m_pResources(new CSimpleList<CResource*>) {}

CD3DDeviceResources::~CD3DDeviceResources() {
    while (CSimpleList<CResource*>::SNode* head = m_pResources->Next(nullptr)) {
        delete head->m_Item;
        m_pResources->RemoveHead();
    }
    delete m_pResources;
}

template <class T>
T* CD3DDeviceResources::Add(T* resource) {
    m_pResources->AddHead(resource);
    return resource;
}

CResource_VertexBuffer* CD3DDeviceResources::AddVertexBuffer(const void* data, uint32_t fvf, uint32_t size) {
    return Add(new CResource_VertexBuffer(data, fvf, size));
}

CResource_IndexBuffer* CD3DDeviceResources::AddIndexBuffer(const void* data, uint32_t fmt, uint32_t size) {
    return Add(new CResource_IndexBuffer(data, fmt, size));
}

CResource_VertexShader* CD3DDeviceResources::AddVertexShader(const char* name) {
    return Add(new CResource_VertexShader(name));
}

CResource_Fx* CD3DDeviceResources::AddFx(const char* name) {
    char path[4096];
    MakeResourcePath(path, name);
    return Add(new CResource_Fx(path));
}

CResource_TextureFile* CD3DDeviceResources::AddTextureFile(const char* name) {
    char path[4096];
    MakeResourcePath(path, name);
    return Add(new CResource_TextureFile(path));
}

CResource_TextureMemory* CD3DDeviceResources::AddTextureMemory(int32_t wd, int32_t ht, int32_t nChannels,
                                                               const uint8_t* pixels) {
    return Add(new CResource_TextureMemory(wd, ht, nChannels, pixels));
}

CResource_RenderTargetTexture* CD3DDeviceResources::AddRenderTargetTexture(int32_t wd, int32_t ht) {
    return Add(new CResource_RenderTargetTexture(wd, ht));
}

void CD3DDeviceResources::RemoveResource(CResource* r) {
    if (!m_pResources->Find(r)) FailReportHere("%s", "");
    m_pResources->Remove(r);
    delete r;
}

void CD3DDeviceResources::OnLostDevice() {
    for (CSimpleList<CResource*>::SNode* node = m_pResources->Next(nullptr); node; node = m_pResources->Next(node))
        node->m_Item->FreeHandle();
}

void CD3DDeviceResources::OnResetDevice() {
    for (CSimpleList<CResource*>::SNode* node = m_pResources->Next(nullptr); node; node = m_pResources->Next(node))
        node->m_Item->CreateHandle();
}
