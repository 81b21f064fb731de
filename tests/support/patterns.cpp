/*
 * Makes death-test patterns from plain text, so that a message with "a.b" matches only that and
 * not "axb"; spaces may follow the message.
 */
#include "tests/support/patterns.h"

#include <cstring>

std::string RegexQuote(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) quoted += '\\';
        quoted += c;
    }
    return quoted;
}

std::string ReportPattern(const std::string& message) { return "> " + RegexQuote(message) + " *\n"; }
