// A device of the headless Direct3D for the suites and fuzz targets that need one to
// create on: windowed, width x height X8R8G8B8, hardware vertex processing, on a new test
// window of the calling thread.
// Depends on nothing but the platform layer.
#pragma once

#include "platform/d3d9/d3d9.h"

// Null when the device cannot be made; the window is handed back either way.
IDirect3DDevice9* CreateHeadlessDevice(IDirect3D9* direct3D, HWND* window, UINT width = 640, UINT height = 480);
// The same on a Direct3D object of its own, made from the script as it is now; the
// device holds it.
IDirect3DDevice9* CreateHeadlessDevice(HWND* window);
