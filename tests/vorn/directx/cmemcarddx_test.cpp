// Save games in "Saves": listing, selecting, loading and writing through a scripted
// question, and what a failure leaves behind.
#include "vorn/directx/cmemcarddx.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/fuzzseeds.h"
#include "tests/support/process.h"
#include "tests/support/savefilewriter.h"
#include "vorn/directx/vorndx.h"

namespace {

// The game's side: answers come from a script (1 once it runs out), every question is
// logged as "title|text|button1|button2".
class CTestCard : public CMemCardDX {
public:
    CTestCard(uint32_t nSize, void** ppData) : CMemCardDX(nSize, ppData) {}
    uint32_t AskUser(const char* strTitle, const char* strText, const char* strButton1,
                     const char* strButton2) override {
        // A question with a single button passes null as the second one. It is logged as "(none)",
        // since a null pointer must not be appended to a string.
        m_aAsked.push_back(std::string(strTitle) + "|" + strText + "|" + strButton1 + "|" +
                           (strButton2 ? strButton2 : "(none)"));
        // An answer of 0 means "not answered yet" and makes the card ask again, so an exhausted
        // script has to give something else for the polling to end.
        if (m_aAnswers.empty()) return 1;
        const uint32_t nAnswer = m_aAnswers.front();
        m_aAnswers.pop_front();
        return nAnswer;
    }

    std::deque<uint32_t> m_aAnswers;
    std::vector<std::string> m_aAsked;
};

// The title is empty in all three questions, so each expected entry starts with the separator.
const char* const kCorrupted = "|Save data corrupted. Load failed.|OK|(none)";
const char* const kOverwrite = "|File already exists.\nWould you like to overwrite?|Yes|No";
const char* const kFailed = "|Save failed.|OK|(none)";

// Runs a card inside a temporary folder of its own. Tests change the game's bytes through Data(),
// then compare the files on disk, the card's block and the logged questions with independently
// built expectations.
class MemCardTest : public CFolderTest {
protected:
    // A card for a game of 5 bytes, its data set to a pattern.
    void SetUp() override {
        CFolderTest::SetUp();
        // The card hands back the address of the game's data through m_pData, so it has to exist
        // before Fill() writes there.
        m_pCard.reset(new CTestCard(5, &m_pData));
        Fill(1);
    }
    void Fill(uint8_t nSeed) {
        // Seed 1 gives 1, 11, 21, 31, 41 and seed 7 gives 7, 17, 27, 37, 47. GameData() must use
        // the same formula, as the tests compare the two.
        for (int k = 0; k < 5; ++k) Data()[k] = static_cast<uint8_t>(nSeed + 10 * k);
    }
    uint8_t* Data() { return static_cast<uint8_t*>(m_pData); }
    // The 5 game bytes are followed by padding, the checksum and a reserved word, 16 bytes in all,
    // which is also the size of the file.
    std::vector<uint8_t> Block() const { return std::vector<uint8_t>(m_pCard->m_pData, m_pCard->m_pData + 16); }
    std::vector<uint8_t> GameData(uint8_t nSeed) const {
        std::vector<uint8_t> a;
        for (int k = 0; k < 5; ++k) a.push_back(static_cast<uint8_t>(nSeed + 10 * k));
        return a;
    }
    // A fatal assertion ends only this helper, not the test that called it.
    void MakeSaves() { ASSERT_EQ(mkdir(Path("Saves").c_str(), 0777), 0); }
    // Every entry under the case's folder, as relative paths.
    std::vector<std::string> Entries() const {
        std::vector<std::string> a;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_strDir))
            a.push_back(std::filesystem::relative(e.path(), m_strDir).string());
        // Directory iteration has no defined order, so the paths are sorted to make them
        // comparable with a fixed list.
        std::sort(a.begin(), a.end());
        return a;
    }
    // Empties the log as it reads it, so each check sees only the questions asked since the
    // previous one.
    std::vector<std::string> Asked() {
        std::vector<std::string> a = m_pCard->m_aAsked;
        m_pCard->m_aAsked.clear();
        return a;
    }

    void* m_pData = nullptr;
    std::unique_ptr<CTestCard> m_pCard;
};

