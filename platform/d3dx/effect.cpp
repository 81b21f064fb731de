// Headless D3DX effects and effect pools: an effect holds what its file declares and the
// values set on its parameters, and runs the pass loop without drawing.
#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/d3dx/headless.h"
#include "platform/os/files.h"

namespace {

// Handles are records that are never freed, so a handle stays readable after its effect
// is gone, and a pointer is known as a handle only when the registry holds it: anything
// else is taken for a name.
struct SHandleRecord {
    // The effect that made the handle; Index compares it, so one effect refuses another's handles.
    uint64_t serial;
    EPlatformD3DXHandleKind kind;
    // Position in the effect's desc.parameters or desc.techniques, depending on kind.
    uint32_t index;
    std::string name;
};

// Guards the two containers below, which all effects share. Effects take it while holding their
// own m_mutex, and nothing here takes the two in the opposite order, which could deadlock.
std::mutex l_handleMutex;
// A deque because push_back leaves existing elements where they are: a handle is the address of
// its record, and a vector would move the records when it grows.
std::deque<SHandleRecord> l_aHandles;
std::unordered_set<const void*> l_aHandleAddresses;
// Atomic because effects take their serial in the constructor without a lock. Starting at 1 keeps
// 0, the default in the info structures, from matching a real effect.
std::atomic<uint64_t> l_nNextSerial{1};

D3DXHANDLE NewHandle(uint64_t serial, EPlatformD3DXHandleKind kind, uint32_t index, const std::string& name) {
    std::lock_guard<std::mutex> lock(l_handleMutex);
    l_aHandles.push_back(SHandleRecord{serial, kind, index, name});
    const SHandleRecord* record = &l_aHandles.back();
    l_aHandleAddresses.insert(record);
    return reinterpret_cast<D3DXHANDLE>(record);
}

// The record behind a handle; null when the pointer is no handle. Records do not change
// once made, so the caller reads them without the lock.
const SHandleRecord* FindHandle(D3DXHANDLE handle) {
    std::lock_guard<std::mutex> lock(l_handleMutex);
    // Only the pointer's value is looked up, so a name string can be passed here without being
    // read as a record.
    return l_aHandleAddresses.count(handle) ? reinterpret_cast<const SHandleRecord*>(handle) : nullptr;
}

bool IsMatrix(D3DXPARAMETER_CLASS parameterClass) {
    return parameterClass == D3DXPC_MATRIX_ROWS || parameterClass == D3DXPC_MATRIX_COLUMNS;
}

// Compares major and minor version only. The upper 16 bits tell vertex from pixel shaders and are
// masked off: vertex shader 3.0 is 0xFFFE0300, which leaves 0x0300 and fails against a highest
// version of 0x0200.
bool Within(DWORD version, DWORD highest) {
    return (version & 0xFFFFu) <= (highest & 0xFFFFu);
}

// Adds nothing but a live count to the reference-counted base. Effects hold a reference to their
// pool, yet each keeps its parameter values to itself, so setting one in an effect does not change
// another effect of the same pool.
class CHeadlessEffectPool : public CPlatformObject<ID3DXEffectPool> {
public:
    CHeadlessEffectPool()
        : CPlatformObject<ID3DXEffectPool>(PlatformD3DLiveCounter(PLATFORM_D3DX_EFFECTPOOL)) {}
};

// The methods that return an HRESULT do their work in a lambda passed to PlatformD3DAnswer under
// their name. Inside it they take m_mutex, check the arguments and state, change the state and
// append to the trace, so a refused call changes no value and leaves no trace line. Drawing
// follows a fixed order: Begin, then BeginPass and EndPass for each pass, then End.
class CHeadlessEffect : public CPlatformObject<ID3DXEffect> {
public:
    // The sizes of the value and handle arrays and the first technique are read from m_sDesc after
    // the description has been moved into it. Members are initialised in declaration order, so
    // m_sDesc must stay declared before them.
    CHeadlessEffect(IDirect3DDevice9* device, const char* path, DWORD flags, ID3DXEffectPool* pool,
                    SPlatformD3DXEffectDesc desc)
        : CPlatformObject<ID3DXEffect>(PlatformD3DLiveCounter(PLATFORM_D3DX_EFFECT)),
          m_nSerial(l_nNextSerial.fetch_add(1)),
          m_strPath(path),
          m_strFile(PlatformD3DXFileName(path)),
          m_nFlags(flags),
          m_pDevice(device),
          m_pPool(pool),
          m_sDesc(std::move(desc)),
          m_aValues(m_sDesc.parameters.size()),
          m_aParameterHandles(m_sDesc.parameters.size(), nullptr),
          m_aTechniqueHandles(m_sDesc.techniques.size(), nullptr),
          m_nTechnique(m_sDesc.techniques.empty() ? -1 : 0) {
        // The device and pool references last as long as the effect and are given back in the
        // destructor.
        m_pDevice->AddRef();
        if (m_pPool) m_pPool->AddRef();
        // emplace keeps the first entry when a name occurs twice, so a lookup by name finds the
        // earliest declaration.
        for (uint32_t i = 0; i < m_sDesc.parameters.size(); ++i)
            m_aParameterNames.emplace(m_sDesc.parameters[i].name, i);
        for (uint32_t i = 0; i < m_sDesc.techniques.size(); ++i)
            m_aTechniqueNames.emplace(m_sDesc.techniques[i].name, i);
    }

    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        D3DXHANDLE found = nullptr;
        // Top-level parameters only: the files declare no structures with members.
        if (!parent && name) {
            const auto it = m_aParameterNames.find(name);
            if (it != m_aParameterNames.end()) found = Handle(PLATFORM_D3DX_PARAMETER_HANDLE, it->second);
        }
        // Traced even when nothing was found; the caller learns of a miss only from the null
        // result.
        Trace("GetParameterByName", Describe(parent), name ? name : "NULL");
        return found;
    }

    HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) override {
        return PlatformD3DAnswer("ID3DXEffect::SetFloat", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t i;
            if (!ParameterIndex(parameter, &i)) return D3DERR_INVALIDCALL;
            const SPlatformD3DXParameter& p = m_sDesc.parameters[i];
            // Accepts a single float only: vectors, matrices and arrays are refused here, and
            // SetFloatArray takes them.
            if (p.type != D3DXPT_FLOAT || p.parameterClass != D3DXPC_SCALAR || p.elements)
                return D3DERR_INVALIDCALL;
            Floats(i)[0] = value;
            Trace("SetFloat", Describe(parameter), value);
            return D3D_OK;
        });
    }

    HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) override {
        return PlatformD3DAnswer("ID3DXEffect::SetFloatArray", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t i;
            if (!ParameterIndex(parameter, &i)) return D3DERR_INVALIDCALL;
            const SPlatformD3DXParameter& p = m_sDesc.parameters[i];
            // A count below the parameter's size is allowed and leaves the remaining numbers as
            // they were, or zero on the first set: two values into a parameter of four give a, b,
            // 0, 0. A count of 0 succeeds even with null values and stores nothing.
            if (p.type != D3DXPT_FLOAT || count > PlatformD3DXNumberCount(p) || (count > 0 && !values))
                return D3DERR_INVALIDCALL;
            if (count > 0) std::copy(values, values + count, Floats(i).begin());
            Trace("SetFloatArray", Describe(parameter), count);
            return D3D_OK;
        });
    }

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        return PlatformD3DAnswer("ID3DXEffect::SetMatrix", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t i;
            // Array parameters are refused here, even for their first element; SetMatrixArray sets
            // those.
            if (!ParameterIndex(parameter, &i) || m_sDesc.parameters[i].elements) return D3DERR_INVALIDCALL;
            if (!StoreMatrices(i, matrix, 1)) return D3DERR_INVALIDCALL;
            Trace("SetMatrix", Describe(parameter));
            return D3D_OK;
        });
    }

    HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) override {
        return PlatformD3DAnswer("ID3DXEffect::SetMatrixArray", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t i;
            // A matrix that is not an array counts as one element in StoreMatrices, so it is
            // accepted here with a count of 0 or 1.
            if (!ParameterIndex(parameter, &i) || !StoreMatrices(i, matrices, count))
                return D3DERR_INVALIDCALL;
            Trace("SetMatrixArray", Describe(parameter), count);
            return D3D_OK;
        });
    }

    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        return PlatformD3DAnswer("ID3DXEffect::SetTexture", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t i;
            if (!ParameterIndex(parameter, &i) || !PlatformD3DXIsTexture(m_sDesc.parameters[i].type))
                return D3DERR_INVALIDCALL;
            // The new reference is taken before the old one is dropped. If the same texture is set
            // again and this effect holds its last reference, the opposite order would destroy it
            // first.
            if (texture) texture->AddRef();
            if (m_aValues[i].texture) m_aValues[i].texture->Release();
            m_aValues[i].texture = texture;
            Trace("SetTexture", Describe(parameter), texture ? "texture" : "NULL");
            return D3D_OK;
        });
    }

    HRESULT SetTechnique(D3DXHANDLE technique) override {
        return PlatformD3DAnswer("ID3DXEffect::SetTechnique", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t i;
            // The technique is fixed between Begin and End, because m_nPasses was counted from the
            // one current at Begin.
            if (m_bBegun || !TechniqueIndex(technique, &i)) return D3DERR_INVALIDCALL;
            m_nTechnique = static_cast<int32_t>(i);
            Trace("SetTechnique", Describe(technique));
            return D3D_OK;
        });
    }

    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) override {
        return PlatformD3DAnswer("ID3DXEffect::FindNextValidTechnique", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            uint32_t first = 0;
            if (!next) return D3DERR_INVALIDCALL;
            *next = nullptr;
            // Null starts the search at the first technique and a handle starts it just after that
            // one, so a caller can walk the valid techniques by passing each result back in. At
            // the end the call still returns D3D_OK with a null handle, so the loop must test the
            // handle and not the result.
            if (technique) {
                if (!TechniqueIndex(technique, &first)) return D3DERR_INVALIDCALL;
                ++first;
            }
            // One copy serves the whole search, so each technique is judged against the same
            // script.
            const SPlatformD3DXScript script = PlatformD3DXScript();
            for (uint32_t i = first; i < m_sDesc.techniques.size() && !*next; ++i)
                if (IsValid(m_sDesc.techniques[i], script)) *next = Handle(PLATFORM_D3DX_TECHNIQUE_HANDLE, i);
            Trace("FindNextValidTechnique", Describe(technique));
            return D3D_OK;
        });
    }

    HRESULT Begin(UINT* passes, DWORD flags) override {
        return PlatformD3DAnswer("ID3DXEffect::Begin", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            const DWORD known =
                D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;
            // An effect marked lost cannot begin until OnResetDevice, and one without techniques
            // never can. Flag bits outside the three known ones are refused.
            if (!passes || m_bBegun || m_bLost || m_nTechnique < 0 || (flags & ~known))
                return D3DERR_INVALIDCALL;
            m_bBegun = true;
            m_nPasses = static_cast<UINT>(m_sDesc.techniques[m_nTechnique].passes.size());
            m_nBeginFlags = flags;
            *passes = m_nPasses;
            Trace("Begin", flags);
            return D3D_OK;
        });
    }

    HRESULT BeginPass(UINT pass) override {
        return PlatformD3DAnswer("ID3DXEffect::BeginPass", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // One pass can be open at a time, and its index must lie below the count that Begin
            // returned. Outside Begin and End that count is 0.
            if (!m_bBegun || m_nPass >= 0 || pass >= m_nPasses) return D3DERR_INVALIDCALL;
            m_nPass = static_cast<int32_t>(pass);
            // Labels the device with the file and pass, such as "Tex1.fx pass 0", until EndPass or
            // the destructor replaces the label.
            PlatformD3DSetEffectPass(m_pDevice, m_strFile + " pass " + std::to_string(pass));
            Trace("BeginPass", pass);
            return D3D_OK;
        });
    }

    HRESULT EndPass() override {
        return PlatformD3DAnswer("ID3DXEffect::EndPass", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // There is no need to test m_bBegun: a pass opens only after Begin, and End refuses to
            // run while one is open.
            if (m_nPass < 0) return D3DERR_INVALIDCALL;
            m_nPass = -1;
            PlatformD3DSetEffectPass(m_pDevice, "");
            Trace("EndPass");
            return D3D_OK;
        });
    }

    HRESULT End() override {
        return PlatformD3DAnswer("ID3DXEffect::End", [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Refusing an open pass keeps m_nPass at -1 whenever the effect is not begun.
            // m_nBeginFlags is left alone, so Inspect goes on reporting the flags of the last
            // Begin.
            if (!m_bBegun || m_nPass >= 0) return D3DERR_INVALIDCALL;
            m_bBegun = false;
            m_nPasses = 0;
            Trace("End");
            return D3D_OK;
        });
    }

    HRESULT OnLostDevice() override { return SetLost("ID3DXEffect::OnLostDevice", true); }
    HRESULT OnResetDevice() override { return SetLost("ID3DXEffect::OnResetDevice", false); }

    // Copies everything under one lock, so the fields belong to the same moment. Device and pool
    // are copied as plain pointers without AddRef, so the caller must not rely on them after the
    // effect is gone.
    void Inspect(SPlatformD3DXEffectInfo* info) {
        std::lock_guard<std::mutex> lock(m_mutex);
        info->serial = m_nSerial;
        info->path = m_strPath;
        info->flags = m_nFlags;
        info->device = m_pDevice;
        info->pool = m_pPool;
        info->desc = m_sDesc;
        info->values = m_aValues;
        info->technique = m_nTechnique;
        info->begun = m_bBegun;
        info->passes = m_nPasses;
        info->pass = m_nPass;
        info->beginFlags = m_nBeginFlags;
        info->lost = m_bLost;
    }

