// The failure report: every failure that the system cannot carry on from ends here.
//
// The reporting site stores its source location in g_strFailFile and g_nFailLine and
// calls FailReport with a printf-style message. The report appends "file:line> message"
// to the console, shows the console and ends the program.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/compiler.h"
#include "platform/results.h"

// VORN_ASSERTS selects the debug configuration, where FailAssert reports (the build
// switches are described in CMakeLists.txt).
#if !defined(VORN_ASSERTS)
#error "VORN_ASSERTS is not set: engine code is built through the vorn or vorn_release library"
#elif VORN_ASSERTS != 0 && VORN_ASSERTS != 1
#error "VORN_ASSERTS must be 0 or 1"
#endif

extern const char* g_strFailFile;
extern int32_t g_nFailLine;

[[noreturn]] void FailReport(const char* format, ...) PLATFORM_PRINTF_FORMAT(1, 2);
[[noreturn]] void FailReportV(const char* format, va_list args);
void FailUnless(uint8_t condition, const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3);
void FailIf(uint8_t condition, const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3);

// Dumps a memory block to the console as rows of 16 bytes in hex and as characters.
void HexDump(const void* address, uint32_t size);

#define VORN_FAIL_HERE() (g_strFailFile = __FILE__, g_nFailLine = __LINE__)

// Reports with the location of the site.
#define FailReportHere(...)   \
    do {                      \
        VORN_FAIL_HERE();     \
        FailReport(__VA_ARGS__); \
    } while (0)

// Debug assertion: "Failed " followed by the condition as written.
#if VORN_ASSERTS
#define FailAssert(condition) \
    do {                      \
        if (!(condition)) FailReportHere("%s", "Failed " #condition); \
    } while (0)
#else
// The condition is compiled but never evaluated, so a release build still sees a typo in it.
#define FailAssert(condition) ((void)sizeof(condition))
#endif

// Allocation and index checks. The debug build reports them with their messages. The
// release build has no such assertions, but a null allocation or a bad index must never
// become memory corruption, so it still ends through the report rather than carry on.
#define FailCheckMemory(pointer) \
    do {                         \
        if (!(pointer)) FailReportHere("%s", "Out of memory!"); \
    } while (0)

#define FailCheckIndex(condition) \
    do {                          \
        if (!(condition)) FailReportHere("%s", "Array index out of bounds"); \
    } while (0)

// Result check of a platform-interface call: a negative result is reported with the
// call's source text, its code, name and description.
[[noreturn]] void FailReportResult(const char* call, HRESULT hr, const char* file, int32_t line);

#define CheckResult(call)                                             \
    do {                                                              \
        HRESULT hrCheck_ = (call);                                    \
        if (FAILED(hrCheck_)) FailReportResult(#call, hrCheck_, __FILE__, __LINE__); \
    } while (0)

// The same check for a call whose report quotes the given text: the matrix getters of the
// graphics layer return pointers, where the text the report names takes the address of
// the matrix they return.
#define CheckResultQuoting(text, call)                                \
    do {                                                              \
        HRESULT hrCheck_ = (call);                                    \
        if (FAILED(hrCheck_)) FailReportResult(text, hrCheck_, __FILE__, __LINE__); \
    } while (0)