TEST_F(MemCardTest, StartsOnTheDefaultSaveWithTheSelectionChanged) {
    EXPECT_STREQ(m_pCard->m_strFile, "Saves\\savegame.sav");
    EXPECT_EQ(m_pCard->m_bSelectionChanged, 1);
    EXPECT_EQ(m_pCard->GetSkipUnchanged(), 0);
    EXPECT_EQ(m_pCard->m_ppList, nullptr);
    // Nothing has been listed yet, and a lookup without a list must answer no.
    EXPECT_FALSE(m_pCard->SaveExists("savegame"));
}

TEST_F(MemCardTest, WriteCreatesTheFolderAndTheFileLoadsBack) {
    ASSERT_TRUE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>());
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), MakeSaveFile(GameData(1)));
    EXPECT_EQ(Entries(), std::vector<std::string>({"Saves", "Saves/savegame.sav"}));
    EXPECT_EQ(m_pCard->m_bSelectionChanged, 0);

    // Different bytes in memory show that the load really brings back the ones from seed 1.
    Fill(50);
    EXPECT_TRUE(m_pCard->LoadSave());
    EXPECT_EQ(Block(), MakeSaveFile(GameData(1)));
    EXPECT_EQ(Asked(), std::vector<std::string>());
}

TEST_F(MemCardTest, OverwriteIsAskedAndOnlyTwoRefuses) {
    MakeSaves();
    const std::vector<uint8_t> aOld = MakeSaveFile(GameData(7));
    WriteFile(Path("Saves/savegame.sav"), aOld);

    // The three overwrite questions use up the script; the failure message that follows gets the
    // default answer 1.
    m_pCard->m_aAnswers = {0, 0, 2};  // not yet, not yet, No
    EXPECT_FALSE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kOverwrite, kOverwrite, kOverwrite, kFailed}));
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), aOld);
    // A refused write leaves the selection marked as changed, so a later write is not skipped as
    // already done.
    EXPECT_EQ(m_pCard->m_bSelectionChanged, 1);

    m_pCard->m_aAnswers = {3};  // anything but No overwrites
    EXPECT_TRUE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kOverwrite}));
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), MakeSaveFile(GameData(1)));
    EXPECT_EQ(Entries(), std::vector<std::string>({"Saves", "Saves/savegame.sav"}));
}

TEST_F(MemCardTest, LoadTakesOnlyAWholeBlockWithItsChecksum) {
    MakeSaves();
    const std::vector<uint8_t> aGood = MakeSaveFile(GameData(9));
    std::vector<uint8_t> aLonger = aGood;
    aLonger.insert(aLonger.end(), {1, 2, 3});
    std::vector<uint8_t> aReserved = aGood;
    // The last byte belongs to the reserved word, which the checksum does not cover: the file
    // still loads, and the changed byte arrives in the block.
    aReserved[15] ^= 0xFF;
    std::vector<uint8_t> aDataFlipped = aGood;
    aDataFlipped[2] ^= 1;
    std::vector<uint8_t> aPaddingFlipped = aGood;
    // Padding is covered by the checksum although it holds no game data.
    aPaddingFlipped[6] = 1;
    std::vector<uint8_t> aSumFlipped = aGood;
    aSumFlipped[9] ^= 0x10;
    const struct {
        const char* what;
        std::vector<uint8_t> aFile;
        bool bLoads;
        std::vector<uint8_t> aBlock;  // after a load
    } cases[] = {
        {"whole", aGood, true, aGood},
        {"longer: its first 16 bytes", aLonger, true, aGood},
        {"reserved word changed", aReserved, true, aReserved},
        {"data byte flipped", aDataFlipped, false, {}},
        {"padding byte changed", aPaddingFlipped, false, {}},
        {"checksum changed", aSumFlipped, false, {}},
        {"one byte short", std::vector<uint8_t>(aGood.begin(), aGood.end() - 1), false, {}},
        {"empty", {}, false, {}},
    };
    for (const auto& c : cases) {
        WriteFile(Path("Saves/savegame.sav"), c.aFile);
        Fill(1);
        // Stamps the block so that aBefore is complete. A failed load must leave all 16 bytes as
        // they are, not just the game's 5.
        m_pCard->UpdateChecksum();
        const std::vector<uint8_t> aBefore = Block();
        // A successful case clears the flag, so it is set again to make each result independent of
        // the case before.
        m_pCard->m_bSelectionChanged = 1;
        EXPECT_EQ(m_pCard->LoadSave(), c.bLoads) << c.what;
        EXPECT_EQ(Block(), c.bLoads ? c.aBlock : aBefore) << c.what;
        EXPECT_EQ(m_pCard->m_bSelectionChanged, c.bLoads ? 0 : 1) << c.what;
        EXPECT_EQ(Asked(), c.bLoads ? std::vector<std::string>() : std::vector<std::string>({kCorrupted})) << c.what;
    }
    // No file at all.
    std::remove(Path("Saves/savegame.sav").c_str());
    EXPECT_FALSE(m_pCard->LoadSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kCorrupted}));
}

