#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

std::string MakeTempDir() {
    std::string base = testing::TempDir();
    if (base.empty()) base = "/tmp/";
    if (base.back() != '/') base += '/';
    std::string pattern = base + "vorn-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return std::string();
    }
    return std::string(name.data());
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WriteBytes(path, bytes)) ADD_FAILURE() << "cannot write " << path;
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

CScopedCurrentDir::CScopedCurrentDir(const std::string& path) {
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer))) m_strSaved = buffer;
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
}

CScopedCurrentDir::~CScopedCurrentDir() {
    if (!m_strSaved.empty() && chdir(m_strSaved.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << m_strSaved;
}
