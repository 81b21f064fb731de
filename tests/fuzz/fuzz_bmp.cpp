// Fuzz target: the BMP reader of the headless D3DX texture loader, on any bytes as an
// image file, and the texture it fills. A refusal must be D3DXERR_INVALIDDATA without a
// texture; an accepted file must give a texture of the image's size rounded up to powers
// of two (within the device's limit), in the file's format, whose top left pixel is the
// image's. Anything else stops the run as a finding.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9script.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/littleendian.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/headlessdevice.h"

namespace {

// A headless device of the default machine.
IDirect3DDevice9* NewDevice() {
    HWND window;
    IDirect3DDevice9* device = CreateHeadlessDevice(&window);
    FuzzCheck(device != nullptr, "no device");
    return device;
}

UINT Fitted(UINT side) {
    UINT p = 1;
    while (p < side && p < 4096) p <<= 1;
    return p;
}

// The top left pixel's bytes as the file holds them (blue, green, red), found from the
// headers the loader accepted.
const uint8_t* TopLeft(const uint8_t* data, const D3DXIMAGE_INFO& info) {
    const uint32_t offset = LoadLittleEndian32(data + 10);
    const int32_t height = static_cast<int32_t>(LoadLittleEndian32(data + 22));
    const uint16_t bits = LoadLittleEndian16(data + 28);
    const uint64_t stride = (static_cast<uint64_t>(info.Width) * bits + 31) / 32 * 4;
    return data + offset + (height < 0 ? 0 : (info.Height - 1) * stride);
}

void Exercise(IDirect3DTexture9* texture, const D3DXIMAGE_INFO& info, const uint8_t* data, size_t size) {
    FuzzCheck(size >= 54 && info.Width > 0 && info.Height > 0, "an accepted file without a size");
    FuzzCheck(info.Format == D3DFMT_R8G8B8 || info.Format == D3DFMT_X8R8G8B8, "an accepted file of another format");
    D3DSURFACE_DESC desc;
    FuzzCheck(texture->GetLevelDesc(0, &desc) == D3D_OK, "no level 0");
    FuzzCheck(desc.Format == info.Format, "a texture in another format than the file's");
    FuzzCheck(desc.Width == Fitted(info.Width) && desc.Height == Fitted(info.Height), "a texture of another size");
    FuzzCheck(texture->GetLevelCount() >= 1, "a texture without levels");
    D3DLOCKED_RECT locked;
    FuzzCheck(texture->LockRect(0, &locked, nullptr, 0) == D3D_OK, "a dynamic texture that does not lock");
    FuzzCheck(std::memcmp(locked.pBits, TopLeft(data, info), 3) == 0, "a top left pixel that is not the file's");
    FuzzCheck(texture->UnlockRect(0) == D3D_OK, "a level that does not unlock");
}

// Loads the file and checks what it gives.
void LoadAndExercise(IDirect3DDevice9* device, const uint8_t* pData, size_t nSize) {
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info = {};
    const HRESULT hr = D3DXCreateTextureFromFileExA(device, "input.bmp", 0, 0, 0, D3DUSAGE_DYNAMIC, D3DFMT_UNKNOWN,
                                                    D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                                                    &texture);
    if (hr == D3D_OK) {
        FuzzCheck(texture != nullptr, "a loaded texture without its object");
        Exercise(texture, info, pData, nSize);
        texture->Release();
        // The same image converted into a small texture of another format.
        FuzzCheck(D3DXCreateTextureFromFileExA(device, "input.bmp", 8, 8, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture) == D3D_OK,
                  "an accepted file refused for another format");
        texture->Release();
    } else {
        FuzzCheck(hr == D3DXERR_INVALIDDATA && !texture, "a refusal without its result, or with a texture");
    }
    FuzzCheck(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE) == 0, "a texture left alive");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static IDirect3DDevice9* s_pDevice = NewDevice();
    // The trace would keep every call of the run.
    PlatformD3DClearTrace();
    // D3DX answers with result codes: a report is a finding.
    FuzzRun("input.bmp", pData, nSize, [=] {
        g_bFuzzReportIsFinding = true;
        LoadAndExercise(s_pDevice, pData, nSize);
        g_bFuzzReportIsFinding = false;
    });
    return 0;
}
