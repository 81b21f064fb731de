/*
 * Checks how dictionary files are parsed into words, which escapes and limits apply, and which
 * report ends the program on bad input. Each case writes its text to a file and builds a
 * CDictionary from it, in some cases with predefined pairs. Parsing happens in the constructor, so
 * format errors show there, while an unknown key is reported by GetWord. Entries are taken in
 * reading order, which decides both which duplicate wins and which words a $key$ reference can
 * reach.
 */
#include "vorn/cdictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/seedcheck.h"
#include "vorn/cvfs.h"

namespace {

// Each case gets its own folder as the current directory and a file system over it; the
// dictionary file is written there with CR LF line ends.
class DictionaryTest : public CVfsFolderTest {
protected:
    // Writes the text as "words.txt" and returns its name.
    const char* File(const std::string& text) {
        // Each call replaces the same file, so a dictionary has to be built before the next call.
        WriteFile(m_strDir + "/words.txt", text);
        return "words.txt";
    }
};

TEST_F(DictionaryTest, EscapesExpandInReadingOrder) {
    // Keys and values alternate, and a null in the place of a key ends the list.
    const char* const preDefines[] = {"Name", "Hero", nullptr};
    // The compiler halves the backslashes first, so Slash has two in the file and one in its word.
    // Mixed is read from left to right: $$ gives $, $a$ gives plain text, $$ gives $ again, \5C
    // gives a backslash and | a line feed.
    CDictionary words(File("A = plain text\r\n"
                           "Dollar = 100$$ sure\r\n"
                           "Embed = before $a$ after\r\n"
                           "Pre = $NAME$ wins\r\n"
                           "Slash = back\\\\slash\r\n"
                           "Hex = \\41\\7A\\2A!\r\n"
                           "Bar = one|two||\r\n"
                           "Empty = \r\n"
                           "AroundEmpty = x$empty$y\r\n"
                           "Mixed = $$$a$$$ \\5C| \tend\r\n"),
                      preDefines);
    struct SCase {
        const char* key;
        const char* word;
    } cases[] = {
        {"A", "plain text"},
        {"Dollar", "100$ sure"},
        {"Embed", "before plain text after"},
        {"Pre", "Hero wins"},
        {"Slash", "back\\slash"},
        {"Hex", "Az*!"},
        {"Bar", "one\ntwo\n\n"},
        {"Empty", ""},
        {"AroundEmpty", "xy"},
        {"Mixed", "$plain text$ \\\n \tend"},
        {"name", "Hero"},
    };
    for (const SCase& c : cases) EXPECT_STREQ(words.GetWord(c.key), c.word) << c.key;
}

TEST_F(DictionaryTest, FirstDefinitionWinsAndKeysIgnoreCase) {
    const char* const preDefines[] = {"Title", "Predefined", nullptr};
    // The predefined pair is in place before the file is read, so the file's title is the later
    // duplicate and loses.
    CDictionary words(File("Greeting = Hello World\r\n"
                           "GREETING = Second\r\n"
                           "title = From the file\r\n"
                           "Copy = $greeting$\r\n"),
                      preDefines);
    EXPECT_STREQ(words.GetWord("greeting"), "Hello World");
    EXPECT_STREQ(words.GetWord("gReEtInG"), "Hello World");
    EXPECT_STREQ(words.GetWord("TITLE"), "Predefined");
    EXPECT_STREQ(words.GetWord("copy"), "Hello World");
}

TEST_F(DictionaryTest, TokenAndLineRulesOfTheParser) {
    // The blank after the = token is dropped and the value runs to the line end. The token =first
    // ends at its blank, which leaves "word is lost"; of the three blanks after Spaced's = two
    // remain. When = or # is the last thing on its line, the line end is passed over instead, and
    // the next line is taken as the value or as the comment.
    CDictionary words(File("# a comment = not an entry\r\n"
                           "Glued =first word is lost\r\n"
                           "NextLine =\r\n"
                           "the value on its own line\r\n"
                           "#\r\n"
                           "Skipped = after a bare comment mark\r\n"
                           "\r\n"
                           "  Spaced   =   kept  blanks  \r\n"
                           "Last = end\r\n"),
                      nullptr);
    EXPECT_STREQ(words.GetWord("Glued"), "word is lost");
    EXPECT_STREQ(words.GetWord("NextLine"), "the value on its own line");
    EXPECT_STREQ(words.GetWord("Spaced"), "  kept  blanks  ");
    EXPECT_STREQ(words.GetWord("Last"), "end");
    EXPECT_DEATH(words.GetWord("Skipped"), "> No word for key Skipped *\n");
    EXPECT_DEATH(words.GetWord("#"), "> No word for key # *\n");
}

TEST_F(DictionaryTest, FileEndsRightAfterItsLastLine) {
    {
        // An empty file makes a valid dictionary without words; only the lookup fails.
        CDictionary words(File(""), nullptr);
        EXPECT_DEATH(words.GetWord("A"), "> No word for key A *\n");
    }
    CDictionary words(File("A = first\r\nB = no line end"), nullptr);
    EXPECT_STREQ(words.GetWord("a"), "first");
    EXPECT_STREQ(words.GetWord("b"), "no line end");
}

TEST_F(DictionaryTest, BuffersHoldTheirLimitsExactly) {
    const std::string key255(255, 'K');
    const std::string long4000(4000, 'x');
    // Full expands to 4000 + 95 = 4095 characters, the longest value accepted.
    // FileErrorsAreReported shows that one more y, or a key of 256 characters, is refused.
    CDictionary words(File(key255 + " = fits\r\n" +
                           "Long = " + long4000 + "\r\n" +
                           "Full = $long$" + std::string(95, 'y') + "\r\n"),
                      nullptr);
    EXPECT_STREQ(words.GetWord(key255.c_str()), "fits");
    EXPECT_EQ(std::string(words.GetWord("Full")), long4000 + std::string(95, 'y'));
}

using DictionaryDeathTest = DictionaryTest;

TEST_F(DictionaryDeathTest, FileErrorsAreReported) {
    // The messages are regular expressions, hence the escaped $ and dots. Hex digits must be upper
    // case, so \4a fails at its a, and a key that is too long is quoted by its first 16
    // characters.
    struct SCase {
        std::string text;
        const char* message;
    } cases[] = {
        {"Key value\r\n", "> Wrong dictionary file format! *\n"},
        {"Key\r\n", "> Wrong dictionary file format! *\n"},
        // Only the end of the file ends the reading: blanks or line ends after the last
        // line read as an empty key without its "=".
        {"Key = x\r\n\r\n", "> Wrong dictionary file format! *\n"},
        {"Key = x\r\n  \t", "> Wrong dictionary file format! *\n"},
        {"\r\n", "> Wrong dictionary file format! *\n"},
        {"Key = $abc\r\n", "> Key should end with \\$ *\n"},
        {"Key = $later$\r\nLater = x\r\n", "> No key \\$later\\$ exist yet *\n"},
        {"Key = \\4a\r\n", "> Not a hex digit \"a\" for key \"Key\" *\n"},
        {"Key = \\G1\r\n", "> Not a hex digit \"G\" for key \"Key\" *\n"},
        {"Key = \\4\r\n", "> Not a hex digit \"\" for key \"Key\" *\n"},
        {"Key = abc\\\r\n", "> Not a hex digit \"\" for key \"Key\" *\n"},
        {std::string(256, 'K') + " = x\r\n", "> Key too long: K{16}\\.\\.\\. *\n"},
        {"Key = $" + std::string(256, 'n') + "$\r\n", "> Key too long: n{16}\\.\\.\\. *\n"},
        {"Long = " + std::string(4000, 'x') + "\r\nOver = $long$" + std::string(96, 'y') +
             "\r\n",
         "> Value too long for key Over *\n"},
        {"A = " + std::string(100, 'a') + "\r\nB = " + [] {
             // 41 copies of 100 characters make 4100, over the limit of 4095, although the line in
             // the file is short: the limit counts the expanded text.
             std::string s;
             for (int i = 0; i < 41; ++i) s += "$A$";
             return s;
         }() + "\r\n",
         "> Value too long for key B *\n"},
    };
    for (const SCase& c : cases) {
        const char* name = File(c.text);
        EXPECT_DEATH(CDictionary(name, nullptr), c.message) << c.text.substr(0, 40);
    }
}

TEST_F(DictionaryDeathTest, MissingFileOddPairsAndUnknownWords) {
    EXPECT_DEATH(CDictionary("nosuch.txt", nullptr), "> Dictionary file nosuch.txt not found *\n");
    // The first null stands where the value of Alone belongs, so the key has no partner.
    const char* const odd[] = {"Alone", nullptr, nullptr};
    EXPECT_DEATH(CDictionary(File("A = a\r\n"), odd),
                 "> preDefines should contain pairs key, value *\n");
    CDictionary words(File("A = a\r\n"), nullptr);
    EXPECT_DEATH(words.GetWord("B"), "> No word for key B *\n");
}

// The fuzz target's seeds: the accepted ones are read whole (every key looked up) and
// leave nothing behind; the refused ones end with their reports.
TEST_F(DictionaryDeathTest, FuzzSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(DictionaryFuzzSeeds(), [this](const SFuzzSeed& seed) {
        // The bytes are written by full path, but the driver gets the bare name, which the file
        // system finds in the case's own folder.
        WriteFile(Path(seed.strName), seed.aBytes);
        FuzzDictionary(seed.strName.c_str());
    });
}

}  // namespace