TEST_F(MemCardTest, QuestionsArePolledUntilAnswered) {
    // Two times "not yet" and then an answer make three identical questions.
    m_pCard->m_aAnswers = {0, 0, 1};
    EXPECT_FALSE(m_pCard->LoadSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kCorrupted, kCorrupted, kCorrupted}));
}

TEST_F(MemCardTest, QuestionsStopWhenTheApplicationQuits) {
    MakeSaves();
    WriteFile(Path("Saves/savegame.sav"), MakeSaveFile(GameData(7)));
    l_bQuit = 1;
    // The script is long but finite: if quitting did not stop the polling, the default answer
    // would end it and the log check would fail instead of the test hanging.
    m_pCard->m_aAnswers = std::deque<uint32_t>(1000, 0);  // never answered
    // Without an answer the old save must survive, so quitting counts as a refusal here. Unlike
    // after a No, no failure message follows.
    EXPECT_FALSE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kOverwrite}));
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), MakeSaveFile(GameData(7)));
    m_pCard->SelectSave("missing");
    EXPECT_FALSE(m_pCard->LoadSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kCorrupted}));
    // The flag is global and would cut short the questions of later tests in the same process.
    l_bQuit = 0;
}

TEST_F(MemCardTest, SkipUnchangedFollowsTheSelection) {
    MakeSaves();
    WriteFile(Path("Saves/savegame.sav"), MakeSaveFile(GameData(7)));
    // This marks the selection as changed; only the successful load below clears the mark and lets
    // the next write be skipped.
    m_pCard->SetSkipUnchanged(1);
    EXPECT_EQ(m_pCard->GetSkipUnchanged(), 1);

    // Load, then write: nothing is written, but the block's checksum is stamped.
    ASSERT_TRUE(m_pCard->LoadSave());
    Data()[0] = 99;
    // A skipped write still reports success, so the result alone does not tell whether the file
    // was touched.
    EXPECT_TRUE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>());
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), MakeSaveFile(GameData(7)));
    EXPECT_TRUE(m_pCard->UpdateChecksum());

    // Select, then write: the file is written, after the question.
    m_pCard->SelectSave("savegame");
    EXPECT_TRUE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kOverwrite}));
    // The file should now hold 99, 17, 27, 37, 47: the loaded bytes with the one edit that the
    // skipped write left in memory.
    std::vector<uint8_t> aExpected = GameData(7);
    aExpected[0] = 99;
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), MakeSaveFile(aExpected));

    // A failed load of a new selection leaves it changed: the next write is not skipped.
    WriteFile(Path("Saves/savegame.sav"), std::vector<uint8_t>(3, 0));
    m_pCard->SelectSave("savegame");
    EXPECT_FALSE(m_pCard->LoadSave());
    EXPECT_TRUE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kCorrupted, kOverwrite}));
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), MakeSaveFile(aExpected));

    // Setting the switch counts as a new selection too.
    m_pCard->SetSkipUnchanged(1);
    EXPECT_EQ(m_pCard->m_bSelectionChanged, 1);
}

