/*
 * Keeps the temporary folders of a test run under one root and gives tests plain helpers to write,
 * read and list files. The root is found or made at the first use and its path kept in a static
 * object; the maker's process id beside it decides who may empty or remove it. A started process
 * finds the path in the environment and a forked one holds a copy of the object, so in both the id
 * differs from their own and cleaning is left to the maker.
 */
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Names the root for the processes that a test program starts of itself.
const char* const s_strRootVariable = "VORN_TEST_TEMP_ROOT";

struct STempRoot {
    std::string strPath;
    pid_t nOwner = 0;  // the process that made the root; only it removes the root
    ~STempRoot() {
        // In a process that inherited the root nOwner is still 0, which is no process's own id, so
        // nothing is removed there.
        if (nOwner == getpid()) RemoveTree(strPath);
    }
};

// Makes a folder with a unique name from the pattern (ending in XXXXXX).
std::string MakeUniqueFolder(const std::string& pattern) {
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a closing
    // zero.
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return std::string();
    }
    return std::string(name.data());
}

STempRoot& Root() {
    static STempRoot s_sRoot;
    // A failed attempt leaves the path empty, so the next call tries again.
    if (s_sRoot.strPath.empty()) {
        const char* inherited = std::getenv(s_strRootVariable);
        std::error_code ec;
        // The error code overload turns a folder that has gone into false instead of an exception,
        // and a new root is then made.
        if (inherited && *inherited && std::filesystem::is_directory(inherited, ec)) {
            s_sRoot.strPath = inherited;
        } else {
            std::string base = testing::TempDir();
            if (base.empty()) base = "/tmp/";
            if (base.back() != '/') base += '/';
            s_sRoot.strPath = MakeUniqueFolder(base + "vorn-XXXXXX");
            if (!s_sRoot.strPath.empty()) {
                // Set only after the folder exists; an inherited root keeps 0 here.
                s_sRoot.nOwner = getpid();
                setenv(s_strRootVariable, s_sRoot.strPath.c_str(), 1);
            }
        }
    }
    return s_sRoot;
}

}  // namespace

const std::string& TempRoot() { return Root().strPath; }

void EmptyTempRoot() {
    const STempRoot& root = Root();
    if (root.nOwner != getpid()) return;
    // The entries are collected before anything is removed, because changing a folder while
    // iterating over it leaves open what the iterator still returns.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root.strPath, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) std::filesystem::remove_all(entry, ec);
}

std::string MakeTempDir() {
    const std::string& root = TempRoot();
    if (root.empty()) return std::string();
    return MakeUniqueFolder(root + "/XXXXXX");
}

void RemoveTree(const std::string& path) {
    // Errors are dropped: this also runs from a static destructor, where an exception would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WriteBytes(path, bytes)) ADD_FAILURE() << "cannot write " << path;
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An empty file and one that cannot be opened give the same result, so a caller that must tell
// them apart has to check for the file itself.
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

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a folder that cannot be opened yields the end iterator at once, hence
    // the empty list.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

CScopedCurrentDir::CScopedCurrentDir(const std::string& path) {
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer))) m_strSaved = buffer;
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
}

CScopedCurrentDir::~CScopedCurrentDir() {
    // An empty m_strSaved means that getcwd failed, so there is nowhere to return to.
    if (!m_strSaved.empty() && chdir(m_strSaved.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << m_strSaved;
}
