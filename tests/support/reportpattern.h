// Death-test patterns for failure reports, as the 80-column console shows them: long
// lines wrap at column 80 and every line is padded with blanks.
#pragma once

#include <string>

#include "platform/results.h"

// The pattern of text shown from column 0, its characters matched literally.
std::string ConsolePattern(const std::string& text);

// The pattern of a failed result check of the call: its text and then the code, the name
// and the description of the result.
std::string ResultReportPattern(const std::string& call, HRESULT hr);
