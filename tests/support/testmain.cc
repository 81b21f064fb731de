// Test entry: death tests run in a freshly started child ("threadsafe"), so tests that
// start threads can still check fatal reports. After each test the temporary root is
// emptied, so whatever a test or its death tests' children left there goes with it.
#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace {

class CTempRootCleaner : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { EmptyTempRoot(); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made before any test starts a thread: the root's path goes into the environment.
    TempRoot();
    testing::UnitTest::GetInstance()->listeners().Append(new CTempRootCleaner);
    return RUN_ALL_TESTS();
}
