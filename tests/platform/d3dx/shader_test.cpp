/*
 * Runs the headless D3DXAssembleShaderFromFileA against files written into the fixture's folder. A
 * file that opens yields a two-token buffer, the version and the end token, without its body being
 * assembled. A file that does not open yields a message buffer instead. The caller owns each
 * returned buffer and releases it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "platform/d3dx/d3dx9shader.h"
#include "tests/platform/d3dx/d3dxtest.h"

namespace {

using ShaderAssembly = CD3DXTest;

TEST_F(ShaderAssembly, AnExistingFileGivesCode) {
    MakeFolder("Shaders");
    Write("Shaders/skin.vsh", "vs.1.1\nthis is never assembled\n");
    ID3DXBuffer* code = nullptr;
    // A non-null start value, so the null check below proves that the call itself clears the
    // pointer.
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(this);
    // The path differs from the written one in case and in its separator, so it opens only if the
    // lookup allows for both.
    ASSERT_EQ(D3DXAssembleShaderFromFileA((m_strDir + "\\SHADERS\\Skin.VSH").c_str(), nullptr, nullptr,
                                          D3DXSHADER_DEBUG, &code, &errors),
              D3D_OK);
    EXPECT_EQ(errors, nullptr);
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->GetBufferSize(), 8u);
    DWORD tokens[2];
    std::memcpy(tokens, code->GetBufferPointer(), sizeof(tokens));
    EXPECT_EQ(tokens[0], D3DVS_VERSION(1, 1));
    EXPECT_EQ(tokens[1], 0x0000FFFFu);  // the end token
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_BUFFER), 1);
    code->Release();
    EXPECT_EQ(PlatformD3DTrace(), std::vector<std::string>{"D3DXAssembleShaderFromFileA(Skin.VSH, 1)"});
}

TEST_F(ShaderAssembly, AMissingFileGivesAMessage) {
    const std::string path = Path("none.vsh");
    ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(this);
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, D3DXSHADER_DEBUG, &code, &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    // The message starts with the path exactly as passed. The buffer is one byte longer than the
    // text because it includes the terminator.
    const std::string expected = path + "(0,0): error: cannot open the file";
    ASSERT_EQ(errors->GetBufferSize(), expected.size() + 1);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), expected.c_str());
    errors->Release();
    // The message is optional.
    EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

TEST_F(ShaderAssembly, ArgumentFaultsAndForcedResults) {
    Write("a.vsh", "vs.1.1");
    const std::string path = Path("a.vsh");
    // A macro list holding just its terminator still counts as macros, as the pointer is not null.
    const D3DXMACRO macros[] = {{nullptr, nullptr}};
    ID3DXBuffer* code = nullptr;
    EXPECT_EQ(D3DXAssembleShaderFromFileA(nullptr, nullptr, nullptr, 0, &code, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), macros, nullptr, 0, &code, nullptr), E_NOTIMPL);
    EXPECT_EQ(code, nullptr);
    // A forced result lasts for one call: the same call two steps below succeeds.
    PlatformD3DForceResult("D3DXAssembleShaderFromFileA", E_OUTOFMEMORY);
    EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(code, nullptr);
    ASSERT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    code->Release();
}

}  // namespace
