// The component-object base of the platform interfaces: interface identifiers, the
// reference-counted IUnknown that every Direct3D, DirectSound and DirectShow object
// implements, the thread's COM start-up and the creation of objects by class.
// Objects start with one reference; the last Release deletes them.
#pragma once

#include <atomic>
#include <cstring>

#include "platform/results.h"
#include "platform/wintypes.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID* LPCGUID;

extern const GUID GUID_NULL;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#define CO_E_NOTINITIALIZED PLATFORM_RESULT(0x800401F0u)
#define REGDB_E_CLASSNOTREG PLATFORM_RESULT(0x80040154u)
#define CLASS_E_NOAGGREGATION PLATFORM_RESULT(0x80040110u)

class IUnknown {
public:
    // S_OK with an added reference when the object has the interface, else
    // E_NOINTERFACE with *object null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// The reference count of an implementation. `Interface` is the interface it derives
// from; the counter `live` (one per family of objects) counts the objects alive, so a
// test sees what survives.
template <class Interface>
class CPlatformObject : public Interface {
public:
    explicit CPlatformObject(std::atomic<int32_t>* live = nullptr) : m_pLive(live) {
        if (m_pLive) m_pLive->fetch_add(1);
    }
    ULONG AddRef() override { return m_nRefs.fetch_add(1) + 1; }
    ULONG Release() override {
        const ULONG left = m_nRefs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }

protected:
    ~CPlatformObject() override {
        if (m_pLive) m_pLive->fetch_sub(1);
    }

private:
    std::atomic<ULONG> m_nRefs{1};
    std::atomic<int32_t>* m_pLive;
};

// A further interface of an object: it shares the object's reference count, and its
// QueryInterface answers as the object's does.
template <class Interface>
class CPlatformFacet : public Interface {
public:
    explicit CPlatformFacet(IUnknown* owner) : m_pOwner(owner) {}
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }
    HRESULT QueryInterface(REFIID iid, void** object) override { return m_pOwner->QueryInterface(iid, object); }

protected:
    IUnknown* m_pOwner;
};

// Class contexts of CoCreateInstance.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)

// Starts COM on the calling thread: S_OK the first time, S_FALSE when the thread has
// started it already. The reserved argument must be null (E_INVALIDARG otherwise).
HRESULT CoInitialize(LPVOID reserved);

// Creates an object of a class that the platform provides and asks it for an interface.
// CO_E_NOTINITIALIZED on a thread that has not started COM; CLASS_E_NOAGGREGATION with
// an outer object; REGDB_E_CLASSNOTREG for a class that no one provides in process;
// E_POINTER without an output; otherwise the result of the class's own creation.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);

// The platform's component classes register here, once, before main (each stand-in
// that provides one). The function makes a new object and returns the interface asked
// for, with one reference, in *object.
typedef HRESULT (*PlatformClassFactory)(REFIID iid, void** object);
void PlatformRegisterClass(REFCLSID clsid, PlatformClassFactory factory);
