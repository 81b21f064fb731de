// Headless D3DX buffers and shader assembly.
#include <vector>

#include "platform/d3dx/headless.h"
#include "platform/os/files.h"

namespace {

// Copies the bytes at construction, so the caller's data need not outlive the call. The vector is
// not resized afterwards, so the pointer handed out holds until the last Release.
class CHeadlessBuffer : public CPlatformObject<ID3DXBuffer> {
public:
    CHeadlessBuffer(const void* data, size_t size)
        : CPlatformObject<ID3DXBuffer>(PlatformD3DLiveCounter(PLATFORM_D3DX_BUFFER)),
          m_aBytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

    LPVOID GetBufferPointer() override { return m_aBytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_aBytes.size()); }

private:
    std::vector<uint8_t> m_aBytes;
};

// The code of an assembled shader: a vertex shader 1.1 version token and the end token.
const DWORD l_aShaderCode[] = {D3DVS_VERSION(1, 1), 0x0000FFFFu};

}  // namespace

ID3DXBuffer* PlatformD3DXNewBuffer(const void* data, size_t size) {
    return new CHeadlessBuffer(data, size);
}

ID3DXBuffer* PlatformD3DXNewTextBuffer(const std::string& text) {
    // The extra byte takes in the terminator of c_str(), so the buffer reads as a C string: "abc"
    // makes 4 bytes.
    return new CHeadlessBuffer(text.c_str(), text.size() + 1);
}

HRESULT D3DXAssembleShaderFromFileA(LPCSTR srcFile, const D3DXMACRO* defines, ID3DXInclude* include,
                                    DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors) {
    // Cleared before the answer is worked out, so a failure on any path below leaves null outputs.
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    return PlatformD3DAnswer("D3DXAssembleShaderFromFileA", [&]() -> HRESULT {
        if (!srcFile || !shader) return D3DERR_INVALIDCALL;
        if (defines || include) return E_NOTIMPL;
        // Only the file's existence counts; its text is not read, and every file found gives the
        // same two tokens.
        if (!PlatformFileExists(srcFile)) {
            if (errors) *errors = PlatformD3DXNewTextBuffer(PlatformD3DXMissingFileText(srcFile));
            return D3DXERR_INVALIDDATA;
        }
        *shader = PlatformD3DXNewBuffer(l_aShaderCode, sizeof(l_aShaderCode));
        // Reached on success only, so refused calls add no line here.
        PlatformD3DTraceAppend(
            PlatformD3DCallText("D3DXAssembleShaderFromFileA", PlatformD3DXFileName(srcFile), flags));
        return D3D_OK;
    });
}
