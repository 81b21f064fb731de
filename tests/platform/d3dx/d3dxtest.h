// The fixture of the D3DX suites: a folder per case as the current directory, the
// default scripts, a headless device with an empty trace, and helpers that compile a
// source. Each case must leave no Direct3D or D3DX object alive.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "platform/d3d9/d3d9script.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/d3dx/d3dx9script.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"
#include "tests/support/fixtures.h"
#include "tests/support/headlessdevice.h"

class CD3DXTest : public CFolderTest {
protected:
    void SetUp() override {
        CFolderTest::SetUp();
        PlatformD3DReset();
        PlatformD3DXReset();
        m_pDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pDirect3D, nullptr);
        m_pDevice = CreateHeadlessDevice(m_pDirect3D, &m_hWindow);
        ASSERT_NE(m_pDevice, nullptr);
        PlatformD3DClearTrace();
    }
    void TearDown() override {
        if (m_pDevice) {
            EXPECT_EQ(References(m_pDevice), 1u);
            m_pDevice->Release();
        }
        if (m_pDirect3D) m_pDirect3D->Release();
        DestroyWindow(m_hWindow);
        for (int kind = 0; kind < PLATFORM_D3D_OBJECT_KINDS; ++kind)
            EXPECT_EQ(PlatformD3DLiveCount(static_cast<EPlatformD3DObject>(kind)), 0) << kind;
        EXPECT_EQ(s_nLiveTextures.load(), 0);
        PlatformD3DXReset();
        PlatformD3DReset();
        CFolderTest::TearDown();
    }

    IDirect3DDevice9* Device() { return m_pDevice; }

    static ULONG References(IUnknown* object) {
        object->AddRef();
        return object->Release();
    }

    void Write(const std::string& name, const std::string& source) { WriteFile(Path(name), source); }
    void MakeFolder(const std::string& name) { ASSERT_EQ(mkdir(Path(name).c_str(), 0777), 0); }

    // Compiles the file at path; the result and the text of the error buffer (empty
    // without one) come back.
    HRESULT OpenAny(const std::string& path, ID3DXEffect** effect, std::string* errors) {
        ID3DXBuffer* buffer = nullptr;
        const HRESULT hr =
            D3DXCreateEffectFromFileA(m_pDevice, path.c_str(), nullptr, nullptr, 0, nullptr, effect, &buffer);
        errors->clear();
        if (buffer) {
            const char* text = static_cast<const char*>(buffer->GetBufferPointer());
            EXPECT_EQ(text[buffer->GetBufferSize() - 1], '\0');
            errors->assign(text, buffer->GetBufferSize() - 1);
            buffer->Release();
        }
        return hr;
    }
    // The same, expecting the result.
    ID3DXEffect* Open(const std::string& path, HRESULT expected = D3D_OK, std::string* errors = nullptr) {
        std::string text;
        ID3DXEffect* effect = nullptr;
        EXPECT_EQ(OpenAny(path, &effect, &text), expected);
        if (errors) *errors = text;
        return effect;
    }
    // Writes the source to the file and compiles it.
    HRESULT CreateAny(const std::string& name, const std::string& source, ID3DXEffect** effect,
                      std::string* errors) {
        Write(name, source);
        return OpenAny(Path(name), effect, errors);
    }
    ID3DXEffect* Create(const std::string& name, const std::string& source, HRESULT expected = D3D_OK,
                        std::string* errors = nullptr) {
        Write(name, source);
        return Open(Path(name), expected, errors);
    }

    // The name of the first technique that FindNextValidTechnique gives; empty for none.
    static std::string FirstValid(ID3DXEffect* effect) {
        D3DXHANDLE technique = nullptr;
        EXPECT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
        SPlatformD3DXHandleInfo info;
        if (!technique) return "";
        EXPECT_TRUE(PlatformD3DXInspectHandle(technique, &info));
        return info.name;
    }

    // A texture counted in s_nLiveTextures.
    static IDirect3DBaseTexture9* NewTexture() { return new CCountedTexture; }

private:
    class CCountedTexture : public CPlatformObject<IDirect3DBaseTexture9> {
    public:
        CCountedTexture() : CPlatformObject<IDirect3DBaseTexture9>(&s_nLiveTextures) {}
    };

    static inline std::atomic<int32_t> s_nLiveTextures{0};
    IDirect3D9* m_pDirect3D = nullptr;
    HWND m_hWindow = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};
