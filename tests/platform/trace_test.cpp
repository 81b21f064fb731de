/*
 * Tests the log of failed results. HresultTrace stores file, line, result and text, then returns
 * the result unchanged so that it can wrap a return value. The log is shared by the process, so
 * each test clears it before and after.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>

#include "platform/tracetest.h"

namespace {

TEST(TraceTest, RecordsEachFailureAndReturnsItsResult) {
    PlatformTraceClear();
    EXPECT_EQ(HresultTrace("a.cpp", 12, E_FAIL, "mmioRead"), E_FAIL);
    EXPECT_EQ(HresultTrace("b.cpp", 7, E_OUTOFMEMORY, "new"), E_OUTOFMEMORY);
    const std::vector<STraceEntry> entries = PlatformTraceEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].strFile, "a.cpp");
    EXPECT_EQ(entries[0].nLine, 12u);
    EXPECT_EQ(entries[0].hr, E_FAIL);
    EXPECT_EQ(entries[1].strText, "new");
    EXPECT_EQ(PlatformTraceTexts(), (std::vector<std::string>{"mmioRead", "new"}));
    PlatformTraceClear();
    EXPECT_TRUE(PlatformTraceEntries().empty());
}

TEST(TraceTest, KeepsTheNewestEntriesOnly) {
    PlatformTraceClear();
    // The line number doubles as a sequence number and tells which entries were kept.
    for (uint32_t i = 0; i < 5000; ++i) HresultTrace("a.cpp", i, E_FAIL, "step");
    const std::vector<STraceEntry> entries = PlatformTraceEntries();
    ASSERT_EQ(entries.size(), 4096u);
    // Of 5000 entries the oldest 904 are dropped, so the kept ones run from 904 to 4999.
    EXPECT_EQ(entries.front().nLine, 5000u - 4096u);
    EXPECT_EQ(entries.back().nLine, 4999u);
    PlatformTraceClear();
}

}  // namespace
