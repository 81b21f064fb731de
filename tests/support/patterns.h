// Death-test patterns of failure reports.
#pragma once

#include <string>

// The text as a death-test pattern that matches it literally.
std::string RegexQuote(const std::string& text);

// The pattern of the report with this message (plain text), as the message box shows it.
std::string ReportPattern(const std::string& message);
