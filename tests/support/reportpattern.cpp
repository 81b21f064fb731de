/*
 * Builds the expression a death test matches against console output: the text is cut at newlines,
 * each line into 80-character pieces, and every piece is escaped and followed by " *\n" to take
 * the padding.
 */
#include "tests/support/reportpattern.h"

#include <cstdio>
#include <cstring>

namespace {

const size_t l_nColumns = 80;

std::string Literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string ConsolePattern(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // The i == 0 test gives an empty line its one padded row; 80 characters give one piece, 81
        // give two.
        for (size_t i = 0; i == 0 || i < line.size(); i += l_nColumns)
            out += Literal(line.substr(i, l_nColumns)) + " *\n";
        start = end + 1;
    }
    return out;
}

std::string ResultReportPattern(const std::string& call, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof(code), "%X", static_cast<unsigned>(hr));
    return "> *\n" + ConsolePattern("  " + call + "\n  " + code + " : " + PlatformResultName(hr) + " : " +
                                    PlatformResultDescription(hr));
}
