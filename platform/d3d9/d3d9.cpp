// The headless Direct3D object: it answers the enumeration and capability queries from
// the script it was created with and creates headless devices.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d3d9/headless.h"
#include "platform/window/window.h"

namespace {

// Guards l_sScript, which PlatformD3DSetScript replaces and Direct3DCreate9 reads. The methods of
// CHeadlessDirect3D don't take it, because each object answers from its own copy of the adapters.
std::mutex l_mutex;
// Holds the default script until a test sets another, so Direct3DCreate9 works without any setup.
SPlatformD3DScript l_sScript = PlatformD3DDefaultScript();

// Accepts HAL, REF and SW (1 to 3). D3DDEVTYPE_NULLREF (4) is outside the range, so callers answer
// it with D3DERR_INVALIDCALL rather than D3DERR_NOTAVAILABLE.
bool IsDeviceType(D3DDEVTYPE type) { return type >= D3DDEVTYPE_HAL && type <= D3DDEVTYPE_SW; }

// Answers from the adapters copied at construction, so a script set later changes only objects
// created after it. Queries resolve the ordinal through Adapter, and those that depend on a device
// type and display format mostly go through Find, which picks the error code.
class CHeadlessDirect3D : public CPlatformObject<IDirect3D9> {
public:
    explicit CHeadlessDirect3D(const SPlatformD3DScript& script)
        : CPlatformObject<IDirect3D9>(PlatformD3DLiveCounter(PLATFORM_D3D_DIRECT3D)), m_aAdapters(script.adapters) {}

    UINT GetAdapterCount() override { return static_cast<UINT>(m_aAdapters.size()); }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override {
        return PlatformD3DAnswer("IDirect3D9::GetAdapterIdentifier", [&]() -> HRESULT {
            // Any flag bit other than D3DENUM_WHQL_LEVEL is refused; that one is accepted but does
            // not change the answer.
            if (!Adapter(adapter) || !identifier || (flags & ~D3DENUM_WHQL_LEVEL)) return D3DERR_INVALIDCALL;
            // The script supplies only the description here, so the other fields, such as Driver
            // and VendorId, read as zero.
            std::memset(identifier, 0, sizeof(*identifier));
            const std::string& description = Adapter(adapter)->description;
            std::memcpy(identifier->Description, description.data(),
                        std::min(description.size(), sizeof(identifier->Description)));
            return D3D_OK;
        });
    }

    // An unknown adapter has no error code to return here and simply counts 0 modes.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        UINT count = 0;
        if (const SPlatformD3DAdapter* a = Adapter(adapter))
            for (const D3DDISPLAYMODE& mode : a->modes) count += mode.Format == format;
        return count;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) override {
        return PlatformD3DAnswer("IDirect3D9::EnumAdapterModes", [&]() -> HRESULT {
            const SPlatformD3DAdapter* a = Adapter(adapter);
            if (!a || !out) return D3DERR_INVALIDCALL;
            for (const D3DDISPLAYMODE& mode : a->modes) {
                if (mode.Format != format) continue;
                // The index counts only modes of the requested format. With the default script and
                // D3DFMT_X8R8G8B8, index 2 drops to 1 at 640x480 and to 0 at 800x600, so 1024x768
                // is returned; index 3 outlasts the list and gives D3DERR_INVALIDCALL.
                if (index-- == 0) {
                    *out = mode;
                    return D3D_OK;
                }
            }
            return D3DERR_INVALIDCALL;
        });
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
        return PlatformD3DAnswer("IDirect3D9::GetAdapterDisplayMode", [&]() -> HRESULT {
            if (!Adapter(adapter) || !out) return D3DERR_INVALIDCALL;
            *out = Adapter(adapter)->desktop;
            return D3D_OK;
        });
    }

