// Checks of the fuzz seeds: each does what it says.
#pragma once

#include <functional>
#include <vector>

#include "tests/support/fuzzseeds.h"

// Runs each seed with run: one that the reader accepts must run without a report, one that
// it refuses must end with its report. Then the leak checker (sanitizer build) says that
// the accepted runs left nothing behind.
void ExpectSeedsRunAsTheySay(const std::vector<SFuzzSeed>& aSeeds, const std::function<void(const SFuzzSeed&)>& run);
