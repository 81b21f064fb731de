// Runs the built program (trovane, or trovane-release in the release suite) on model
// files written into a temporary folder, and checks its output, exit status and files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/littleendian.h"
#include "src/revision.h"
#include "tests/support/fixtures.h"
#include "tests/support/modelwriter.h"
#include "tests/support/revision.h"
#include "tests/support/tempdir.h"

namespace {

#if TROVANE_REVISION >= 2
const char* const s_strProgramName = "trovane-release";
#else
const char* const s_strProgramName = "trovane";
#endif

// The programs land beside the test programs, at the top of the build folder.
std::string ProgramPath() {
    // readlink adds no terminator, so the string below takes its length from n. When the link
    // cannot be read, the bare program name is returned, and posix_spawn does not look that up in
    // PATH.
    char aBuffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", aBuffer, sizeof(aBuffer) - 1);
    if (n <= 0) return s_strProgramName;
    std::string strSelf(aBuffer, static_cast<size_t>(n));
    // Keeps everything up to and including the last slash, so "/build/tests_x" gives "/build/"
    // plus the program's name. Without a slash, rfind gives npos, npos + 1 wraps to 0 and the
    // prefix is empty.
    return strSelf.substr(0, strSelf.rfind('/') + 1) + s_strProgramName;
}

// The defaults stand for a run that never ended by itself: bExited stays false and nExitCode stays
// -1 when the spawn fails or a signal ends the program. Tests check bExited before they rely on
// the exit code.
struct SRun {
    bool bExited = false;
    int nExitCode = -1;
    std::string strOut;
    std::string strErr;
};

// Takes the bytes as they are, so line ends and any zero bytes in the output reach the comparisons
// unchanged.
std::string ReadText(const std::string& strPath) {
    const std::vector<uint8_t> a = ReadFile(strPath);
    return std::string(a.begin(), a.end());
}

// Runs the program in the folder with the arguments after argv[0]; argv[0] is the
// program's full path.
SRun RunProgram(const std::string& strDir, const std::vector<std::string>& aArgs) {
    SRun run;
    const std::string strProgram = ProgramPath();
    // The captured output goes beside the folder, not into it: for "/tmp/x" the file is
    // "/tmp/x/../x.out", which is "/tmp/x.out". The folder then holds just what the test and the
    // program put there, which matters to the tests that search it with PathFilesIn.
    const std::string strOutFile = strDir + "/../" + std::filesystem::path(strDir).filename().string() + ".out";
    const std::string strErrFile = strOutFile + ".err";
    std::vector<std::string> aAll = {strProgram};
    aAll.insert(aAll.end(), aArgs.begin(), aArgs.end());
    std::vector<char*> aArgv;
    // The pointers lead into the strings of aAll, so aAll must not grow or change from here until
    // the spawn. The null pointer added after the loop ends the list, as the exec family requires.
    for (std::string& s : aAll) aArgv.push_back(&s[0]);
    aArgv.push_back(nullptr);

    // Spawned rather than forked: the test process need not be copied for each run.
    posix_spawn_file_actions_t sActions;
    posix_spawn_file_actions_init(&sActions);
    // File actions run in the child in the order they are added. Both opens come before the change
    // of folder, so a relative strDir would still be resolved against the test's own directory.
    // Plain files also let the parent wait first and read later, with no pipe that could fill up
    // and block the program.
    posix_spawn_file_actions_addopen(&sActions, 1, strOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&sActions, 2, strErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&sActions, strDir.c_str());
    pid_t pid = -1;
    const int nSpawn = posix_spawn(&pid, strProgram.c_str(), &sActions, nullptr, aArgv.data(), environ);
    posix_spawn_file_actions_destroy(&sActions);
    int nStatus = 0;
    // posix_spawn returns an error number and leaves the pid without meaning on failure, so the
    // wait is skipped then. The failure is recorded here and the default SRun goes back, which the
    // callers' checks of bExited also turn down.
    if (nSpawn != 0 || waitpid(pid, &nStatus, 0) != pid) {
        ADD_FAILURE() << "cannot run " << strProgram;
        return run;
    }
    run.bExited = WIFEXITED(nStatus);
    // WEXITSTATUS has a meaning only after a normal exit, hence the -1 for a program ended by a
    // signal.
    run.nExitCode = run.bExited ? WEXITSTATUS(nStatus) : -1;
    run.strOut = ReadText(strOutFile);
    run.strErr = ReadText(strErrFile);
    std::remove(strOutFile.c_str());
    std::remove(strErrFile.c_str());
    return run;
}

// The console's rows as one text, rebuilt from the box on standard error (the caption
// line, then the rows): each row is padded back to the console's width, so that a line
// the console wrapped reads on into the next row, however long the names in it are.
std::string ConsoleRows(const std::string& strBox) {
    // For "[Console]\nabc\ndef" the first newline ends the caption, "abc" and "def" are each
    // padded to s_nColumns, and the result is two full rows in one string. Row k therefore starts
    // at k * s_nColumns, which HasReport relies on to find the end of a row. A text without a
    // newline gives an empty result.
    std::string strRows;
    size_t nStart = strBox.find('\n');
    while (nStart != std::string::npos) {
        const size_t nEnd = strBox.find('\n', nStart + 1);
        std::string strRow = strBox.substr(nStart + 1, nEnd == std::string::npos ? std::string::npos : nEnd - nStart - 1);
        // Only shorter rows are resized; on a longer one resize would cut characters off.
        if (strRow.size() < CConsole::s_nColumns) strRow.resize(CConsole::s_nColumns, ' ');
        strRows += strRow;
        nStart = nEnd;
    }
    return strRows;
}

// The failure report: the console box on standard error with the message after the
// location, and nothing after it on its row.
::testing::AssertionResult HasReport(const SRun& run, const std::string& strMessage) {
    // Status 0 is turned down before the text is looked at, so a report printed by a program that
    // then succeeds does not count. A signal is told apart from a non-zero exit to make a crash
    // visible as such in the message.
    if (run.bExited && run.nExitCode == 0) return ::testing::AssertionFailure() << "exit status 0";
    if (!run.bExited) return ::testing::AssertionFailure() << "ended by a signal\n" << run.strErr;
    // rfind with position 0 can match only at the very start, so anything written to standard
    // error ahead of the box fails the check.
    if (run.strErr.rfind("[Console]\n", 0) != 0)
        return ::testing::AssertionFailure() << "no console box on standard error:\n" << run.strErr;
    const std::string strRows = ConsoleRows(run.strErr);
    const std::string strWanted = "> " + strMessage;
    // Tries every occurrence, since the same words may stand earlier in the box with more text
    // behind them. The leading "> " ties the match to the start of the message, so the tail of a
    // longer message is not taken for it.
    for (size_t p = strRows.find(strWanted); p != std::string::npos; p = strRows.find(strWanted, p + 1)) {
        const size_t nEnd = p + strWanted.size();
        // Rounds nEnd up to the end of its row. With 80 columns, an nEnd of 100 gives 179 / 80 *
        // 80 = 160, and an nEnd of exactly 160 stays 160, as the message then fills its row. If
        // only blanks follow, find_first_not_of returns npos or a place in a later row, and both
        // pass the comparison.
        const size_t nRowEnd = (nEnd + CConsole::s_nColumns - 1) / CConsole::s_nColumns * CConsole::s_nColumns;
        if (strRows.find_first_not_of(' ', nEnd) >= nRowEnd) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no report \"" << strMessage << "\" in:\n" << run.strErr;
}

// Looks for "bpa" anywhere in the lowercased name instead of comparing the extension, so that
// misplaced results such as "x.bpad" or "dir.bpaoext" are found too. Subfolders are searched as
// well. The order of the result is that of the directory iterator, which is unspecified.
std::vector<std::string> PathFilesIn(const std::string& strDir) {
    std::vector<std::string> a;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(strDir)) {
        std::string strName = entry.path().filename().string();
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char may hold.
        for (char& c : strName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (strName.find("bpa") != std::string::npos) a.push_back(entry.path().string());
    }
    return a;
}

// The accessors do not check the range: the buffer must hold four bytes from p on. Tests assert
// the file's size before they read at fixed offsets.
uint32_t U32At(const std::vector<uint8_t>& a, size_t p) { return LoadLittleEndian32(&a[p]); }
float F32At(const std::vector<uint8_t>& a, size_t p) { return LoadLittleEndianF32(&a[p]); }

// Two triangles sharing an edge (a 4 x 2 rectangle) and, in a second mesh, a third one
// apart from them.
SBmoModel SmallModel(uint16_t nVersion) {
    // The node tree has two nodes, a root and its child, and the meshes hold 6 + 3 = 9 vertices.
    // The expected counts in the tests below, such as "holds 2 nodes", follow from these numbers,
    // so a change here has to be carried over to them.
    SBmoModel model;
    model.nVersion = nVersion;
    SBmoNode root;
    root.strName = "Root";
    root.aRecords = {{1.0f, 2.0f, 3.0f, 4.0f}};
    SBmoNode child;
    child.strName = "Child";
    root.aChildren = {child};
    model.aRoots = {root};
    model.aMeshes.push_back(BmoMeshFromPositions({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 0, 0}, {4, 2, 0}, {0, 2, 0}}));
    model.aMeshes.push_back(BmoMeshFromPositions({{10, 10, 1}, {11, 10, 1}, {10, 11, 1}}));
    model.aMeshes[0].aNodeIndices = {0, 1};
    for (SBmoMesh& mesh : model.aMeshes)
        for (SBmoVertex& v : mesh.aVertices) {
            // The fields beside the position get non-zero values, so that bytes wrongly read as
            // part of a position would not pass for a coordinate of 0.
            v.anColor = {1, 2, 3, 4};
            v.nLegacy = 0xDEADBEEF;
            v.anExtra = {9, 9, 9, 9};
        }
    return model;
}

using MainTest = CFolderTest;

TEST_F(MainTest, WithoutArgumentsPrintsTheUsageTextOnlyAndSucceeds) {
    const SRun run = RunProgram(m_strDir, {});
    ASSERT_TRUE(run.bExited);
    EXPECT_EQ(run.nExitCode, 0);
#if TROVANE_REVISION >= 2
    // The two literals are joined by the compiler with nothing between them, so the program has to
    // print both texts without a space or a line break.
    EXPECT_EQ(run.strOut, "Insufficient parameters" "Need File name");
#else
    EXPECT_EQ(run.strOut, "Insufficient parameters");
#endif
    EXPECT_EQ(run.strErr, "");
}

TEST_F(MainTest, ModelAloneBuildsAOneCellGridBesideTheModel) {
    ASSERT_TRUE(WriteBmoFile(Path("level.bmo"), SmallModel(0x203)));
    const SRun run = RunProgram(m_strDir, {"level.bmo"});
    ASSERT_TRUE(run.bExited) << run.strErr;
    EXPECT_EQ(run.nExitCode, 0) << run.strErr;
    EXPECT_EQ(run.strErr, "");
#if TROVANE_REVISION >= 2
    // The later revision echoes its whole command line with no separators. RunProgram passes the
    // full path as argv[0], so the echo starts with that path.
    EXPECT_EQ(run.strOut, ProgramPath() + "level.bmo");
#else
    EXPECT_EQ(run.strOut, "");
#endif
    const std::vector<uint8_t> a = ReadFile(Path("level.bpa"));
    // The vertices start at byte 36 and take 12 bytes each, so nine of them need 36 + 108 = 144
    // bytes. The size is asserted because the reads below would otherwise run past the end.
    ASSERT_GE(a.size(), 36u + 9 * 12);
    EXPECT_EQ(U32At(a, 0), 102u);
    EXPECT_EQ(U32At(a, 20), 1u);  // N
    ASSERT_EQ(U32At(a, 32), 9u);  // all vertices of both meshes
    const float aExpected[9][3] = {{0, 0, 0},   {4, 0, 0},   {4, 2, 0},   {0, 0, 0},  {4, 2, 0},
                                   {0, 2, 0},   {10, 10, 1}, {11, 10, 1}, {10, 11, 1}};
    // Coordinate c of vertex k lies at 36 + 12 * k + 4 * c; the y of the last vertex is at 36 + 96
    // + 4 = 136. Corners shared by the two triangles appear twice, in the order of the model, so
    // this also checks that vertices are neither merged nor sorted.
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(F32At(a, 36 + 12 * k + 4 * c), aExpected[k][c]) << k << "," << c;
    // Bounds: the boundary spans 0..11 in x and 0..11 in y, widened by 0.1.
    EXPECT_FLOAT_EQ(F32At(a, 4), -0.1f);
    EXPECT_FLOAT_EQ(F32At(a, 16), 11.1f);
}

TEST_F(MainTest, GridSizeArgumentSetsTheGridAndLaterArgumentsAreIgnored) {
    ASSERT_TRUE(WriteBmoFile(Path("level.bmo"), SmallModel(0x203)));
    const SRun run = RunProgram(m_strDir, {"level.bmo", "8", "extra", "9"});
    ASSERT_TRUE(run.bExited);
    EXPECT_EQ(run.nExitCode, 0) << run.strErr;
#if TROVANE_REVISION >= 2
    // The ignored arguments are still echoed: after the program's path comes "level.bmo8extra9".
    EXPECT_EQ(run.strOut, ProgramPath() + "level.bmo" "8" "extra" "9");
#endif
    const std::vector<uint8_t> a = ReadFile(Path("level.bpa"));
    ASSERT_GE(a.size(), 36u);
    EXPECT_EQ(U32At(a, 20), 8u);
}

// The grid size is the number at the start of the text, as the C library reads it.
TEST_F(MainTest, GridSizeIsTheLeadingDecimalNumber) {
    // The cases cover text after the digits, a leading blank, a plus sign, leading zeros and a
    // second number, which is left unread: "5 6" gives 5.
    ASSERT_TRUE(WriteBmoFile(Path("level.bmo"), SmallModel(0x202)));
    const struct {
        const char* strText;
        uint32_t nGridSize;
    } aCases[] = {{"8x", 8}, {" 12", 12}, {"+3", 3}, {"007", 7}, {"5 6", 5}, {"1100", 1100}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.strText);
        // The path file of the case before is removed, so a run that writes nothing cannot pass on
        // an old result.
        std::remove(Path("level.bpa").c_str());
        const SRun run = RunProgram(m_strDir, {"level.bmo", c.strText});
        ASSERT_TRUE(run.bExited && run.nExitCode == 0) << run.strErr;
        const std::vector<uint8_t> a = ReadFile(Path("level.bpa"));
        ASSERT_GE(a.size(), 36u);
        EXPECT_EQ(U32At(a, 20), c.nGridSize);
    }
}

