// A texture shared by name: the texture manager's reference-counted entry, with its
// texture in the device-resource list so that it survives device resets. An entry can be
// redirected to another entry, its master, which is then drawn in its place.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "vorn/directx/cd3ddeviceresources.h"

class CTexture {
public:
    // Type 0 is a render-target texture, 2 a texture made from pixels.
    CTexture(const char* strName, uint32_t nType);
    // Frees the name only: the manager removes the resource.
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // The texture as it is now; null between a device loss and the next reset.
    IDirect3DTexture9* GetHandle() { return m_pResource->GetHandle(); }
    int32_t GetWidth() const { return m_pResource->wd; }
    int32_t GetHeight() const { return m_pResource->ht; }

    // m is handed out in this entry's place from now on; this entry itself or null ends
    // the redirection. A master is never redirected itself: m's own master is cleared.
    void SetMaster(CTexture* m);

    // Copies a rectangle of the back buffer, given as fractions of its size, into level 0
    // of a render-target texture.
    void CopyFromBackBuffer(float x0, float y0, float x1, float y1);
    // Uploads width x height pixels of red, green, blue and alpha bytes into level 0.
    // Neither survives a device reset; while the device is lost both do nothing.
    void SetPixels(const uint8_t* rgba, uint32_t size);

    int32_t m_nRefCount;
    // The key the entry is registered under (StrDup).
    char* m_strName;
    uint32_t m_nType;
    // Not a reference: the manager clears it when the master goes.
    CTexture* m_pMaster;
    // Not owned.
    CResource_Texture* m_pResource;
};
