// The texture manager: one reference-counted entry per texture name, loaded from a BMP
// file or made from pixels, with A8R8G8B8 memory textures in the device-resource list.
// The game creates and deletes it with its texture folder.
#pragma once

#include <cstdint>

#include "vorn/cmanager.h"
#include "vorn/ctexture.h"
#include "vorn/hashptr.h"

class CVFSFile;

class CTextureManager : public CManager {
public:
    explicit CTextureManager(const char* strDir);
    // Deletes every entry; their resources stay in the device-resource list until it goes.
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // The entry of the name (in any case) with one more reference, or the texture loaded
    // from the BMP file of that name in the folder. A texture that cannot be had ends the
    // program ("Texture \"%s\" not found.").
    CTexture* RequestTexture(const char* name);
    // The entry to draw with: tex's master when it has one, else tex; null for null.
    // Counts do not change. The loading screen's thread calls it too: plain reads of the
    // master serve while the textures it draws are neither redirected nor freed.
    CTexture* RequestTexture(CTexture* tex);
    // The entry of the name with one more reference, or null; loads nothing.
    CTexture* FindTexture(const char* name);
    // An entry of pixels: wd and ht must be powers of two (or 0); an existing entry of the
    // name is shared and the pixels are then ignored.
    CTexture* CreateTexture(const char* name, int32_t wd, int32_t ht, const uint8_t* pixels);
    // One reference less; the last one frees the texture and the entry, and entries that
    // had it as their master lose their master.
    void ReleaseTexture(CTexture* tex);

    // A new entry under key, even when the key has one already. Pixels are wd x ht of
    // blue, green, red and alpha bytes, row 0 first; nChannels must be 4.
    CTexture* AddTexture(const char* key, int32_t wd, int32_t ht, int32_t nChannels, const uint8_t* pixels);
    // New entries of wd x ht (at least 8 x 8) pixels: palette colours picked by 8-bit
    // indices, or 16-bit values of 5-6-5 bits whose bits 11 to 15 become blue and 0 to 4 red.
    CTexture* CreateTextureFromPalette(const char* key, int32_t wd, int32_t ht, const uint8_t* indices,
                                       const uint32_t* palette);
    CTexture* CreateTextureFrom565(const char* key, int32_t wd, int32_t ht, const uint16_t* values);
    // The entry of an uncompressed BMP file of 8, 16, 24 or 32 bits per pixel, its rows in
    // file order; null when the file is missing or is not such a BMP (the console says
    // why). Sizes that are not powers of two and files that end early end the program.
    CTexture* LoadBMP(const char* key, const char* path);

    // Owns the entries.
    CHashPtr<CTexture>* m_Textures;

private:
    // The path of a name into path; returns the key of the name.
    const char* KeyAndPath(const char* name, char (&path)[512]) const;
    // The entry, when it is one of this manager's.
    bool Holds(const CTexture* tex) const;
    // The texture of an open BMP file, which it closes; null when the file is refused.
    CTexture* ReadBMP(const char* key, CVFSFile* file);
};

extern CTextureManager* g_pcTexMan;
