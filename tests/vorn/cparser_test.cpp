#include "vorn/cparser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/seedcheck.h"
#include "vorn/cvfs.h"

namespace {

// Each case gets its own folder as the current directory and a file system over it.
class ParserTest : public CVfsFolderTest {
protected:
    // Writes the text as the file "in.txt" and returns its name.
    const char* Text(const std::string& text) {
        WriteFile(m_strDir + "/in.txt", text);
        return "in.txt";
    }
    static std::vector<std::string> Tokens(CParser& parser) {
        std::vector<std::string> tokens;
        while (!parser.IsEof()) tokens.push_back(parser.GetToken());
        return tokens;
    }
};

TEST_F(ParserTest, TokensAreSplitAtBlanksTabsAndLineEnds) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"  MAT  shader1\r\n", {"MAT", "shader1"}},
        // The byte after a carriage return that ends a token is dropped, whatever it is.
        {"a\rb c", {"a", "c"}},
        // While separators are skipped, a carriage return takes no byte with it.
        {"a \rb\r\rc", {"a", "b", "c"}},
        {"x\ty\nz\r\n\r\n w", {"x", "y", "z", "w"}},
        {"one", {"one"}},
        {" \t\r\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        CParser parser(Text(c.text), 256);
        EXPECT_EQ(parser.m_bNotFound, 0);
        EXPECT_EQ(Tokens(parser), c.tokens) << c.text;
        EXPECT_STREQ(parser.GetToken(), "");  // at the end of the file
    }
}

TEST_F(ParserTest, NumbersUseTheLibraryConversions) {
    CParser parser(Text("12abc abc -7 2.5 1e3 -0.125 +9\r\n"), 64);
    EXPECT_EQ(parser.GetInt(), 12);
    EXPECT_EQ(parser.GetInt(), 0);
    EXPECT_EQ(parser.GetInt(), -7);
    EXPECT_EQ(parser.GetFloat(), 2.5f);
    EXPECT_EQ(parser.GetFloat(), 1000.0f);
    EXPECT_EQ(parser.GetFloat(), -0.125f);
    EXPECT_EQ(parser.GetInt(), 9);
    EXPECT_TRUE(parser.IsEof());
    EXPECT_EQ(parser.GetInt(), 0);
}

TEST_F(ParserTest, IntegersBeyondThirtyTwoBitsAreHeldAtTheLimits) {
    struct Case {
        const char* token;
        int32_t value;
    } cases[] = {
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"9223372036854775808", INT32_MAX},  // beyond 64 bits as well
        {"-99999999999999999999999999", INT32_MIN},
        {"99999999999999999999999999abc", INT32_MAX},
        {"000000000000000000000000000012", 12},
        {"+0042x", 42},
        {"-0", 0},
        {"\v\f7", 7},  // blanks that are no separators of the parser are skipped
        {"-", 0},
        {"+-1", 0},
        {"0x1F", 0},
        {"1e5", 1},
    };
    for (const Case& c : cases) {
        CParser parser(Text(std::string(c.token) + " 5"), 64);
        EXPECT_EQ(parser.GetInt(), c.value) << c.token;
        EXPECT_EQ(parser.GetInt(), 5) << c.token;  // the whole token was read
    }
}

TEST_F(ParserTest, IntegersInRangeReadAsTheLibraryReadsThem) {
    std::vector<int64_t> values = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 255, 65535, INT32_MAX - 1, INT32_MAX};
    uint32_t state = 12345;
    for (int k = 0; k < 200; ++k) {
        state = state * 1664525u + 1013904223u;
        values.push_back(static_cast<int32_t>(state) >> (k % 31));
    }
    std::string text;
    for (int64_t v : values) text += std::to_string(v) + (v % 3 == 0 ? "q " : " ");
    CParser parser(Text(text), 64);
    for (int64_t v : values) {
        const std::string token = std::to_string(v) + (v % 3 == 0 ? "q" : "");
        EXPECT_EQ(parser.GetInt(), std::atoi(token.c_str())) << token;
    }
}