TEST_F(MemCardTest, ListingNamesTheSaveFilesOfTheFolder) {
    // Without the folder the listing is empty and the current directory stays.
    char** ppList = m_pCard->ListSaves();
    ASSERT_NE(ppList, nullptr);
    EXPECT_EQ(ppList[0], nullptr);
    char aCwd[4096];
    ASSERT_NE(getcwd(aCwd, sizeof(aCwd)), nullptr);
    // getcwd returns a path with symbolic links resolved, so the case's folder is resolved as well
    // before comparing.
    EXPECT_EQ(std::string(aCwd), std::filesystem::canonical(m_strDir).string());

    MakeSaves();
    // The extension matches in any case. A backslash is an ordinary character in a file name here,
    // but such a name could not be selected and is left out.
    for (const char* name : {"A.sav", "b.SAV", "c.txt", "back\\slash.sav"}) WriteFile(Path("Saves/") + name, "x");
    // "Saves\" and ".sav" add 10 characters: 245 gives a path of 255, or 256 bytes with the
    // terminator, and one more no longer fits.
    WriteFile(Path("Saves/") + std::string(245, 'k') + ".sav", "x");
    WriteFile(Path("Saves/") + std::string(246, 'l') + ".sav", "x");  // too long to select
    // A folder is not a save, even with the right extension.
    ASSERT_EQ(mkdir(Path("Saves/d.sav").c_str(), 0777), 0);
    ppList = m_pCard->ListSaves();
    std::vector<std::string> aNames;
    // The list ends with a null pointer. The names are copied because the next listing replaces
    // it.
    for (char** pp = ppList; *pp; ++pp) aNames.push_back(*pp);
    EXPECT_EQ(aNames, std::vector<std::string>({"A", "b", std::string(245, 'k')}));
    EXPECT_TRUE(m_pCard->SaveExists("a"));
    EXPECT_TRUE(m_pCard->SaveExists("B"));
    EXPECT_FALSE(m_pCard->SaveExists("c"));
    EXPECT_FALSE(m_pCard->SaveExists("d"));
    EXPECT_FALSE(m_pCard->SaveExists(nullptr));

    // A second listing replaces the first.
    std::remove(Path("Saves/A.sav").c_str());
    ppList = m_pCard->ListSaves();
    ASSERT_NE(ppList[0], nullptr);
    EXPECT_STREQ(ppList[0], "b");
    // Lookups go by the latest listing, so the removed file is gone from them only after listing
    // again.
    EXPECT_FALSE(m_pCard->SaveExists("a"));
}

TEST_F(MemCardTest, NamesThatWouldLeaveTheFolderOrBeCutAreRefused) {
    const std::string strLong(246, 'n');
    // The cast gives the null entry the same type as the others, without which the list's element
    // type could not be deduced.
    for (const char* name : {"..\\..\\x", "a/b", "\\x", "x\\", strLong.c_str(), static_cast<const char*>(nullptr)}) {
        const std::string what = name ? name : "NULL";
        // Cleared first, to show that a refused name sets the flag as well.
        m_pCard->m_bSelectionChanged = 0;
        m_pCard->SelectSave(name);
        // A refused name empties the path instead of keeping the previous one, so the write and
        // the load below fail rather than reach an earlier selection. Not even the folder is
        // created.
        EXPECT_STREQ(m_pCard->m_strFile, "") << what;
        EXPECT_EQ(m_pCard->m_bSelectionChanged, 1) << what;
        EXPECT_FALSE(m_pCard->WriteSave()) << what;
        EXPECT_FALSE(m_pCard->LoadSave()) << what;
        EXPECT_EQ(Asked(), std::vector<std::string>({kFailed, kCorrupted})) << what;
        EXPECT_EQ(Entries(), std::vector<std::string>()) << what;
    }
    // The longest name that fits, and a bare "..", stay inside "Saves".
    const std::string strLongest(245, 'n');
    // With the extension added, ".." becomes the plain file name "...sav" and no longer means the
    // parent folder.
    for (const std::string& name : {strLongest, std::string("..")}) {
        m_pCard->SelectSave(name.c_str());
        EXPECT_EQ(std::string(m_pCard->m_strFile), "Saves\\" + name + ".sav");
        EXPECT_EQ(std::strlen(m_pCard->m_strFile), name.size() + 10);
        EXPECT_TRUE(m_pCard->WriteSave());
        EXPECT_EQ(ReadFile(Path("Saves/" + name + ".sav")), MakeSaveFile(GameData(1)));
    }
    EXPECT_EQ(Entries(), std::vector<std::string>({"Saves", "Saves/...sav", "Saves/" + strLongest + ".sav"}));
}

