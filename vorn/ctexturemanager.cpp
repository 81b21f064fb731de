#include "vorn/ctexturemanager.h"

#include <cstdlib>
#include <cstring>

#include "platform/littleendian.h"
#include "vorn/cconsole.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cvfs.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

CTextureManager* g_pcTexMan = nullptr;

namespace {

const uint32_t l_nBuckets = 113;
const uint32_t l_nPaletteEntries = 256;
// The size of the first information header; later ones are longer.
const uint32_t l_nInfoHeaderSize = 40;
// The file header before the information header.
const uint32_t l_nFileHeaderSize = 14;

// Powers of two, and 0.
bool IsPowerOfTwoOrZero(uint64_t x) { return (x & (x - 1)) == 0; }

// wd x ht, or 0 for a side that is not positive; a count whose pixels no texture could
// hold is refused before anything is allocated for it.
size_t PixelCount(int32_t wd, int32_t ht) {
    if (wd <= 0 || ht <= 0) return 0;
    const uint64_t n = static_cast<uint64_t>(wd) * static_cast<uint64_t>(ht);
    FailCheckMemory(n <= INT32_MAX / 4);
    return static_cast<size_t>(n);
}

// A field of 5 or 6 bits widened to 8 by repeating its top bits.
uint32_t E5(uint32_t x) { return (x << 3) + (x >> 2); }
uint32_t E6(uint32_t x) { return (x << 2) + (x >> 4); }

// The fields of a BMP header that the loader keeps.
struct SBmpHeader {
    uint32_t offset;
    uint32_t infoSize;
    uint32_t width;
    int32_t height;
    uint16_t bpp;
    // An i32 in the file; a negative count is read as a large one.
    uint32_t colorsUsed;
};

// The header after the magic, field by field.
SBmpHeader ReadHeader(CVFSFile* file) {
    SBmpHeader h;
    file->ReadI32();  // file size
    file->ReadU32();  // the two reserved fields
    h.offset = file->ReadU32();
    h.infoSize = file->ReadU32();
    h.width = file->ReadU32();
    h.height = file->ReadI32();
    file->ReadU16();  // planes
    h.bpp = file->ReadU16();
    file->ReadU32();  // compression, which is not looked at
    file->ReadU32();  // image size
    file->ReadU32();  // horizontal resolution
    file->ReadU32();  // vertical resolution
    h.colorsUsed = file->ReadU32();
    file->ReadU32();  // important colours
    return h;
}

void EndOfFilePassed() { FailReportHere("%s", "End of file passed!"); }

// The palette of an 8-bit file: it follows the information header, whatever that
// header's size. A count of 0 means every entry; entries past the 256th are skipped by
// the seek to the pixels. Without any alpha in the entries read, those are opaque.
void ReadPalette(CVFSFile* file, const SBmpHeader& h, uint64_t fileSize, uint32_t (&palette)[l_nPaletteEntries]) {
    if (h.infoSize >= l_nInfoHeaderSize) {
        const uint64_t start = static_cast<uint64_t>(l_nFileHeaderSize) + h.infoSize;
        if (start > fileSize) EndOfFilePassed();
        file->SeekSet(static_cast<int32_t>(start));
    }
    const uint32_t colors = h.colorsUsed == 0 || h.colorsUsed > l_nPaletteEntries ? l_nPaletteEntries : h.colorsUsed;
    uint8_t bytes[l_nPaletteEntries * 4];
    file->Read(bytes, colors * 4, 1);
    bool alpha = false;
    for (uint32_t i = 0; i < colors; ++i) {
        palette[i] = LoadLittleEndian32(bytes + 4 * i);
        alpha = alpha || bytes[4 * i + 3] != 0;
    }
    if (!alpha)
        for (uint32_t i = 0; i < colors; ++i) palette[i] |= 0xFF000000u;
}

CTexture* Refuse(CVFSFile* file, const char* why) {
    CConsole::CreateInstance();
    g_pcConsole->Printf("%s", why);
    g_pcVFS->Close(file);
    return nullptr;
}

}  // namespace

CTextureManager::CTextureManager(const char* strDir) : CManager(strDir), m_Textures(new CHashPtr<CTexture>(l_nBuckets)) {}

