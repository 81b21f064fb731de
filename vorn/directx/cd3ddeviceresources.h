// Device resources: every Direct3D object that must survive a device reset, wrapped with
// what it needs to be built again. The list frees every object before a reset and builds
// them all again after it; drawing code keeps the resource and asks for its handle at
// each use.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect.h"
#include "vorn/linkedlistptr.h"

class CResource {
public:
    explicit CResource(uint8_t flag) : m_nFlag(flag) {}
    virtual ~CResource() {}
    CResource(const CResource&) = delete;
    CResource& operator=(const CResource&) = delete;

    // Releases the Direct3D object, when there is one.
    virtual void FreeHandle() = 0;
    // Builds the Direct3D object again from what the resource keeps.
    virtual void CreateHandle() = 0;

    // 1 for buffers, vertex shaders and effects, 0 for textures; nothing reads it.
    uint8_t m_nFlag;
};

template <class T, int n>
class CResourceFrom : public CResource {
public:
    CResourceFrom() : CResource(n), handle(nullptr) {}

    void FreeHandle() override {
        if (handle) {
            handle->Release();
            handle = nullptr;
        }
    }

    // Null between a device loss and the next reset.
    T GetHandle() { return handle; }

    T handle;
};

class CResource_VertexBuffer : public CResourceFrom<IDirect3DVertexBuffer9*, 1> {
public:
    // Copies size bytes of data (zeros without data).
    CResource_VertexBuffer(const void* pData, uint32_t nFvf, uint32_t nSize);
    ~CResource_VertexBuffer() override;
    void CreateHandle() override;

    uint32_t size;
    uint32_t fvf;
    void* data;
};

class CResource_IndexBuffer : public CResourceFrom<IDirect3DIndexBuffer9*, 1> {
public:
    CResource_IndexBuffer(const void* pData, uint32_t nFmt, uint32_t nSize);
    ~CResource_IndexBuffer() override;
    void CreateHandle() override;

    uint32_t size;
    uint32_t fmt;
    void* data;
};

class CResource_VertexShader : public CResourceFrom<IDirect3DVertexShader9*, 1> {
public:
    explicit CResource_VertexShader(const char* strFilename);
    ~CResource_VertexShader() override;
    void CreateHandle() override;

    char* filename;
};

class CResource_Fx : public CResourceFrom<ID3DXEffect*, 1> {
public:
    explicit CResource_Fx(const char* strFilename);
    ~CResource_Fx() override;
    void CreateHandle() override;

    char* filename;
    // The number of the effect object's creation, counted over all effects from 1; a
    // reset makes a new object with a new number, so parameter handles taken from an
    // earlier one are known to be stale.
    uint32_t creation;
};

class CResource_Texture : public CResourceFrom<IDirect3DTexture9*, 0> {
public:
    CResource_Texture() : wd(-1), ht(-1) {}
    // Keeps the pixels of level 0 for every later re-creation; textures from files only.
    virtual void BackupPixels() {}

    int32_t wd;
    int32_t ht;
};

class CResource_TextureFile : public CResource_Texture {
public:
    explicit CResource_TextureFile(const char* strFilename);
    ~CResource_TextureFile() override;
    void CreateHandle() override;
    void BackupPixels() override;

    char* filename;
    // Level 0 as BackupPixels found it: pixelsHt rows of pixelsPitch bytes; null before.
    void* pixels;
    int32_t pixelsHt;
    int32_t pixelsPitch;
};

class CResource_TextureMemory : public CResource_Texture {
public:
    // The size stays as asked, even where the device grants a smaller texture.
    CResource_TextureMemory(int32_t nWd, int32_t nHt, int32_t nChannels, const uint8_t* pPixels);
    ~CResource_TextureMemory() override;
    void CreateHandle() override;

    // wd x ht pixels of bpp bytes, blue, green, red and alpha.
    uint8_t* pixels;
    uint32_t bpp;
};

class CResource_RenderTargetTexture : public CResource_Texture {
public:
    CResource_RenderTargetTexture(int32_t nWd, int32_t nHt);
    ~CResource_RenderTargetTexture() override;
    void CreateHandle() override;
};

class CD3DDeviceResources {
public:
    CD3DDeviceResources();
    // Deletes every resource, newest first.
    ~CD3DDeviceResources();
    CD3DDeviceResources(const CD3DDeviceResources&) = delete;
    CD3DDeviceResources& operator=(const CD3DDeviceResources&) = delete;

    CResource_VertexBuffer* AddVertexBuffer(const void* data, uint32_t fvf, uint32_t size);
    CResource_IndexBuffer* AddIndexBuffer(const void* data, uint32_t fmt, uint32_t size);
    // The name is used as it is.
    CResource_VertexShader* AddVertexShader(const char* name);
    // The name is taken relative to the file system's base.
    CResource_Fx* AddFx(const char* name);
    CResource_TextureFile* AddTextureFile(const char* name);
    // nChannels must be 4; without pixels the texture starts black and transparent.
    CResource_TextureMemory* AddTextureMemory(int32_t wd, int32_t ht, int32_t nChannels, const uint8_t* pixels);
    CResource_RenderTargetTexture* AddRenderTargetTexture(int32_t wd, int32_t ht);

    // Unlinks and deletes a resource of the list; one that is not in it is reported.
    void RemoveResource(CResource* r);

    // Every resource without, then with its Direct3D object, newest first.
    void OnLostDevice();
    void OnResetDevice();

    CSimpleList<CResource*>* m_pResources;

private:
    template <class T>
    T* Add(T* resource);
};

extern CD3DDeviceResources* g_pcDeviceResources;

// The pool that every effect is compiled into, made by the first effect; never released.
extern ID3DXEffectPool* pFxPool;
