#include "platform/os/resources.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A handle of either kind is the address of the registry's entry, and is checked
// against the registry before it is used.
namespace {

struct SResource {
    std::string strName;  // upper-cased
    std::string strType;  // upper-cased
    std::vector<uint8_t> aBytes;
};

std::mutex l_cLock;
std::vector<std::unique_ptr<SResource>> l_aResources;

// The key of a name: its text upper-cased, or "#<number>" for a MAKEINTRESOURCE id.
std::string Key(LPCSTR name) {
    if (IS_INTRESOURCE(name)) {
        char text[16];
        std::snprintf(text, sizeof(text), "#%u", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
        return text;
    }
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// The entry of the name and type; call with the lock held.
std::vector<std::unique_ptr<SResource>>::iterator Find(const std::string& name, const std::string& type) {
    for (auto it = l_aResources.begin(); it != l_aResources.end(); ++it)
        if ((*it)->strName == name && (*it)->strType == type) return it;
    return l_aResources.end();
}

// The entry behind a handle, or null when the handle is no registered entry; call with
// the lock held.
SResource* Entry(const void* handle) {
    for (const auto& r : l_aResources)
        if (r.get() == handle) return r.get();
    return nullptr;
}

}  // namespace

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (module || !name || !type) return nullptr;
    std::lock_guard<std::mutex> lock(l_cLock);
    auto it = Find(Key(name), Key(type));
    return it == l_aResources.end() ? nullptr : reinterpret_cast<HRSRC>(it->get());
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    std::lock_guard<std::mutex> lock(l_cLock);
    return reinterpret_cast<HGLOBAL>(Entry(resource));
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    std::lock_guard<std::mutex> lock(l_cLock);
    const SResource* r = Entry(resource);
    return r ? static_cast<DWORD>(r->aBytes.size()) : 0;
}

LPVOID LockResource(HGLOBAL loaded) {
    std::lock_guard<std::mutex> lock(l_cLock);
    SResource* r = Entry(loaded);
    // An empty resource still has an address.
    static uint8_t s_nEmpty = 0;
    if (!r) return nullptr;
    return r->aBytes.empty() ? &s_nEmpty : r->aBytes.data();
}

void PlatformAddResource(LPCSTR name, LPCSTR type, const void* data, size_t size) {
    std::unique_ptr<SResource> r(new SResource);
    r->strName = Key(name);
    r->strType = Key(type);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    r->aBytes.assign(bytes, bytes + size);
    std::lock_guard<std::mutex> lock(l_cLock);
    auto it = Find(r->strName, r->strType);
    if (it != l_aResources.end())
        *it = std::move(r);
    else
        l_aResources.push_back(std::move(r));
}

bool PlatformRemoveResource(LPCSTR name, LPCSTR type) {
    std::lock_guard<std::mutex> lock(l_cLock);
    auto it = Find(Key(name), Key(type));
    if (it == l_aResources.end()) return false;
    l_aResources.erase(it);
    return true;
}
