// Result codes of the platform interfaces (COM style: negative means failure), with the
// symbolic name and one-line description of each, from one table.
#pragma once

#include <cstdint>

typedef int32_t HRESULT;

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define PLATFORM_RESULT(code) static_cast<HRESULT>(static_cast<uint32_t>(code))

#define S_OK PLATFORM_RESULT(0x00000000u)
#define S_FALSE PLATFORM_RESULT(0x00000001u)
#define E_NOTIMPL PLATFORM_RESULT(0x80004001u)
#define E_NOINTERFACE PLATFORM_RESULT(0x80004002u)
#define E_POINTER PLATFORM_RESULT(0x80004003u)
#define E_FAIL PLATFORM_RESULT(0x80004005u)
#define E_OUTOFMEMORY PLATFORM_RESULT(0x8007000Eu)
#define E_INVALIDARG PLATFORM_RESULT(0x80070057u)

// Name of a result code; "Unknown" for a code that the table does not hold.
const char* PlatformResultName(HRESULT hr);
// One-line description of a result code; "n/a" for a code that the table does not hold.
const char* PlatformResultDescription(HRESULT hr);
