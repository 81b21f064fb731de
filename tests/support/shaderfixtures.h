// Fixtures of the shader suites: the engine's device and effect manager in a folder of
// the case's own (CEngineTest), with a fast-load cache, a texture manager and a shader
// manager over the folder, the engine's three shader effects and two textures; a case can
// end the run and start another that finds the cache the first one left.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dxfixtures.h"
#include "tests/support/matwriter.h"
#include "tests/support/shaderdrivers.h"

class CShaderTest : public CEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Deletes the shader manager, the texture manager and the cache and makes new ones,
    // as a later run of the program starts with them.
    void NewRun();
    // Writes "Tex1.fx", "Tex1Skin.fx" and "EnvSkin.fx" with the parameters the shader
    // classes take and a technique of the passes given.
    void WriteShaderEffects(uint32_t passes);
    // Writes the material file "<name>.mat" of the folder.
    void WriteMaterial(const std::string& name, const SMatMaterial& material);
    // The bytes of the cache file of a level name, empty when there is none.
    std::vector<uint8_t> CacheFile(const std::string& level) const;
    bool HasCacheFile(const std::string& level) const;
    // Writes a cache file for the level name, as an earlier run would have left it.
    void WriteCacheFile(const std::string& level, const std::vector<uint8_t>& bytes) const;
    // The bytes of a vertex buffer as the device holds them.
    static std::vector<uint8_t> BufferBytes(IDirect3DVertexBuffer9* buffer);
    // The resources in the device-resource list.
    static uint32_t Resources();

    // The textures "Stone.bmp" and "Sky.bmp" that the materials of the writer name.
    static const char* const s_strStone;
    static const char* const s_strSky;

private:
    void MakeManagers();
    void DeleteManagers();
};

// The fuzz targets' seeds of the shaders and of what builds on them, in the folder the
// targets' drivers run in.
class CShaderSeedTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
        ASSERT_TRUE(WriteShaderFuzzFolder(m_strDir));
        ShaderFuzzStart();
    }
    void TearDown() override {
        ShaderFuzzStop();
        CEngineTest::TearDown();
    }
};
