// Fixtures shared by the suites: a temporary folder as the current directory, a file
// system over it, and a console of the case's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/tempdir.h"
#include "vorn/cconsole.h"
#include "vorn/cvfs.h"

// Replaces the process-wide console with a fresh one for its lifetime, so that a death
// test sees exactly what its case printed.
class CScopedConsole {
public:
    CScopedConsole() : m_pSaved(g_pcConsole) {
        g_pcConsole = nullptr;
        CConsole::CreateInstance();
    }
    ~CScopedConsole() {
        CConsole::DestroyInstance();
        g_pcConsole = m_pSaved;
    }
    CScopedConsole(const CScopedConsole&) = delete;
    CScopedConsole& operator=(const CScopedConsole&) = delete;

private:
    CConsole* m_pSaved;
};

// Runs each case with a console of its own, for death tests that need no folder.
class CConsoleTest : public testing::Test {
protected:
    CScopedConsole m_cConsole;
};

// Runs each case in a new temporary folder that is also the current directory.
class CFolderTest : public testing::Test {
protected:
    void SetUp() override {
        m_strDir = MakeTempDir();
        m_pCwd.reset(new CScopedCurrentDir(m_strDir));
    }
    // The folder itself goes with the temporary root's emptying after the test.
    void TearDown() override { m_pCwd.reset(); }
    std::string Path(const std::string& name) const { return m_strDir + "/" + name; }
    // Whether a name of the length below this folder still gives a full path that the
    // file system opens (at most 511 characters). A case about the longest names skips
    // when the temporary folder is too deep to hold it.
    bool FolderHolds(size_t nNameLength) const { return m_strDir.size() + 1 + nNameLength <= 511; }

    std::string m_strDir;
    std::unique_ptr<CScopedCurrentDir> m_pCwd;
};

// A temporary folder with a file system over it in g_pcVFS; the previous one is put back.
class CVfsFolderTest : public CFolderTest {
protected:
    void SetUp() override {
        CFolderTest::SetUp();
        m_pSavedVFS = CVFS::PushInstance("");
    }
    void TearDown() override {
        CVFS::PopInstance(m_pSavedVFS);
        CFolderTest::TearDown();
    }

    CVFS* m_pSavedVFS = nullptr;
};
