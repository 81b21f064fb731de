// The script of the headless D3DX.
#include <mutex>

#include "platform/d3dx/headless.h"

namespace {

// Held for the whole copy in or out, so a reader gets one complete script.
std::mutex l_mutex;
SPlatformD3DXScript l_sScript;

}  // namespace

void PlatformD3DXSetScript(const SPlatformD3DXScript& script) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_sScript = script;
}

SPlatformD3DXScript PlatformD3DXScript() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_sScript;
}

void PlatformD3DXReset() {
    // Takes no lock itself: PlatformD3DXSetScript does, and locking a std::mutex twice on one
    // thread is undefined.
    PlatformD3DXSetScript(SPlatformD3DXScript());
}

std::string PlatformD3DXFileName(const char* path) {
    const std::string text = path;
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}
