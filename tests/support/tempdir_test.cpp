// The temporary root: what tests and their death tests' children leave in it goes
// with it, and only the process that made it removes it.
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace {

size_t EntriesIn(const std::string& strDir) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(strDir)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(TempRootTest, FoldersAreMadeInTheRootUnderTheTemporaryDirectory) {
    const std::string strRoot = TempRoot();
    ASSERT_FALSE(strRoot.empty());
    EXPECT_EQ(strRoot.rfind(testing::TempDir(), 0), 0u) << strRoot;
    const std::string strDir = MakeTempDir();
    EXPECT_EQ(std::filesystem::path(strDir).parent_path(), std::filesystem::path(strRoot));
    EXPECT_TRUE(std::filesystem::is_directory(strDir));
    EXPECT_NE(MakeTempDir(), strDir);
    // The environment names the root for the processes that the test program starts.
    ASSERT_NE(std::getenv("VORN_TEST_TEMP_ROOT"), nullptr);
    EXPECT_EQ(std::string(std::getenv("VORN_TEST_TEMP_ROOT")), strRoot);
}

TEST(TempRootDeathTest, ChildFoldersLandInTheRootAndGoWhenItIsEmptied) {
    EmptyTempRoot();
    // The child is a fresh run of this program: it makes its folder in the same root and
    // ends without any clean-up of its own.
    EXPECT_EXIT(
        {
            WriteFile(MakeTempDir() + "/child.bin", std::string("x"));
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
    ASSERT_EQ(EntriesIn(TempRoot()), 1u);
    const std::filesystem::path childDir = std::filesystem::directory_iterator(TempRoot())->path();
    EXPECT_TRUE(std::filesystem::is_regular_file(childDir / "child.bin"));
    WriteFile(MakeTempDir() + "/own.bin", std::string("abc"));
    EXPECT_EQ(EntriesIn(TempRoot()), 2u);
    EmptyTempRoot();
    EXPECT_EQ(EntriesIn(TempRoot()), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(TempRoot()));
}

TEST(TempRootTest, ForkedChildNeitherEmptiesNorRemovesTheRoot) {
    const std::string strDir = MakeTempDir();
    EXPECT_EQ(ExitStatusOf([] {
                  EmptyTempRoot();
                  std::exit(0);  // runs the static clean-up that removes the root in its maker
              }),
              0);
    EXPECT_TRUE(std::filesystem::is_directory(strDir));
}

}  // namespace
