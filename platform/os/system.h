// Process services: the message box and the end of the process after a failure report.
#pragma once

// Shows a message box with one OK button. Headless: the caption in brackets and the text go
// to standard error, and the call returns at once as if the user had closed the box.
//
// On a terminal the text reads as what was written into it: each line is written without
// its trailing blanks, and the blank lines at the end are left out. A text laid out as a
// grid of equal rows, each ended by a line feed (the console), wraps its long lines onto
// the next row; a row filled up to its last cell ran on into the next one, and the two
// are written as one line, so a long file name stays whole.
void PlatformMessageBox(const char* caption, const char* text);

// True when a debugger is tracing this process.
bool PlatformDebuggerAttached();

// Ends the process after a failure report: stops in the debugger first when one is
// attached, then ends with a non-zero status. Flushes the C streams so that text the
// program wrote before the report is not lost.
[[noreturn]] void PlatformFatalExit();

// Installs a function that PlatformFatalExit calls first (null removes it). A handler that
// does not return (a fuzzing harness jumping back to its loop) takes over the end of the
// process; one that returns lets the process end as usual.
void PlatformSetFatalHandler(void (*handler)());

// Bytes of physical memory of the machine (0 when it cannot be told).
unsigned long long PlatformPhysicalMemory();
