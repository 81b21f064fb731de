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
#include "platform/window/windowscript.h"
#include "tests/fuzz/fuzzharness.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "fuzz_bmp: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Finding(what);
}

// A headless device of the default machine, its textures up to 4096 x 4096.
IDirect3DDevice9* NewDevice() {
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    Check(direct3D != nullptr, "no Direct3D");
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = PlatformCreateTestWindow();
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    Check(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                 &device) == D3D_OK,
          "no device");
    direct3D->Release();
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
    Check(size >= 54 && info.Width > 0 && info.Height > 0, "an accepted file without a size");
    Check(info.Format == D3DFMT_R8G8B8 || info.Format == D3DFMT_X8R8G8B8, "an accepted file of another format");
    D3DSURFACE_DESC desc;
    Check(texture->GetLevelDesc(0, &desc) == D3D_OK, "no level 0");
    Check(desc.Format == info.Format, "a texture in another format than the file's");
    Check(desc.Width == Fitted(info.Width) && desc.Height == Fitted(info.Height), "a texture of another size");
    Check(texture->GetLevelCount() >= 1, "a texture without levels");
    D3DLOCKED_RECT locked;
    Check(texture->LockRect(0, &locked, nullptr, 0) == D3D_OK, "a dynamic texture that does not lock");
    Check(std::memcmp(locked.pBits, TopLeft(data, info), 3) == 0, "a top left pixel that is not the file's");
    Check(texture->UnlockRect(0) == D3D_OK, "a level that does not unlock");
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
    FuzzEnter("input.bmp", pData, nSize);
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info = {};
    const HRESULT hr =
        D3DXCreateTextureFromFileExA(s_pDevice, "input.bmp", 0, 0, 0, D3DUSAGE_DYNAMIC, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                     D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture);
    if (hr == D3D_OK) {
        Check(texture != nullptr, "a loaded texture without its object");
        Exercise(texture, info, pData, nSize);
        texture->Release();
        // The same image converted into a small texture of another format.
        Check(D3DXCreateTextureFromFileExA(s_pDevice, "input.bmp", 8, 8, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture) == D3D_OK,
              "an accepted file refused for another format");
        texture->Release();
    } else {
        Check(hr == D3DXERR_INVALIDDATA && !texture, "a refusal without its result, or with a texture");
    }
    Check(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE) == 0, "a texture left alive");
    FuzzLeave();
    return 0;
}