// The fuzzer starts from these seeds: each is a game's size and a save that loads.
TEST_F(MemCardTest, FuzzSeedsAreSavesThatLoad) {
    ASSERT_EQ(mkdir(Path("seeds").c_str(), 0777), 0);
    const int nSeeds = WriteSaveSeeds(Path("seeds"));
    ASSERT_GT(nSeeds, 0);
    MakeSaves();
    int nLoaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("seeds"))) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> aSeed = ReadFile(entry.path().string());
        ASSERT_GE(aSeed.size(), 2u);
        // The first two bytes are the game's size, low byte first, and the rest is the file: 5, 0
        // means a 5-byte game and 5, 1 one of 261 bytes.
        WriteFile(Path("Saves/seed.sav"), std::vector<uint8_t>(aSeed.begin() + 2, aSeed.end()));
        void* pData = nullptr;
        // The block's length follows from the game's size, so each seed needs a card of its own.
        CTestCard card(static_cast<uint32_t>(aSeed[0] | (aSeed[1] << 8)), &pData);
        card.SelectSave("seed");
        EXPECT_TRUE(card.LoadSave());
        nLoaded += card.m_aAsked.empty() ? 1 : 0;
    }
    // Also fails if the folder holds fewer or more files than the writer reported.
    EXPECT_EQ(nLoaded, nSeeds);
}

TEST_F(MemCardTest, FailedWriteKeepsTheOldSaveAndLeavesNoTemporaryFile) {
    // "Saves" cannot be made: a file of that name is in the way.
    WriteFile(Path("Saves"), "in the way");
    EXPECT_FALSE(m_pCard->WriteSave());
    EXPECT_EQ(Asked(), std::vector<std::string>({kFailed}));
    EXPECT_EQ(Entries(), std::vector<std::string>({"Saves"}));
    std::remove(Path("Saves").c_str());

    // The disk fills on the way: a child that may write no more than 8 bytes per file.
    MakeSaves();
    const std::vector<uint8_t> aOld = MakeSaveFile(GameData(7));
    WriteFile(Path("Saves/savegame.sav"), aOld);
    // The limit cannot be raised again by an ordinary process, so it is set in a child and the
    // test itself keeps running without it.
    const int nStatus = ExitStatusOf([this] {
        // Exceeding the limit raises a signal that ends the process by default. Ignored, it turns
        // into a failed write, which is the case wanted here.
        std::signal(SIGXFSZ, SIG_IGN);
        // Eight bytes are half of the 16-byte block, so the write starts but cannot finish.
        const rlimit limit = {8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool bWritten = m_pCard->WriteSave();
        // The overwrite question, answered 1 by default, comes first and the failure message
        // second. _exit leaves without running the fixture's cleanup in the child, which would
        // remove the folder the parent still checks.
        _exit(!bWritten && m_pCard->m_aAsked.size() == 2 && m_pCard->m_aAsked[1] == kFailed ? 42 : 1);
    });
    EXPECT_EQ(nStatus, 42);
    EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), aOld);
    EXPECT_EQ(Entries(), std::vector<std::string>({"Saves", "Saves/savegame.sav"}));

    // A folder that cannot be written (the superuser writes anyway).
    if (geteuid() != 0) {
        // Only the folder loses its write permission. The save's own mode is unchanged, so
        // overwriting it in place would still succeed; the expected failure shows that a write
        // needs a new entry in the folder.
        ASSERT_EQ(chmod(Path("Saves").c_str(), 0555), 0);
        EXPECT_FALSE(m_pCard->WriteSave());
        EXPECT_EQ(ReadFile(Path("Saves/savegame.sav")), aOld);
        EXPECT_EQ(Entries(), std::vector<std::string>({"Saves", "Saves/savegame.sav"}));
        // Restored so that the folder's contents can be deleted afterwards.
        chmod(Path("Saves").c_str(), 0777);
    }
}

}  // namespace
