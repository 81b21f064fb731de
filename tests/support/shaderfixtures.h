// Fixtures of the shader suites: the engine's device and effect manager in a folder of
// the case's own (CEngineTest), with a fast-load cache that a case can close and open
// again as a later run of the program would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dxfixtures.h"

class CShaderTest : public CEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Deletes the cache and makes a new one, as a later run of the program finds it.
    void NewRun();
    // The bytes of the cache file of a level name, empty when there is none.
    std::vector<uint8_t> CacheFile(const std::string& level) const;
    // Writes a cache file for the level name, as an earlier run would have left it.
    void WriteCacheFile(const std::string& level, const std::vector<uint8_t>& bytes) const;
    // The bytes of a vertex buffer as the device holds them.
    static std::vector<uint8_t> BufferBytes(IDirect3DVertexBuffer9* buffer);
    // The resources in the device-resource list.
    static uint32_t Resources();
};
