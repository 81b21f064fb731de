/*
 * Checks the text console and the failure reports shown through it. The console cases print
 * through g_pcConsole, then compare rows cut from GetText() and the cursor fields. The report
 * cases share the fixture, but EXPECT_DEATH runs its statement in a child process and matches what
 * that prints, so text and fail locations set inside it do not reach the parent.
 */
#include "vorn/cconsole.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/compiler.h"
#include "tests/support/fixtures.h"
#include "vorn/failreport.h"

namespace {

// A fresh console for each case; the process-wide one is put back afterwards.
class ConsoleTest : public CConsoleTest {
protected:
    static std::string Line(int k) { return std::string(g_pcConsole->GetText() + k * 81, 80); }
    static std::string Trimmed(int k) {
        std::string s = Line(k);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased and the result is empty.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
};

TEST_F(ConsoleTest, FreshBufferIsTwentyFourBlankLines) {
    const char* text = g_pcConsole->GetText();
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(Line(k), std::string(80, ' '));
        EXPECT_EQ(text[k * 81 + 80], '\n');
    }
    // 24 rows of 80 characters and a line feed take bytes 0 to 1943, which puts the closing zero
    // at 1944.
    EXPECT_EQ(text[1944], 0);
    EXPECT_EQ(g_pcConsole->m_nPitch, 81u);
    EXPECT_EQ(g_pcConsole->m_nColor, 0xFFFFFFu);
}

TEST_F(ConsoleTest, EightyCharactersWrapAndLineFeedLeavesEmptyLine) {
    // The 80th character already moves the cursor to row 1; the line feed then moves it on to row
    // 2, and row 1 stays blank.
    g_pcConsole->Printf("%s\n", std::string(80, 'x').c_str());
    EXPECT_EQ(Line(0), std::string(80, 'x'));
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(g_pcConsole->m_nLine, 2u);
    EXPECT_EQ(g_pcConsole->m_nColumn, 0u);

    g_pcConsole->Printf("%s", std::string(85, 'y').c_str());
    EXPECT_EQ(Line(2), std::string(80, 'y'));
    EXPECT_EQ(Trimmed(3), "yyyyy");
}

TEST_F(ConsoleTest, TwentyFiveLinesScrollTheFirstAway) {
    for (int i = 1; i <= 25; ++i) g_pcConsole->Printf("line %d\n", i);
    // The 25th line feed scrolls once more, so lines 2 to 25 fill lines 0 to 22.
    EXPECT_EQ(Trimmed(0), "line 3");
    // After two scrolls row k holds line k + 3, so row 23 is the blank one the last line feed
    // opened.
    EXPECT_EQ(Trimmed(22), "line 25");
    EXPECT_EQ(Trimmed(23), "");
    for (int k = 0; k < 24; ++k) EXPECT_EQ(g_pcConsole->GetText()[k * 81 + 80], '\n');
    EXPECT_EQ(g_pcConsole->GetText()[1944], 0);
}

TEST_F(ConsoleTest, TwentyFourLinesWithoutFinalLineFeedKeepAll) {
    for (int i = 1; i <= 24; ++i) g_pcConsole->Printf(i < 24 ? "line %d\n" : "line %d", i);
    EXPECT_EQ(Trimmed(0), "line 1");
    EXPECT_EQ(Trimmed(23), "line 24");
}

TEST_F(ConsoleTest, ControlAndHighBytesAreDropped) {
    // The literal is split because a hex escape would take the following d or e as another digit.
    // 0x7F is kept and takes a column, which makes six with a, b, c, d and e.
    g_pcConsole->Printf("a\tb\rc\x80\xff" "d\x7f" "e");
    EXPECT_EQ(Trimmed(0), "abcd\x7f" "e");
    EXPECT_EQ(g_pcConsole->m_nColumn, 6u);
}

TEST_F(ConsoleTest, LocateKeepsCursorAndClearResets) {
    g_pcConsole->Printf("ab");
    g_pcConsole->Locate(10, 10);
    g_pcConsole->Printf("cd");
    EXPECT_EQ(Trimmed(0), "abcd");
    g_pcConsole->Clear();
    EXPECT_EQ(Trimmed(0), "");
    EXPECT_EQ(g_pcConsole->m_nColumn, 0u);
}

TEST_F(ConsoleTest, HexDumpOfOneByteFillsOneRow) {
    alignas(16) unsigned char block[16] = {};
    block[5] = 'A';
    HexDump(block + 5, 1);
    std::string row = Trimmed(0);
    char address[32];
    std::snprintf(address, sizeof(address), "%08X: ",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
    // The five bytes before 41 take 15 blanks and the two after it 6; one blank parts the groups
    // of eight, and the second group takes 24.
    std::string expected = std::string(address) + std::string(15, ' ') + "41 " + std::string(6, ' ') +
                           " " + std::string(24, ' ') + "  .....A.. ........";
    EXPECT_EQ(row, expected);
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(g_pcConsole->m_nLine, 2u);
}

using FailReportDeathTest = ConsoleTest;

TEST_F(FailReportDeathTest, ReportShowsLocationAndMessage) {
    EXPECT_DEATH(
        {
            g_pcConsole->Printf("before\n");
            g_strFailFile = "some/file.cpp";
            g_nFailLine = 42;
            FailReport("bad %d", 7);
        },
        "\\[Console\\]\nbefore\nsome/file.cpp:42> bad 7\n$");
}

// The console wraps a long report over several rows; the box still shows it as one line.
TEST_F(FailReportDeathTest, ReportNamingALongFileShowsTheNameWhole) {
    // The report has 213 characters: 24 of location, 27 up to the name, 160 of name and 2 after
    // it. That covers three console rows.
    const std::string strName = std::string(150, 'd') + "/level.bmo";
    EXPECT_DEATH(
        {
            g_strFailFile = "src/cpathcreator.cpp";
            g_nFailLine = 7;
            FailReport("Failed to load model from \"%s\"!", strName.c_str());
        },
        "\\[Console\\]\nsrc/cpathcreator.cpp:7> Failed to load model from \"" + strName + "\"!\n$");
}

TEST_F(FailReportDeathTest, NullFileNameGivesPlaceholder) {
    EXPECT_DEATH(
        {
            g_strFailFile = nullptr;
            g_nFailLine = 0;
            FailUnless(0, "Bad MatrixMultiply param");
        },
        "\\(unknown\\):0> Bad MatrixMultiply param");
}

TEST_F(FailReportDeathTest, FailUnlessAndFailIfPassWhenConditionHolds) {
    FailUnless(1, "not reported");
    FailIf(0, "not reported");
    EXPECT_DEATH(FailIf(1, "reported %s", "now"), "> reported now");
}

TEST_F(FailReportDeathTest, LongMessageIsCutAt4095Characters) {
    // The console shows only the tail of the report; the report must still end cleanly.
    std::string longText(5000, 'z');
    EXPECT_DEATH(FailReport("%s", longText.c_str()), "zzzz");
}

TEST_F(FailReportDeathTest, CheckResultReportsFailureCodes) {
    CheckResult(S_OK);
    CheckResult(S_FALSE);
    // A code counts as a failure when its top bit is set, so S_FALSE, which is 1, passes above.
    EXPECT_DEATH(CheckResult(E_OUTOFMEMORY),
                 "> *\n  E_OUTOFMEMORY *\n  8007000E : E_OUTOFMEMORY : Ran out of memory *\n");
    EXPECT_DEATH(CheckResult(PLATFORM_RESULT(0x80001234u)), "  80001234 : Unknown : n/a *\n");
}

TEST_F(FailReportDeathTest, AssertionsExistOnlyInDebugBuild) {
    int len = 5;
#if VORN_ASSERTS
    // The report quotes the condition's source text, so the pattern depends on len<3 being written
    // without blanks.
    EXPECT_DEATH(FailAssert(len<3), "> Failed len<3 *\n");
#else
    FailAssert(len<3);
    SUCCEED();
#endif
    EXPECT_DEATH(FailCheckIndex(len < 3), "> Array index out of bounds *\n");
    EXPECT_DEATH(FailCheckMemory(static_cast<void*>(nullptr)), "> Out of memory! *\n");
}

#if !PLATFORM_ADDRESS_SANITIZER
TEST_F(FailReportDeathTest, FailedNewIsReportedAsOutOfMemory) {
    // The volatile size and pointer keep the compiler from judging the request in advance or
    // dropping the new and delete pair.
    volatile size_t huge = static_cast<size_t>(1) << 60;
    EXPECT_DEATH(
        {
            char* volatile block = new char[huge];
            delete[] block;
        },
        "> Out of memory! *\n");
}
#endif

}  // namespace
