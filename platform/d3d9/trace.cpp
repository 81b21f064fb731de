// What the headless Direct3D 9 records and what tests force on it: live counts, forced
// results, the trace of device calls and the log of device creations.
#include <mutex>
#include <vector>

#include "platform/d3d9/headless.h"

namespace {

// callsLeft counts down with each call of the method; the result is due once it reaches 0.
struct SForcedResult {
    std::string method;
    HRESULT hr;
    uint32_t callsLeft;
};

// Guards the four vectors below. The live counts and the pitch alignment are atomics and are used
// without it.
std::mutex l_mutex;
std::vector<SForcedResult> l_aForced;
std::vector<std::string> l_aTrace;
std::vector<SPlatformD3DDraw> l_aDraws;
std::vector<SPlatformD3DCreateDeviceCall> l_aCreateDeviceCalls;
std::atomic<int32_t> l_aLive[PLATFORM_D3D_OBJECT_KINDS];
const uint32_t l_nDefaultPitchAlignment = 4;
std::atomic<uint32_t> l_nPitchAlignment{l_nDefaultPitchAlignment};

}  // namespace

// The kind is used as an index without a check, unlike in PlatformD3DLiveCount, so it must be a
// real object kind.
std::atomic<int32_t>* PlatformD3DLiveCounter(EPlatformD3DObject kind) { return &l_aLive[kind]; }

int32_t PlatformD3DLiveCount(EPlatformD3DObject kind) {
    return kind >= 0 && kind < PLATFORM_D3D_OBJECT_KINDS ? l_aLive[kind].load() : 0;
}

void PlatformD3DForceResult(const char* method, HRESULT hr, uint32_t nthCall) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aForced.push_back(SForcedResult{method, hr, nthCall ? nthCall : 1});
}

// Every entry for the method counts this call, but only the first one due is taken. Two entries
// set for the first call both reach 0 at once; the second then stays at 0 and is taken by the next
// call. hr is written only when true is returned.
bool PlatformD3DTakeForced(const char* method, HRESULT* hr) {
    std::lock_guard<std::mutex> lock(l_mutex);
    auto due = l_aForced.end();
    for (auto it = l_aForced.begin(); it != l_aForced.end(); ++it) {
        if (it->method != method) continue;
        // An entry may already wait at 0, and lowering it again would wrap to a huge count.
        if (it->callsLeft > 0) --it->callsLeft;
        if (it->callsLeft == 0 && due == l_aForced.end()) due = it;
    }
    if (due == l_aForced.end()) return false;
    *hr = due->hr;
    l_aForced.erase(due);
    return true;
}

void PlatformD3DTraceAppend(std::string call) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aTrace.push_back(std::move(call));
}

std::vector<std::string> PlatformD3DTrace() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_aTrace;
}

// Leaves pending forced results and the log of device creations alone; PlatformD3DReset clears
// those too.
void PlatformD3DClearTrace() {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aTrace.clear();
    l_aDraws.clear();
}

// Both entries are added under one lock, so draws stand in the same order in the trace and in the
// draw list.
void PlatformD3DRecordDraw(std::string call, SPlatformD3DDraw draw) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aTrace.push_back(std::move(call));
    l_aDraws.push_back(std::move(draw));
}

std::vector<SPlatformD3DDraw> PlatformD3DDraws() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_aDraws;
}

void PlatformD3DLogCreateDevice(const SPlatformD3DCreateDeviceCall& call) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aCreateDeviceCalls.push_back(call);
}

std::vector<SPlatformD3DCreateDeviceCall> PlatformD3DCreateDeviceCalls() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_aCreateDeviceCalls;
}

void PlatformD3DSetPitchAlignment(uint32_t bytes) {
    // A power of two, at least 1.
    uint32_t alignment = 1;
    while (alignment < bytes && alignment < 0x80000000u) alignment <<= 1;
    // A request of 5 gives 8, 0 gives 1, and anything above 0x80000000 stays at that value.
    // Textures store their pitch when created, so existing ones are unaffected.
    l_nPitchAlignment = alignment;
}

uint32_t PlatformD3DPitchAlignment() { return l_nPitchAlignment; }

// The live counts are left out on purpose of correctness: objects still alive will lower them when
// freed, and a cleared count would then go negative.
void PlatformD3DReset() {
    PlatformD3DSetScript(PlatformD3DDefaultScript());
    l_nPitchAlignment = l_nDefaultPitchAlignment;
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aForced.clear();
    l_aTrace.clear();
    l_aDraws.clear();
    l_aCreateDeviceCalls.clear();
}
