// The trace of failed calls that the DirectX layers write for the debugger: the source
// location, the result and a text naming the failed step. It never shows a box and never
// ends the program; the caller goes on with the result.
#pragma once

#include <cstdint>

#include "platform/results.h"

// Records the failure and returns hr, so that a caller can write
// `return HresultTrace(__FILE__, __LINE__, hr, "step");`.
HRESULT HresultTrace(const char* file, uint32_t line, HRESULT hr, const char* text);