TEST_F(MainTest, OutputNameReplacesUpToThreeCharactersAfterTheLastDot) {
    // In "x.abcd" the characters "abc" give way to "bpa" and the "d" stays, hence "x.bpad". In
    // "dir.x/noext" the three characters after the last dot are "x/n", slash included, so the
    // result is "dir.bpaoext" in the folder above. A name without a dot still ends with status 0
    // but leaves no path file.
    struct {
        const char* strModel;
        const char* strPath;  // null: no path file
    } const aCases[] = {
        {"level.bmo", "level.bpa"}, {"a.b", "a.bpa"},         {"a.", "a.bpa"},
        {"x.abcd", "x.bpad"},       {"dir.x/lv.bmo", "dir.x/lv.bpa"}, {"noext", nullptr},
        {"dir.x/noext", "dir.bpaoext"},  // the last dot is the folder's
    };
    // The folder has to exist before the loop, as two of the models are written into it.
    std::filesystem::create_directory(Path("dir.x"));
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.strModel);
        ASSERT_TRUE(WriteBmoFile(Path(c.strModel), SmallModel(0x203)));
        const SRun run = RunProgram(m_strDir, {c.strModel});
        EXPECT_TRUE(run.bExited && run.nExitCode == 0) << run.strErr;
        const std::vector<std::string> aFound = PathFilesIn(m_strDir);
        if (c.strPath) {
            // Exactly one match is required, which also rules out a second path file under another
            // name. The assertion protects the access to aFound[0].
            ASSERT_EQ(aFound.size(), 1u);
            EXPECT_EQ(aFound[0], Path(c.strPath));
            EXPECT_EQ(U32At(ReadFile(Path(c.strPath)), 0), 102u);
        } else {
            EXPECT_TRUE(aFound.empty());
        }
        // Each case cleans up after itself, since the next one counts all path files in the folder
        // and would count leftovers as its own.
        for (const std::string& s : aFound) std::remove(s.c_str());
        std::remove(Path(c.strModel).c_str());
    }
}

