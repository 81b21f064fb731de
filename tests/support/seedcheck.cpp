#include "tests/support/seedcheck.h"

#include <gtest/gtest.h>

#include "tests/support/leakcheck.h"
#include "tests/support/patterns.h"

void ExpectSeedsRunAsTheySay(const std::vector<SFuzzSeed>& aSeeds, const std::function<void(const SFuzzSeed&)>& run) {
    int nAccepted = 0;
    for (const SFuzzSeed& seed : aSeeds) {
        SCOPED_TRACE(seed.strName);
        if (seed.strReport.empty()) {
            run(seed);
            ++nAccepted;
        } else {
            EXPECT_DEATH(run(seed), ReportPattern(seed.strReport));
        }
    }
    // Seeds that the reader accepts reach its deepest code.
    EXPECT_GE(nAccepted, static_cast<int>(aSeeds.size()) / 2);
    ExpectNoLeaks();
}
