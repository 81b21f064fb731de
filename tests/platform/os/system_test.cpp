// The headless message box: what it writes to standard error for each kind of text.
#include "platform/os/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows padded with blanks to one width, each with its line feed, as the console lays
// out its text.
std::string Grid(const std::vector<std::string>& rows, size_t width, size_t count) {
    std::string text;
    for (size_t k = 0; k < count; ++k) {
        std::string row = k < rows.size() ? rows[k] : "";
        row.resize(width, ' ');
        text += row + "\n";
    }
    return text;
}

std::string Shown(const char* caption, const std::string& text) {
    testing::internal::CaptureStderr();
    PlatformMessageBox(caption, text.c_str());
    return testing::internal::GetCapturedStderr();
}

TEST(PlatformMessageBox, WritesTheCaptionAndEachLineWithoutTrailingBlanks) {
    const std::string full(80, 'x');
    const struct {
        const char* strWhat;
        std::string strText;
        std::string strShown;
    } aCases[] = {
        {"one row of the console", Grid({"src/a.cpp:1> bad"}, 80, 24), "src/a.cpp:1> bad\n"},
        {"blank rows between written ones stay", Grid({"one", "", "  three  "}, 80, 24), "one\n\n  three\n"},
        {"an empty console", Grid({}, 80, 24), ""},
        {"a row filled to its end runs on", Grid({full, "tail"}, 80, 24), full + "tail\n"},
        {"and on over several rows", Grid({full, full, "end"}, 80, 24), full + full + "end\n"},
        // Eighty characters and a line feed: the wrap leaves the next row empty.
        {"a filled row before an empty one", Grid({full, "", "next"}, 80, 24), full + "\nnext\n"},
        {"a filled last row", Grid({"", full}, 80, 2), "\n" + full + "\n"},
        {"a row that ends in a blank does not run on", Grid({std::string(79, 'x'), "next"}, 80, 24),
         std::string(79, 'x') + "\nnext\n"},
        // Texts that are no grid are written line by line as they are.
        {"a plain message", "Out of memory!", "Out of memory!\n"},
        {"rows of different widths", "abc\ndefgh  \nij\n", "abc\ndefgh\nij\n"},
        {"an empty text", "", ""},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.strWhat);
        EXPECT_EQ(Shown("Console", c.strText), "[Console]\n" + c.strShown);
    }
}

TEST(PlatformMessageBox, NullCaptionAndTextShowEmpty) {
    testing::internal::CaptureStderr();
    PlatformMessageBox(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[]\n");
}

}  // namespace