TEST_F(ParserTest, FloatsBeyondTheirRangeAreInfiniteOrZero) {
    CParser parser(Text("1e999 -1e999 1e300 1e-999 -1e-999\r\n"), 64);
    EXPECT_EQ(parser.GetFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parser.GetFloat(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(parser.GetFloat(), std::numeric_limits<float>::infinity());  // beyond the float range only
    EXPECT_EQ(parser.GetFloat(), 0.0f);
    const float fNegativeZero = parser.GetFloat();
    EXPECT_EQ(fNegativeZero, 0.0f);
    EXPECT_TRUE(std::signbit(fNegativeZero));
}

TEST_F(ParserTest, QuotedStrings) {
    CParser parser(Text("name = \"two words\" rest\r\nx \"line\r\nend\" \"open"), 256);
    EXPECT_STREQ(parser.GetQuotedString(), "two words");
    EXPECT_STREQ(parser.GetToken(), "rest");
    // The token x before the opening quote is lost; line ends inside the quotes are kept.
    EXPECT_STREQ(parser.GetQuotedString(), "line\r\nend");
    // No closing quote: the string ends at the end of the file.
    EXPECT_STREQ(parser.GetQuotedString(), "open");
    EXPECT_TRUE(parser.IsEof());
    EXPECT_STREQ(parser.GetQuotedString(), "");

    CParser noQuote(Text("no quotes here"), 256);
    EXPECT_STREQ(noQuote.GetQuotedString(), "");
    EXPECT_TRUE(noQuote.IsEof());
}

TEST_F(ParserTest, LinesEndAtCarriageReturnLineFeed) {
    CParser parser(Text("first line\r\n\tsecond  line \r\n\r\nlast\r"), 256);
    EXPECT_STREQ(parser.GetLine(), "first line");
    EXPECT_STREQ(parser.GetLine(), "\tsecond  line ");
    EXPECT_STREQ(parser.GetLine(), "");
    EXPECT_STREQ(parser.GetLine(), "last");
    EXPECT_TRUE(parser.IsEof());
    EXPECT_STREQ(parser.GetLine(), "");

    // The byte after a carriage return is dropped, whatever it is.
    CParser bare(Text("a\rbc\r\r\rd"), 256);
    EXPECT_STREQ(bare.GetLine(), "a");
    EXPECT_STREQ(bare.GetLine(), "c");
    EXPECT_STREQ(bare.GetLine(), "");
    EXPECT_TRUE(bare.IsEof());

    // Line feeds alone do not end a line.
    CParser unix(Text("a\nb\nc\n"), 256);
    EXPECT_STREQ(unix.GetLine(), "a\nb\nc\n");
    EXPECT_TRUE(unix.IsEof());
}

TEST_F(ParserTest, LineAfterTokenDependsOnItsSeparator) {
    CParser parser(Text("tok rest of line\r\nkey\r\nnext line\r\n"), 256);
    EXPECT_STREQ(parser.GetToken(), "tok");
    EXPECT_STREQ(parser.GetLine(), "rest of line");
    EXPECT_STREQ(parser.GetToken(), "key");
    EXPECT_STREQ(parser.GetLine(), "next line");
    EXPECT_TRUE(parser.IsEof());
}

TEST_F(ParserTest, MissingFileReadsAsEmpty) {
    CParser parser("absent.txt", 16);
    EXPECT_EQ(parser.m_bNotFound, 1);
    EXPECT_EQ(parser.m_pFile, nullptr);
    EXPECT_TRUE(parser.IsEof());
    EXPECT_STREQ(parser.GetToken(), "");
    EXPECT_STREQ(parser.GetLine(), "");
    EXPECT_STREQ(parser.GetQuotedString(), "");
    EXPECT_EQ(parser.GetInt(), 0);
    EXPECT_EQ(parser.GetFloat(), 0.0f);
}

TEST_F(ParserTest, ParserGivesItsFileBack) {
    // More parsers than the file system has slots, one after another.
    const char* name = Text("word");
    for (int k = 0; k < 40; ++k) {
        CParser parser(name, 16);
        EXPECT_STREQ(parser.GetToken(), "word");
    }
}

TEST_F(ParserTest, PiecesUpToTwoBelowTheBufferSizeFit) {
    std::string fits(254, 't');
    CParser parser(Text(fits + " " + fits + "\r\n\"" + fits + "\""), 256);
    EXPECT_EQ(parser.m_nMaxLen, 255);
    EXPECT_EQ(parser.GetToken(), fits);
    EXPECT_EQ(parser.GetLine(), fits);
    EXPECT_EQ(parser.GetQuotedString(), fits);
}

TEST_F(ParserTest, PiecesThatReachTheLimitAreReported) {
    std::string tooLong(255, 'u');
    struct Case {
        std::string text;
        int32_t size;
        char* (CParser::*get)();
    } cases[] = {
        {tooLong, 256, &CParser::GetToken},
        {tooLong + "\r\n", 256, &CParser::GetLine},
        {"\"" + tooLong + "\"", 256, &CParser::GetQuotedString},
        {"a\nb\nc", 5, &CParser::GetLine},
        // Buffers too small for any character still refuse rather than overrun.
        {"x", 1, &CParser::GetToken},
        {"x", 0, &CParser::GetLine},
    };
    for (const Case& c : cases) {
        const char* name = Text(c.text);
        EXPECT_DEATH(
            {
                CParser parser(name, c.size);
                (parser.*c.get)();
            },
            "Out of buffer space *\n")
            << c.text.size() << " bytes, buffer " << c.size;
    }
}

using ParserDeathTest = ParserTest;

// The fuzz target's seeds: the accepted ones are read to their end with their calls and
// leave nothing behind; the refused ones end with their reports.
TEST_F(ParserDeathTest, FuzzSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(ParserFuzzSeeds(), [this](const SFuzzSeed& seed) {
        SFuzzScript script;
        ASSERT_TRUE(SplitParserInput(seed.aBytes.data(), seed.aBytes.size(), script));
        WriteFile(Path(seed.strName), std::vector<uint8_t>(script.pFile, script.pFile + script.nFileSize));
        FuzzParser(seed.strName.c_str(), script);
    });
}

}  // namespace
