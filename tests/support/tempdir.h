// Temporary folders and file writers for tests: each test writes the bytes it depends on
// into a folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytewriter.h"  // CByteWriter, for the bytes the tests write

// Makes a new, empty folder under the test temporary directory and returns its path
// (no trailing slash). The folder is left for the test framework's temporary area.
std::string MakeTempDir();

// Removes a folder and everything in it (used by fixtures that want to clean up).
void RemoveTree(const std::string& path);

// Writes the bytes to the file, replacing it; a failure fails the current test.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);

// Reads a whole file (empty when it does not exist).
std::vector<uint8_t> ReadFile(const std::string& path);

// Changes the current directory for the life of the object and restores it afterwards.
class CScopedCurrentDir {
public:
    explicit CScopedCurrentDir(const std::string& path);
    ~CScopedCurrentDir();
    CScopedCurrentDir(const CScopedCurrentDir&) = delete;
    CScopedCurrentDir& operator=(const CScopedCurrentDir&) = delete;

private:
    std::string m_strSaved;
};