    // The back-buffer format is left unnamed because it plays no part in the answer; only the
    // type, the display format and the windowed setting are matched.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT,
                            BOOL windowed) override {
        return PlatformD3DAnswer("IDirect3D9::CheckDeviceType", [&]() -> HRESULT {
            const SPlatformD3DAdapter* a = Adapter(adapter);
            if (!a || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
            // BOOL may carry any nonzero value for true, so it is reduced to a bool before the
            // comparison with the script's flag.
            for (const SPlatformD3DDisplaySupport& s : a->support)
                if (s.type == type && s.format == adapterFormat && s.windowed == (windowed != FALSE)) return D3D_OK;
            return D3DERR_NOTAVAILABLE;
        });
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        return PlatformD3DAnswer("IDirect3D9::CheckDeviceFormat", [&]() -> HRESULT {
            const SPlatformD3DAdapter* a;
            // D3D_OK is zero, so the condition holds only for a failure, and past this line the
            // adapter pointer is not null.
            if (const HRESULT hr = Find(adapter, type, adapterFormat, &a)) return hr;
            // Only depth-stencil surfaces can be available. Any other usage or resource type gets
            // D3DERR_NOTAVAILABLE, even for a format the adapter displays.
            if ((usage & D3DUSAGE_DEPTHSTENCIL) && resourceType == D3DRTYPE_SURFACE && Depth(*a, checkFormat))
                return D3D_OK;
            return D3DERR_NOTAVAILABLE;
        });
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT,
                                   D3DFORMAT depthStencilFormat) override {
        return PlatformD3DAnswer("IDirect3D9::CheckDepthStencilMatch", [&]() -> HRESULT {
            const SPlatformD3DAdapter* a;
            if (const HRESULT hr = Find(adapter, type, adapterFormat, &a)) return hr;
            const SPlatformD3DDepthFormat* depth = Depth(*a, depthStencilFormat);
            // A depth format the adapter lacks and one scripted as not matching give the same
            // answer. The render-target format is not considered.
            return depth && depth->matches ? D3D_OK : D3DERR_NOTAVAILABLE;
        });
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        return PlatformD3DAnswer("IDirect3D9::GetDeviceCaps", [&]() -> HRESULT {
            const SPlatformD3DAdapter* a;
            if (!caps) return D3DERR_INVALIDCALL;
            // D3DFMT_UNKNOWN lets any display entry of this device type satisfy Find, since no
            // display format is asked for.
            if (const HRESULT hr = Find(adapter, type, D3DFMT_UNKNOWN, &a)) return hr;
            *caps = Caps(*a, adapter, type);
            return D3D_OK;
        });
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) override {
        // Cleared before any check, so every refused call leaves the caller with a null device.
        if (device) *device = nullptr;
        // The result is kept instead of returned at once, so that refused calls reach the log
        // below too.
        const HRESULT hr = PlatformD3DAnswer("IDirect3D9::CreateDevice", [&]() -> HRESULT {
            if (!device || !presentParameters) return D3DERR_INVALIDCALL;
            // The device needs a window to present to: the device window or the focus window.
            if (!IsWindow(presentParameters->hDeviceWindow) && !IsWindow(focusWindow)) return D3DERR_INVALIDCALL;
            const SPlatformD3DAdapter* a;
            if (const HRESULT hr = Find(adapter, type, D3DFMT_UNKNOWN, &a)) return hr;
            if (!PlatformD3DValidBehavior(behaviorFlags)) return D3DERR_INVALIDCALL;
            // Runs after the other checks because it works on the caller's own structure; a call
            // refused earlier leaves those parameters as they were.
            if (const HRESULT hr = PlatformD3DCompletePresentParameters(presentParameters, focusWindow, *a)) return hr;
            *device = PlatformD3DNewDevice(this, *a, Caps(*a, adapter, type), focusWindow, behaviorFlags,
                                           *presentParameters);
            return D3D_OK;
        });
        // Built after the attempt, so the logged parameters are as they stand after completion,
        // not as first passed in. With a null pointer they stay value-initialised.
        SPlatformD3DCreateDeviceCall call = {adapter, type, focusWindow, behaviorFlags, {}, hr};
        if (presentParameters) call.presentParameters = *presentParameters;
        PlatformD3DLogCreateDevice(call);
        return hr;
    }

private:
    // The one bounds check on ordinals; callers must test for null. The pointer stays valid as
    // long as this object, since the vector is const.
    const SPlatformD3DAdapter* Adapter(UINT adapter) const {
        return adapter < m_aAdapters.size() ? &m_aAdapters[adapter] : nullptr;
    }
    // D3D_OK with the adapter when the ordinal and device type are valid and the type has
    // the display format (any format when it is unknown), windowed or not.
    HRESULT Find(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, const SPlatformD3DAdapter** found) const {
        *found = Adapter(adapter);
        // A bad ordinal or type is an invalid call, while a valid type the adapter doesn't list is
        // merely unavailable. With the default script, D3DDEVTYPE_REF gives D3DERR_NOTAVAILABLE
        // and ordinal 1 gives D3DERR_INVALIDCALL.
        if (!*found || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
        return Supports(**found, type, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    static bool Supports(const SPlatformD3DAdapter& a, D3DDEVTYPE type, D3DFORMAT format = D3DFMT_UNKNOWN) {
        for (const SPlatformD3DDisplaySupport& s : a.support)
            if (s.type == type && (format == D3DFMT_UNKNOWN || s.format == format)) return true;
        return false;
    }
    // The scripted caps serve every device type of the adapter, so the type and ordinal are
    // overwritten in a copy to match the query.
    static D3DCAPS9 Caps(const SPlatformD3DAdapter& a, UINT adapter, D3DDEVTYPE type) {
        D3DCAPS9 caps = a.caps;
        caps.DeviceType = type;
        caps.AdapterOrdinal = adapter;
        return caps;
    }
    // Returns a pointer into the adapter's own list, or null for an unlisted format; it must not
    // outlive the adapter.
    static const SPlatformD3DDepthFormat* Depth(const SPlatformD3DAdapter& a, D3DFORMAT format) {
        for (const SPlatformD3DDepthFormat& d : a.depthFormats)
            if (d.format == format) return &d;
        return nullptr;
    }

    const std::vector<SPlatformD3DAdapter> m_aAdapters;
};

}  // namespace

SPlatformD3DScript PlatformD3DDefaultScript() {
    SPlatformD3DAdapter adapter;
    adapter.description = "Headless Display Adapter";
    // HAL only, in one display format, both windowed and full screen; CheckDeviceType needs a
    // separate entry for each.
    adapter.support = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true}, {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false}};
    adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    adapter.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    adapter.depthFormats = {{D3DFMT_D24S8, true}};
    adapter.caps.DeviceType = D3DDEVTYPE_HAL;
    adapter.caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    adapter.caps.MaxTextureWidth = 4096;
    adapter.caps.MaxTextureHeight = 4096;
    adapter.caps.MaxSimultaneousTextures = 8;
    // Encoded as 0xFFFE0000 | 2 << 8 | 0, which is 0xFFFE0200.
    adapter.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    adapter.caps.MaxVertexShaderConst = 256;
    adapter.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    adapter.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};

    SPlatformD3DScript script;
    script.adapters.push_back(adapter);
    return script;
}

// Replaces the whole script, so adapters from the previous one don't carry over.
void PlatformD3DSetScript(const SPlatformD3DScript& script) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_sScript = script;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // Drops the debug-information bit before comparing: 0x80000020 becomes 0x20, which is 32 and
    // matches D3D_SDK_VERSION.
    if ((sdkVersion & ~0x80000000u) != D3D_SDK_VERSION) return nullptr;
    std::lock_guard<std::mutex> lock(l_mutex);
    if (l_sScript.bCreateFails) return nullptr;
    // Constructed while the lock is held, because the constructor copies the adapters out of
    // l_sScript.
    return new CHeadlessDirect3D(l_sScript);
}