CTextureManager::~CTextureManager() { delete m_Textures; }

const char* CTextureManager::KeyAndPath(const char* name, char (&path)[512]) const {
    // A cut path would name another file.
    if (JoinPath(path, sizeof(path), name) < 0) FailReportHere("String too long");
    return m_bPrefixDir ? path : name;
}

bool CTextureManager::Holds(const CTexture* tex) const {
    for (CHashPtr<CTexture>::Item* item = m_Textures->First(); item; item = item->m_pNext)
        if (item->m_pValue == tex) return true;
    return false;
}

CTexture* CTextureManager::RequestTexture(const char* name) {
    char path[512];
    const char* key = KeyAndPath(name, path);
    if (CHashPtr<CTexture>::Item* item = m_Textures->Find(key)) {
        ++item->m_pValue->m_nRefCount;
        return item->m_pValue;
    }
    CTexture* tex = nullptr;
    const size_t len = std::strlen(name);
    if (len > 4 && _stricmp(name + len - 4, ".BMP") == 0) {
        tex = LoadBMP(key, path);
        if (tex && g_pcConsole) g_pcConsole->Clear();
    }
    if (!tex) FailReportHere("Texture \"%s\" not found.", path);
    return tex;
}

CTexture* CTextureManager::RequestTexture(CTexture* tex) {
    if (!tex) return nullptr;
    return tex->m_pMaster ? tex->m_pMaster : tex;
}

CTexture* CTextureManager::FindTexture(const char* name) {
    char path[512];
    CHashPtr<CTexture>::Item* item = m_Textures->Find(KeyAndPath(name, path));
    if (!item) return nullptr;
    ++item->m_pValue->m_nRefCount;
    return item->m_pValue;
}

CTexture* CTextureManager::CreateTexture(const char* name, int32_t wd, int32_t ht, const uint8_t* pixels) {
    if (wd < 0 || ht < 0 || !IsPowerOfTwoOrZero(static_cast<uint32_t>(wd)) ||
        !IsPowerOfTwoOrZero(static_cast<uint32_t>(ht)))
        FailReportHere("%s", "Not a power of two");
    if (CTexture* tex = FindTexture(name)) return tex;
    char path[512];
    return AddTexture(KeyAndPath(name, path), wd, ht, 4, pixels);
}

void CTextureManager::ReleaseTexture(CTexture* tex) {
    // Only an entry of this manager that still has references can be released.
    if (!Holds(tex) || tex->m_nRefCount <= 0) {
#if VORN_ASSERTS
        FailReportHere("%s", "Failed tex->m_nRefCount>0");
#endif
        return;
    }
    if (--tex->m_nRefCount > 0) return;
    g_pcDeviceResources->RemoveResource(tex->m_pResource);
    for (CHashPtr<CTexture>::Item* item = m_Textures->First(); item; item = item->m_pNext)
        if (item->m_pValue->m_pMaster == tex) item->m_pValue->m_pMaster = nullptr;
    // By value: another entry may have been added under the same key.
    m_Textures->RemoveValue(tex);
}

CTexture* CTextureManager::AddTexture(const char* key, int32_t wd, int32_t ht, int32_t nChannels,
                                      const uint8_t* pixels) {
    CTexture* tex = new CTexture(key, 2);
    tex->m_pResource = g_pcDeviceResources->AddTextureMemory(wd, ht, nChannels, pixels);
    m_Textures->Insert(key, tex);
    return tex;
}

CTexture* CTextureManager::CreateTextureFromPalette(const char* key, int32_t wd, int32_t ht, const uint8_t* indices,
                                                    const uint32_t* palette) {
    FailAssert(wd>=8 && ht>=8);
    const size_t n = PixelCount(wd, ht);
    uint8_t* buffer = new uint8_t[n * 4];
    for (size_t i = 0; i < n; ++i) StoreLittleEndian32(buffer + 4 * i, palette[indices[i]]);
    CTexture* tex = AddTexture(key, wd, ht, 4, buffer);
    delete[] buffer;
    return tex;
}