TEST_F(MainTest, ReadsEveryVersionUpToItsNewest) {
    for (uint16_t nVersion = 0x200; nVersion <= s_nNewestModelVersion; ++nVersion) {
        SCOPED_TRACE(nVersion);
        ASSERT_TRUE(WriteBmoFile(Path("v.bmo"), SmallModel(nVersion)));
        const SRun run = RunProgram(m_strDir, {"v.bmo"});
        ASSERT_TRUE(run.bExited && run.nExitCode == 0) << run.strErr;
        const std::vector<uint8_t> a = ReadFile(Path("v.bpa"));
        ASSERT_GE(a.size(), 36u + 9 * 12);
        ASSERT_EQ(U32At(a, 32), 9u);
        // The last vertex is the strictest one to look at: it comes out right only if everything
        // ahead of it in the model was read at the length its version gives it.
        EXPECT_EQ(F32At(a, 36 + 12 * 8 + 4), 11.0f);  // y of the last vertex
    }
}

// Bad command lines and bad models: each ends with its report and a non-zero status, and
// no path file appears.
TEST_F(MainTest, BadInputIsReportedAndWritesNoPathFile) {
    // An empty aModel and an empty vector differ: the first leaves the file out altogether, the
    // second writes a file of zero bytes, and the two lead to different reports.
    struct SCase {
        const char* strWhat;
        std::optional<std::vector<uint8_t>> aModel;  // none: no model file
        std::vector<std::string> aArgs;
        std::string strMessage;
    };
    // Builds the bytes of a SmallModel after the case has changed it. Setting a count such as
    // nRootCount changes the number in the file and not the records, which is how a case makes the
    // header disagree with the contents. The edit parameter is generic because each lambda has its
    // own type.
    auto Model = [](uint16_t nVersion, auto edit) {
        SBmoModel model = SmallModel(nVersion);
        edit(model);
        return MakeBmoFile(model);
    };
    const std::vector<uint8_t> aGood = MakeBmoFile(SmallModel(0x203));
    // One length serves the model, node and material name cases, each of which must be refused
    // with the same report.
    const std::string strLong(512, 'n');
    std::vector<SCase> aCases = {
        {"missing model", std::nullopt, {"m.bmo"}, "Failed to load model from \"m.bmo\"!"},
        // An absolute name is joined to the current directory like any other: this one
        // names the model through the program's own current directory.
        {"absolute name", aGood, {"/proc/self/cwd/m.bmo"}, "Failed to load model from \"/proc/self/cwd/m.bmo\"!"},
        {"not a model", Model(0x203, [](SBmoModel& m) { m.strMagic = "BMX "; }), {"m.bmo"},
         "CModel::CModel - \"m.bmo\" not a BMO file!"},
        {"empty file", std::vector<uint8_t>(), {"m.bmo"}, "End of file passed!"},
        {"newer version", Model(0x205, [](SBmoModel&) {}), {"m.bmo"}, "Unsupported version 2.05"},
        {"far newer version", Model(0x30A, [](SBmoModel&) {}), {"m.bmo"}, "Unsupported version 3.10"},
        {"root count 0", Model(0x203, [](SBmoModel& m) { m.nRootCount = 0; }), {"m.bmo"}, "End of file passed!"},
        {"negative root count", Model(0x203, [](SBmoModel& m) { m.nRootCount = -1; }), {"m.bmo"},
         "Bad root count -1 in \"m.bmo\"!"},
        {"lowest root count", Model(0x203, [](SBmoModel& m) { m.nRootCount = INT32_MIN; }), {"m.bmo"},
         "Bad root count -2147483648 in \"m.bmo\"!"},
        {"huge root count", Model(0x203, [](SBmoModel& m) { m.nRootCount = INT32_MAX; }), {"m.bmo"},
         "End of file passed!"},
        {"negative child count",
         Model(0x203,
               [](SBmoModel& m) {
                   // The child is removed as well, so the count of -5 stands with no child record
                   // behind it.
                   m.aRoots[0].aChildren.clear();
                   m.aRoots[0].nChildCount = -5;
               }),
         {"m.bmo"}, "Bad child count -5 in \"m.bmo\"!"},
        {"negative vertex count", Model(0x200, [](SBmoModel& m) { m.aMeshes[1].nVertexCount = -1; }), {"m.bmo"},
         "Bad vertex count -1 in \"m.bmo\"!"},
        {"huge vertex count", Model(0x200, [](SBmoModel& m) { m.aMeshes[0].nVertexCount = INT32_MAX; }),
         {"m.bmo"}, "End of file passed!"},
        {"vertex total beyond 32 bits",
         Model(0x200,
               [](SBmoModel& m) {
                   // 0x7FFFFFFF + 0x7FFFFFFF + 2 is 2^32: zero vertices if the total wrapped.
                   m.aMeshes[0].nVertexCount = INT32_MAX;
                   // Each count by itself is a valid positive 32-bit value, so a check of single
                   // counts lets them through. Only their sum passes the 32-bit limit.
                   m.aMeshes[1].nVertexCount = INT32_MAX;
                   m.aMeshes.push_back(BmoMeshFromPositions({{0, 0, 0}, {1, 0, 0}}));
               }),
         {"m.bmo"}, "End of file passed!"},
        {"more vertices than the file holds",
         Model(0x201, [](SBmoModel& m) { m.aMeshes[1].nVertexCount = 4; }), {"m.bmo"}, "End of file passed!"},
        {"most meshes", Model(0x203, [](SBmoModel& m) { m.nMeshCount = 65535; }), {"m.bmo"},
         "End of file passed!"},
        {"model name too long", Model(0x203, [&](SBmoModel& m) { m.strName = strLong; }), {"m.bmo"},
         "String too long"},
        {"node name too long", Model(0x202, [&](SBmoModel& m) { m.aRoots[0].aChildren[0].strName = strLong; }),
         {"m.bmo"}, "String too long"},
        {"material name too long", Model(0x200, [&](SBmoModel& m) { m.aMeshes[1].strMaterial = strLong; }),
         {"m.bmo"}, "String too long"},
        {"node tree too deep", Model(0x201, [](SBmoModel& m) { m.aRoots = {BmoNodeChain(4097)}; }), {"m.bmo"},
         "Node tree of \"m.bmo\" is deeper than 4096 levels!"},
        {"grid size 0", aGood, {"m.bmo", "0"}, "Grid size \"0\" is below 1!"},
        {"negative grid size", aGood, {"m.bmo", "-3"}, "Grid size \"-3\" is below 1!"},
        {"grid size text", aGood, {"m.bmo", "abc"}, "Grid size \"abc\" is not a number!"},
        {"grid size sign alone", aGood, {"m.bmo", "-"}, "Grid size \"-\" is not a number!"},
        {"empty grid size", aGood, {"m.bmo", ""}, "Grid size \"\" is not a number!"},
        {"grid size beyond 32 bits", aGood, {"m.bmo", "2147483648"},
         "Grid size \"2147483648\" is above 2147483647!"},
        {"grid size beyond any integer", aGood, {"m.bmo", "99999999999999999999"},
         "Grid size \"99999999999999999999\" is above 2147483647!"},
        // Cell tables larger than any machine's memory are refused before the build.
        {"grid size whose square wraps", aGood, {"m.bmo", "65536"},
         "Grid size \"65536\" is too large for memory!"},
        {"largest grid size", aGood, {"m.bmo", "2147483647"},
         "Grid size \"2147483647\" is too large for memory!"},
        {"node count below the tree's", Model(0x203, [](SBmoModel& m) { m.nNodeCount = 1; }), {"m.bmo"},
         "Node tree of \"m.bmo\" holds 2 nodes, not 1!"},
        {"root count below the tree's", Model(0x201, [](SBmoModel& m) {
             // The file then holds three nodes: the first root, its child and this one. With a
             // root count of 1 the reader comes upon only the first two, hence "holds 2 nodes, not
             // 3".
             m.aRoots.push_back(SBmoNode());
             m.nRootCount = 1;
         }),
         {"m.bmo"}, "Node tree of \"m.bmo\" holds 2 nodes, not 3!"},
#if TROVANE_REVISION < 2
        {"version of the later revision", Model(0x204, [](SBmoModel&) {}), {"m.bmo"}, "Unsupported version 2.04"},
#endif
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.strWhat);
        // Removed even when a new model follows, so that the case without a model does not find
        // the one written before it.
        std::remove(Path("m.bmo").c_str());
        if (c.aModel) WriteFile(Path("m.bmo"), *c.aModel);
        const SRun run = RunProgram(m_strDir, c.aArgs);
        // Expectations, not assertions: a failing case is reported under its trace and the rest of
        // the table still runs.
        EXPECT_TRUE(HasReport(run, c.strMessage));
        EXPECT_TRUE(PathFilesIn(m_strDir).empty());
        // The report follows whatever the program wrote before it: the later revision's
        // echo of the command line, whatever is wrong with it.
#if TROVANE_REVISION >= 2
        std::string strEcho = ProgramPath();
        // Arguments are joined without separators, so the empty grid size adds nothing to the
        // echo.
        for (const std::string& s : c.aArgs) strEcho += s;
        EXPECT_EQ(run.strOut, strEcho);
#else
        EXPECT_EQ(run.strOut, "");
#endif
    }
}

