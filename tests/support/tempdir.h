// Temporary folders and file writers for tests: each test writes the bytes it depends on
// into a folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytewriter.h"

// The test process's own folder in the temporary directory (TEST_TMPDIR, else TMPDIR,
// else /tmp), made at the first call. Every folder that MakeTempDir makes lives in it.
// A death test's child (a fresh run of the test program) inherits the path through the
// environment and makes its folders in the same root, so nothing it leaves escapes: the
// process that made the root empties it after each test (EmptyTempRoot, called by the
// test entry) and removes it when it exits.
const std::string& TempRoot();

// Removes everything in the root, leaving the root itself; does nothing in a process
// that did not make the root (a death test's child, a forked child).
void EmptyTempRoot();

// Makes a new, empty folder in the root and returns its path (no trailing slash).
std::string MakeTempDir();

// Removes a folder and everything in it.
void RemoveTree(const std::string& path);

// Writes the bytes to the file, replacing it; a failure fails the current test.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);

// Reads a whole file (empty when it does not exist).
std::vector<uint8_t> ReadFile(const std::string& path);

// The names of the entries of a folder, sorted (empty when it does not exist).
std::vector<std::string> FolderEntries(const std::string& path);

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