protected:
    ~CHeadlessEffect() override {
        // An effect can be destroyed with a pass still open; its label is taken off the device
        // here, while the reference to the device is still held.
        if (m_nPass >= 0) PlatformD3DSetEffectPass(m_pDevice, "");
        for (SPlatformD3DXValue& value : m_aValues)
            if (value.texture) value.texture->Release();
        if (m_pPool) m_pPool->Release();
        m_pDevice->Release();
    }

private:
    // The handle of a parameter or technique, made at its first request.
    D3DXHANDLE Handle(EPlatformD3DXHandleKind kind, uint32_t index) {
        const bool parameter = kind == PLATFORM_D3DX_PARAMETER_HANDLE;
        // A reference to the cached slot, so the assignment below stores the new handle and later
        // requests return the same pointer. Callers hold m_mutex, which protects these arrays.
        D3DXHANDLE& handle = parameter ? m_aParameterHandles[index] : m_aTechniqueHandles[index];
        if (!handle)
            handle = NewHandle(m_nSerial, kind, index,
                               parameter ? m_sDesc.parameters[index].name : m_sDesc.techniques[index].name);
        return handle;
    }

    // What a handle argument stands for: this effect's handle of that kind, or a name
    // that the effect declares.
    bool Index(D3DXHANDLE handle, EPlatformD3DXHandleKind kind,
               const std::unordered_map<std::string, uint32_t>& names, uint32_t* index) const {
        if (!handle) return false;
        if (const SHandleRecord* record = FindHandle(handle)) {
            // A handle of another effect or of the wrong kind fails outright. It must not fall
            // through to the name lookup, which would read the record's bytes as text.
            if (record->serial != m_nSerial || record->kind != kind) return false;
            *index = record->index;
            return true;
        }
        // The pointer is no known handle, so it is read as a zero-terminated name; the match is
        // exact, including case.
        const auto it = names.find(handle);
        if (it == names.end()) return false;
        *index = it->second;
        return true;
    }
    bool ParameterIndex(D3DXHANDLE handle, uint32_t* index) const {
        return Index(handle, PLATFORM_D3DX_PARAMETER_HANDLE, m_aParameterNames, index);
    }
    bool TechniqueIndex(D3DXHANDLE handle, uint32_t* index) const {
        return Index(handle, PLATFORM_D3DX_TECHNIQUE_HANDLE, m_aTechniqueNames, index);
    }

    // A handle or name as the trace shows it.
    static std::string Describe(D3DXHANDLE handle) {
        if (!handle) return "NULL";
        // The record's name is used whichever effect made the handle, and a pointer that is no
        // handle is shown as the text it points to.
        if (const SHandleRecord* record = FindHandle(handle)) return record->name;
        return handle;
    }

    template <class... Args>
    void Trace(const char* method, Args... args) const {
        PlatformD3DTraceAppend(m_strFile + ": " + PlatformD3DCallText(method, args...));
    }

    // The parameter's floats, all there once anything is set.
    std::vector<float>& Floats(uint32_t index) {
        std::vector<float>& floats = m_aValues[index].floats;
        // Filled only once, on the first set; until then the vector stays empty, which is how
        // Inspect shows a parameter that was never set.
        if (floats.empty()) floats.resize(PlatformD3DXNumberCount(m_sDesc.parameters[index]), 0.0f);
        return floats;
    }

    // The first count elements of a float matrix parameter from 4x4 matrices, each cut
    // to the parameter's rows and columns.
    bool StoreMatrices(uint32_t index, const D3DXMATRIX* matrices, UINT count) {
        const SPlatformD3DXParameter& p = m_sDesc.parameters[index];
        const UINT elements = p.elements ? p.elements : 1;
        // Everything is checked before Floats is called, so a refused call does not turn an unset
        // parameter into one full of zeros.
        if (p.type != D3DXPT_FLOAT || !IsMatrix(p.parameterClass) || count > elements ||
            (count > 0 && !matrices))
            return false;
        if (count == 0) return true;
        std::vector<float>& floats = Floats(index);
        // Elements are packed without gaps, row by row for both matrix classes. For a parameter of
        // 4 rows and 3 columns each matrix gives 12 floats, its fourth column is dropped, and the
        // second matrix starts at index 12.
        size_t at = 0;
        for (UINT e = 0; e < count; ++e)
            for (uint32_t r = 0; r < p.rows; ++r)
                for (uint32_t c = 0; c < p.columns; ++c) floats[at++] = matrices[e].m[r][c];
        return true;
    }

    static bool IsValid(const SPlatformD3DXTechnique& technique, const SPlatformD3DXScript& script) {
        // A scripted answer for the name wins over the profiles, and the first matching entry
        // counts.
        for (const auto& answer : script.techniqueValidity)
            if (answer.first == technique.name) return answer.second;
        for (const SPlatformD3DXPass& pass : technique.passes) {
            // Version 0 means that the pass sets no such shader, so there is nothing to compare. A
            // technique without passes is valid.
            if (pass.vertexShader.version && !Within(pass.vertexShader.version, script.vertexShaderVersion))
                return false;
            if (pass.pixelShader.version && !Within(pass.pixelShader.version, script.pixelShaderVersion))
                return false;
        }
        return true;
    }

    HRESULT SetLost(const char* method, bool lost) {
        return PlatformD3DAnswer(method, [&]() -> HRESULT {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Refused between Begin and End, so the lost flag cannot change during a pass loop.
            // Repeating the same call outside one is accepted.
            if (m_bBegun) return D3DERR_INVALIDCALL;
            m_bLost = lost;
            Trace(lost ? "OnLostDevice" : "OnResetDevice");
            return D3D_OK;
        });
    }

    const uint64_t m_nSerial;
    const std::string m_strPath;
    const std::string m_strFile;
    const DWORD m_nFlags;
    IDirect3DDevice9* const m_pDevice;
    ID3DXEffectPool* const m_pPool;
    // Constant after construction, which keeps the indices in the handle records and name maps
    // valid for the effect's whole life.
    const SPlatformD3DXEffectDesc m_sDesc;
    std::unordered_map<std::string, uint32_t> m_aParameterNames;
    std::unordered_map<std::string, uint32_t> m_aTechniqueNames;

    // An effect may be drawn from the loading screen's thread too: its state sits behind
    // a lock.
    std::mutex m_mutex;
    // One entry per parameter, at the same index as in m_sDesc.parameters; each texture in it
    // carries a reference owned by the effect.
    std::vector<SPlatformD3DXValue> m_aValues;
    std::vector<D3DXHANDLE> m_aParameterHandles;
    std::vector<D3DXHANDLE> m_aTechniqueHandles;
    // Index of the current technique: the first one at the start, or -1 when the file declares
    // none.
    int32_t m_nTechnique;
    bool m_bBegun = false;
    UINT m_nPasses = 0;
    int32_t m_nPass = -1;
    DWORD m_nBeginFlags = 0;
    bool m_bLost = false;
};

