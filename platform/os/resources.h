// Module resources: named blocks of bytes that belong to the program, found by name and
// type. A Linux program has no resource section, so the registry starts empty and a
// program (or a test) adds its blocks with PlatformAddResource.
//
// Names and types compare ignoring ASCII case, as on Windows. A name or type may also
// be a number made with MAKEINTRESOURCE; it is the same as the text "#<number>".
// Only the program's own module has resources: any other module finds none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

PLATFORM_DECLARE_HANDLE(HRSRC);
PLATFORM_DECLARE_HANDLE(HGLOBAL);

#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// The resource of that name and type in the module (null: the program), or null.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The loaded resource; null for a null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// Bytes in the resource; 0 for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The first byte of a loaded resource; null for a null one. The bytes stay valid while
// the resource is registered.
LPVOID LockResource(HGLOBAL loaded);

// Adds a copy of the bytes as the resource of that name and type, replacing one that is
// there (whose bytes then become invalid). Names are texts or MAKEINTRESOURCE numbers.
void PlatformAddResource(LPCSTR name, LPCSTR type, const void* data, size_t size);
// Removes the resource; false when there is none.
bool PlatformRemoveResource(LPCSTR name, LPCSTR type);
