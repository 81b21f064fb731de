// The component-object base of the platform interfaces: interface identifiers and the
// reference-counted IUnknown that every Direct3D, DirectSound and DirectShow object
// implements. Objects start with one reference; the last Release deletes them.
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

extern const GUID GUID_NULL;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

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