CTexture* CTextureManager::CreateTextureFrom565(const char* key, int32_t wd, int32_t ht, const uint16_t* values) {
    FailAssert(wd>=8 && ht>=8);
    const size_t n = PixelCount(wd, ht);
    uint8_t* buffer = new uint8_t[n * 4];
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        StoreLittleEndian32(buffer + 4 * i, 0xFF000000u + E5(v & 0x1F) * 0x10000u + E6((v >> 5) & 0x3F) * 0x100u +
                                                E5(v >> 11));
    }
    CTexture* tex = AddTexture(key, wd, ht, 4, buffer);
    delete[] buffer;
    return tex;
}

CTexture* CTextureManager::LoadBMP(const char* key, const char* path) {
    // The loader keeps no record in its cache level, so it reads the file whatever the
    // level finds, and the level leaves no file.
    CFastLoadCache* cache = g_pcFastLoadCache;
    if (cache) cache->Push(path);
    if (!g_pcVFS) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    CVFSFile* file = g_pcVFS->Open(path);
    CTexture* tex = file ? ReadBMP(key, file) : nullptr;
    if (cache) cache->Pop();
    return tex;
}

CTexture* CTextureManager::ReadBMP(const char* key, CVFSFile* file) {
    if (file->ReadChar() != 'B' || file->ReadChar() != 'M') return Refuse(file, "Not a BMP\n");
    const SBmpHeader h = ReadHeader(file);
    if (h.width == 0 || !IsPowerOfTwoOrZero(h.width)) FailReportHere("%s", "Width is not a power of 2");
    if (h.height <= 0 || !IsPowerOfTwoOrZero(static_cast<uint32_t>(h.height)))
        FailReportHere("%s", "Height is not a power of 2");
    if (h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) return Refuse(file, "Unsupported BPP\n");

    const uint64_t fileSize = static_cast<uint64_t>(file->GetSize());
    uint32_t palette[l_nPaletteEntries] = {};
    if (h.bpp == 8) ReadPalette(file, h, fileSize, palette);

    // Rows in file order, each padded to 4 bytes. Every byte that is read must be in the
    // file before anything is allocated for it.
    const uint64_t rows = static_cast<uint64_t>(h.height);
    const uint64_t rowBytes = static_cast<uint64_t>(h.width) * (h.bpp / 8);
    const uint64_t stride = (rowBytes + 3) & ~static_cast<uint64_t>(3);
    if (h.offset + (rows - 1) * stride + rowBytes > fileSize) EndOfFilePassed();
    const int32_t wd = static_cast<int32_t>(h.width), ht = h.height;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(rows * rowBytes));
    FailCheckMemory(data);
    for (uint64_t row = 0; row < rows; ++row) {
        file->SeekSet(static_cast<int32_t>(h.offset + row * stride));
        file->Read(data + row * rowBytes, static_cast<uint32_t>(rowBytes), 1);
    }
    g_pcVFS->Close(file);

    const size_t n = static_cast<size_t>(rows * h.width);
    CTexture* tex = nullptr;
    switch (h.bpp) {
        case 8:
            tex = CreateTextureFromPalette(key, wd, ht, data, palette);
            break;
        case 16: {
            // X1R5G5B5 values, stored as 5-6-5 with red in the low bits and the green field
            // widened to 6 bits.
            uint16_t* values = static_cast<uint16_t*>(std::malloc(n * 2));
            FailCheckMemory(values);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t v = LoadLittleEndian16(data + 2 * i);
                const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
                values[i] = static_cast<uint16_t>((b << 11) | (((g << 1) | (g >> 4)) << 5) | r);
            }
            tex = CreateTextureFrom565(key, wd, ht, values);
            std::free(values);
            break;
        }
        case 24: {
            uint8_t* pixels = static_cast<uint8_t*>(std::malloc(n * 4));
            FailCheckMemory(pixels);
            for (size_t i = 0; i < n; ++i) {
                std::memcpy(pixels + 4 * i, data + 3 * i, 3);
                pixels[4 * i + 3] = 255;
            }
            tex = AddTexture(key, wd, ht, 4, pixels);
            std::free(pixels);
            break;
        }
        default:
            tex = AddTexture(key, wd, ht, 4, data);
            break;
    }
    std::free(data);
    return tex;
}
