// What tests use to control COM start-up.
#pragma once

// Forgets that the calling thread has started COM, as if it never had, so that a test
// can run the refusal of an uninitialised thread.
void PlatformComForgetThread();