// A model cut at any byte ends with "End of file passed!", never with a crash, a hang or
// a path file.
class MainTruncationTest : public CFolderTest, public ::testing::WithParamInterface<uint16_t> {};

// Runs the program once for every length from 0 to one byte short of the whole, so the model
// should stay small. An assertion ends the loop at the first cut that goes wrong.
TEST_P(MainTruncationTest, ModelCutAtEveryByteIsReported) {
    const std::vector<uint8_t> aWhole = MakeBmoFile(SmallModel(GetParam()));
    for (size_t n = 0; n < aWhole.size(); ++n) {
        SCOPED_TRACE(n);
        WriteFile(Path("t.bmo"), std::vector<uint8_t>(aWhole.begin(), aWhole.begin() + n));
        const SRun run = RunProgram(m_strDir, {"t.bmo", "2"});
        ASSERT_TRUE(HasReport(run, "End of file passed!"));
        ASSERT_TRUE(PathFilesIn(m_strDir).empty());
    }
    // The counterpart to the cuts: the same bytes with the last one present must succeed, which
    // shows that the reports above came from the missing bytes alone.
    WriteFile(Path("t.bmo"), aWhole);
    const SRun run = RunProgram(m_strDir, {"t.bmo", "2"});
    EXPECT_TRUE(run.bExited && run.nExitCode == 0) << run.strErr;
    EXPECT_EQ(PathFilesIn(m_strDir).size(), 1u);
}

// Range leaves out its end, so the + 1 brings in the newest version. Each version becomes a test
// of its own.
INSTANTIATE_TEST_SUITE_P(Versions, MainTruncationTest, ::testing::Range<uint16_t>(0x200, s_nNewestModelVersion + 1));

}  // namespace
