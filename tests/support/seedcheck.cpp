/*
 * Runs accepted seeds in the test process and refused ones in death tests.
 */
#include "tests/support/seedcheck.h"

#include <gtest/gtest.h>

#include "tests/support/leakcheck.h"
#include "tests/support/patterns.h"

void ExpectSeedsRunAsTheySay(const std::vector<SFuzzSeed>& aSeeds, const std::function<void(const SFuzzSeed&)>& run) {
    for (const SFuzzSeed& seed : aSeeds) {
        SCOPED_TRACE(seed.strName);
        if (seed.strReport.empty()) {
            run(seed);
        } else {
            // The seed runs in a child process, so its leftovers stay out of the leak check.
            EXPECT_DEATH(run(seed), ReportPattern(seed.strReport));
        }
    }
    ExpectNoLeaks();
}
