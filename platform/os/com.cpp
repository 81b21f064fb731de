/*
 * Creates objects by class id from a table of factories. The table is shared by all threads and
 * guarded by a lock, while the count of COM starts belongs to each thread, so a thread must call
 * CoInitialize before CoCreateInstance will look at the table.
 */
#include "platform/os/com.h"

#include <mutex>
#include <vector>

#include "platform/os/comtest.h"

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

// Number of CoInitialize calls of this thread; COM is started while it is above 0.
thread_local uint32_t l_nComStarts = 0;

struct SClass {
    CLSID clsid;
    PlatformClassFactory factory;
};

// The classes, registered by the stand-ins' start-up; read under the lock.
std::mutex& ClassLock() {
    static std::mutex s_cLock;
    return s_cLock;
}
std::vector<SClass>& Classes() {
    // Built on first use, so static initialisers in any order can register.
    static std::vector<SClass> s_aClasses;
    return s_aClasses;
}

}  // namespace

HRESULT CoInitialize(LPVOID reserved) {
    if (reserved) return E_INVALIDARG;
    // Repeated calls still raise the count.
    return l_nComStarts++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (l_nComStarts == 0) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    PlatformClassFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(ClassLock());
        // The search runs to the end, so the last registration of a class wins.
        for (const SClass& c : Classes())
            if (c.clsid == clsid) factory = c.factory;
    }
    if (!factory) return REGDB_E_CLASSNOTREG;
    // Called after the lock is released, so a factory may itself create or register classes
    // without deadlock.
    return factory(iid, object);
}

void PlatformRegisterClass(REFCLSID clsid, PlatformClassFactory factory) {
    std::lock_guard<std::mutex> lock(ClassLock());
    Classes().push_back({clsid, factory});
}

void PlatformComForgetThread() { l_nComStarts = 0; }
