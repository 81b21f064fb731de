/*
 * Makes a test window and a device on it. The window is handed out before anything can fail, so
 * the caller has one to deal with even when the result is null.
 */
#include "tests/support/headlessdevice.h"

#include "platform/window/windowscript.h"

IDirect3DDevice9* CreateHeadlessDevice(IDirect3D9* direct3D, HWND* window, UINT width, UINT height) {
    *window = PlatformCreateTestWindow();
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = *window;
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    if (!direct3D ||
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, *window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
        return nullptr;
    return device;
}

IDirect3DDevice9* CreateHeadlessDevice(HWND* window) {
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = CreateHeadlessDevice(direct3D, window);
    // The device keeps its own reference to the Direct3D object; without this release the object
    // would outlive the device.
    if (direct3D) direct3D->Release();
    return device;
}