// The warning scripted for the file, if any.
bool ScriptedWarning(const char* path, std::string* warning) {
    // Both paths are resolved before they are compared, so a script may spell a path differently
    // from the caller as long as both resolve to the same file.
    const std::string resolved = PlatformResolvePath(path);
    for (const auto& entry : PlatformD3DXScript().warnings) {
        if (PlatformResolvePath(entry.first.c_str()) == resolved) {
            *warning = entry.second;
            return true;
        }
    }
    return false;
}

}  // namespace

HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool) {
    // Cleared before PlatformD3DAnswer is called, so the caller's pointer is null unless the
    // creation below runs.
    if (pool) *pool = nullptr;
    return PlatformD3DAnswer("D3DXCreateEffectPool", [&]() -> HRESULT {
        if (!pool) return D3DERR_INVALIDCALL;
        *pool = new CHeadlessEffectPool;
        PlatformD3DTraceAppend(PlatformD3DCallText("D3DXCreateEffectPool"));
        return D3D_OK;
    });
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Both outputs are cleared up front, so after any failure the effect pointer is null and
    // errors holds a buffer only if one was made below.
    if (effect) *effect = nullptr;
    if (errors) *errors = nullptr;
    return PlatformD3DAnswer("D3DXCreateEffectFromFileA", [&]() -> HRESULT {
        if (!device || !srcFile || !effect) return D3DERR_INVALIDCALL;
        // Any non-null macro list is refused, even one that holds only its terminator.
        if (defines || include) return E_NOTIMPL;
        std::string source, error;
        SPlatformD3DXEffectDesc desc;
        // The source is parsed only if it could be read, so error holds the message of the step
        // that failed.
        if (!PlatformD3DXReadSource(srcFile, &source, &error) ||
            !PlatformD3DXReadEffect(srcFile, source, &desc, &error)) {
            if (errors) *errors = PlatformD3DXNewTextBuffer(error);
            return D3DXERR_INVALIDDATA;
        }
        *effect = new CHeadlessEffect(device, srcFile, flags, pool, std::move(desc));
        std::string warning;
        // A warning arrives together with D3D_OK and a working effect, so a buffer in errors does
        // not by itself mean failure.
        if (errors && ScriptedWarning(srcFile, &warning)) *errors = PlatformD3DXNewTextBuffer(warning);
        PlatformD3DTraceAppend(
            PlatformD3DCallText("D3DXCreateEffectFromFileA", PlatformD3DXFileName(srcFile), flags));
        return D3D_OK;
    });
}

bool PlatformD3DXInspectEffect(ID3DXEffect* effect, SPlatformD3DXEffectInfo* info) {
    // The cast gives null for a null pointer and for any other implementation of ID3DXEffect, and
    // both end as false.
    CHeadlessEffect* headless = dynamic_cast<CHeadlessEffect*>(effect);
    if (!headless || !info) return false;
    headless->Inspect(info);
    return true;
}

bool PlatformD3DXInspectHandle(D3DXHANDLE handle, SPlatformD3DXHandleInfo* info) {
    // Works on any pointer value, since FindHandle only compares it with known addresses. On
    // false, info is left untouched.
    const SHandleRecord* record = FindHandle(handle);
    if (!record || !info) return false;
    info->serial = record->serial;
    info->kind = record->kind;
    info->name = record->name;
    return true;
}
