// The leak checker of the sanitizer build (LeakSanitizer), run in the middle of a test.
#pragma once

#include <gtest/gtest.h>

#include "platform/compiler.h"

#if PLATFORM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

// Fails the current test when heap blocks are left that nothing points to any more; the
// checker lists them. A build without AddressSanitizer has no checker and checks nothing:
// the sanitizer build is where a test that calls this shows that nothing leaks.
inline void ExpectNoLeaks() {
#if PLATFORM_ADDRESS_SANITIZER
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "heap blocks leaked (listed above)";
#endif
}
