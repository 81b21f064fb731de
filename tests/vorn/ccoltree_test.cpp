// Collision trees: the BCT loader and its refusals, the class names and the queries.
#include "vorn/ccoltree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bctwriter.h"
#include "tests/support/drawfixtures.h"
#include "tests/support/fuzzseeds.h"
#include "tests/support/mathbits.h"

namespace {

// A wall in the plane x = c facing -x (or +x), covering -10..10 in y and z.
BctTriangle WallX(float c, float fFacing = -1.0f) {
    // The long edge runs along y + z = 20, so the corner (10, 10) of the covered square lies just
    // on it and (11, 11) is outside. The two corner orders differ only in the last two points, and
    // that swap turns the normal round.
    if (fFacing > 0) return BctTriangleOf(CVector3(c, -20, -20), CVector3(c, 40, -20), CVector3(c, -20, 40));
    return BctTriangleOf(CVector3(c, -20, -20), CVector3(c, -20, 40), CVector3(c, 40, -20));
}

// A floor in the plane z = h facing +z, covering -10..10 in x and y.
BctTriangle FloorZ(float h) { return BctTriangleOf(CVector3(-20, -20, h), CVector3(40, -20, h), CVector3(-20, 40, h)); }

// A root split at s on the axis with a leaf on each side (both must hold triangles).
SBctFile SplitTree(uint32_t nAxis, float s, const std::vector<BctTriangle>& aLow, const std::vector<BctTriangle>& aHigh,
                   const std::vector<uint8_t>& aClasses) {
    // Nodes come out as 0 for the root, 1 for the low leaf and 2 for the high one, and triangles
    // are numbered low ones first. Tests that expect a leaf or triangle number rely on this
    // layout.
    SBctFile file;
    file.aClassNames = {"Low", "High"};
    SBctNode root;
    root.fSplit = s;
    root.nAxis = nAxis;
    root.nLow = 1;
    root.nHigh = 2;
    SBctNode low;
    // A count of 0 marks an interior node, which is why an empty list cannot be used for a leaf
    // here.
    low.nCount = static_cast<int32_t>(aLow.size());
    SBctNode high;
    high.nCount = static_cast<int32_t>(aHigh.size());
    // The high leaf's range starts where the low one ends: with two low triangles and one high,
    // the ranges are 0..1 and 2..2.
    high.nFirst = low.nCount;
    file.aNodes = {root, low, high};
    file.aTriangles = aLow;
    file.aTriangles.insert(file.aTriangles.end(), aHigh.begin(), aHigh.end());
    // Each index names the triangle at the same position. A test that wants a triangle in both
    // leaves overwrites the indices afterwards.
    for (size_t i = 0; i < file.aTriangles.size(); ++i) file.aIndices.push_back(static_cast<int32_t>(i));
    file.aClasses = aClasses;
    return file;
}

// Outputs start with this value, and a bitwise comparison after a miss then proves that the query
// wrote nothing to them. It lies far outside the coordinates the queries use.
const CVector3 kUnset(-77.0f, -77.0f, -77.0f);

// The trees draw on the engine's device.
class ColTreeTest : public CDrawTest {
protected:
    // Each call overwrites the same t.bct, so a test that loads in a loop keeps only the last
    // file. nMax is the number of triangles one query may collect. A failed write is reported with
    // EXPECT because ASSERT needs a function returning void.
    std::unique_ptr<CColTree> Load(const SBctFile& file, uint32_t nMax = 16) {
        EXPECT_TRUE(WriteBctFile(Path("t.bct"), file));
        return std::unique_ptr<CColTree>(new CColTree("t.bct", nMax));
    }
    // Takes raw bytes for files that SBctFile alone does not describe, such as cut ones or ones
    // with extra bytes at the end.
    std::unique_ptr<CColTree> LoadBytes(const std::vector<uint8_t>& aBytes) {
        WriteFile(Path("t.bct"), aBytes);
        return std::unique_ptr<CColTree>(new CColTree("t.bct", 16));
    }
    // Console rows lie 81 characters apart and 80 of them are text, so row 2 starts at offset 162.
    std::string ConsoleLine(int k) const {
        std::string line(g_pcConsole->GetText() + k * 81, 80);
        // A blank row gives npos here, and npos + 1 wraps to 0, so the result is the empty string
        // rather than an exception.
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
};

using ColTreeDeathTest = ColTreeTest;

// --- Loading ---------------------------------------------------------------------------

TEST_F(ColTreeTest, LoadsEachVersionWithItsClasses) {
    // The file structure holds the classes 2 and 7 in each round, but only versions from 0x0101 on
    // report them. The two older versions answer 0 for a hit. Names come with 0x0102, so only that
    // version has a class count.
    SBctFile file = BctOneLeaf({FloorZ(0), FloorZ(1)}, {2, 7}, {"Floor", "Wall", "Roof"});
    const struct {
        uint16_t nVersion;
        uint8_t nClassCount;
        int32_t nHitClass;  // of the upper floor, hit first from above
    } cases[] = {{0x0100, 0, 0}, {0x00FF, 0, 0}, {0x0101, 0, 7}, {0x0102, 3, 7}};
    for (const auto& c : cases) {
        file.nVersion = c.nVersion;
        std::unique_ptr<CColTree> tree = Load(file);
        EXPECT_EQ(tree->classCount, c.nClassCount) << c.nVersion;
        EXPECT_EQ(tree->m_nNodeCount, 1u);
        EXPECT_EQ(tree->m_nIndexCount, 2u);
        EXPECT_EQ(tree->m_nTriangleCount, 2u);
        // Stamps start at 0 on both sides and the first collecting query uses 1, so no triangle
        // looks already visited.
        EXPECT_EQ(tree->m_nSeekStamp, 0u);
        EXPECT_EQ(tree->m_arrStamps[0], 0u);
        EXPECT_EQ(tree->m_arrStamps[1], 0u);
        // The plane constant is minus the distance along the normal: for the floor at z = 1,
        // normal.Dot(p) + m_fPlane = 1 - 1 = 0.
        EXPECT_EQ(tree->m_arrTriangles[1].m_fPlane, -1.0f);
        CVector3 point = kUnset, normal = kUnset;
        // Equal t cannot happen here: the upper floor is met first.
        EXPECT_EQ(tree->RayCast(CVector3(0, 0, 5), CVector3(0, 0, -5), point, normal), c.nHitClass) << c.nVersion;
        // The segment runs from z = 5 to z = -5 and meets the upper floor at t = 0.4, the lower
        // one only at 0.5.
        ExpectBits(point, CVector3(0, 0, 1), "point");
        ExpectBits(normal, CVector3(0, 0, 1), "normal");
    }
}

TEST_F(ColTreeTest, TrailingBytesAreIgnored) {
    std::vector<uint8_t> aBytes = MakeBctFile(BctOneLeaf({FloorZ(0)}, {1}, {"A", "B"}));
    // The counts stored in the file decide how much is read, so bytes behind the last table change
    // nothing.
    aBytes.insert(aBytes.end(), {1, 2, 3, 4, 5});
    std::unique_ptr<CColTree> tree = LoadBytes(aBytes);
    EXPECT_EQ(tree->m_nTriangleCount, 1u);
    EXPECT_EQ(tree->m_arrTriangleClasses[0], 1);
}

TEST_F(ColTreeTest, FindClassMatchesTheFirstStoredNameThatBeginsTheGivenOne) {
    // Stored names are tried in file order and the comparison covers the length of the stored
    // name. "WallHigh" therefore stops at "Wall" (1) and never reaches its own entry 2, while
    // "Wal" is shorter than any stored name that could match. Case matters and a null name gives
    // -1.
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0)}, {0}, {"Floor", "Wall", "WallHigh", "Roof"}));
    const struct {
        const char* strName;
        int32_t nClass;
    } cases[] = {
        {"Floor", 0}, {"Wall", 1}, {"WallHigh", 1}, {"Roof", 3}, {"RoofTiles", 3}, {"Wal", -1},
        {"floor", -1}, {"", -1},   {nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(tree->FindClass(c.strName), c.nClass) << (c.strName ? c.strName : "NULL");

    // A class of 0 characters begins every name.
    tree = Load(BctOneLeaf({FloorZ(0)}, {0}, {"Floor", "", "Wall"}));
    // The names before the empty one still win: "Floor" matches entry 0 first, but "Wall" is
    // caught by entry 1 before its own entry 2 is tried.
    EXPECT_EQ(tree->FindClass("Floor"), 0);
    EXPECT_EQ(tree->FindClass("Wall"), 1);
    EXPECT_EQ(tree->FindClass(""), 1);

    // Files without names have no classes.
    SBctFile old = BctOneLeaf({FloorZ(0)}, {0}, {});
    old.nVersion = 0x0101;
    tree = Load(old);
    EXPECT_EQ(tree->FindClass("Floor"), -1);
    EXPECT_EQ(tree->FindClass(""), -1);
}

TEST_F(ColTreeTest, PrintClassesWritesNumberAndName) {
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0)}, {0}, {"Floor", "", std::string(255, 'x')}));
    tree->PrintClasses();
    EXPECT_EQ(ConsoleLine(0), "0:Floor");
    EXPECT_EQ(ConsoleLine(1), "1:");
    // 2 + 255 characters wrap over four console lines.
    EXPECT_EQ(ConsoleLine(2), "2:" + std::string(78, 'x'));
    EXPECT_EQ(ConsoleLine(3), std::string(80, 'x'));
    // The 257 characters fill rows 2, 3 and 4 with 80 each and leave 17 for row 5. Row 4 is not
    // compared.
    EXPECT_EQ(ConsoleLine(5), std::string(255 - 78 - 80 - 80, 'x'));

    SBctFile old = BctOneLeaf({FloorZ(0)}, {0}, {});
    old.nVersion = 0x0100;
    // A new console is needed here, as row 0 of the earlier one still holds "0:Floor" and would
    // hide the fact that nothing is printed.
    CScopedConsole fresh;
    Load(old)->PrintClasses();
    EXPECT_EQ(ConsoleLine(0), "");
}

TEST_F(ColTreeTest, ClassCountZeroLoadsInTheReleaseBuild) {
    SBctFile file = BctOneLeaf({FloorZ(0)}, {5}, {});
    file.nVersion = 0x0102;
#if VORN_ASSERTS
    // The text is a regular expression looked for in the error output of the dying child process.
    // The blank and star before the newline accept padding after the message.
    EXPECT_DEATH(Load(file), "> Failed classCount>0 *\n");
#else
    std::unique_ptr<CColTree> tree = Load(file);
    EXPECT_EQ(tree->classCount, 0);
    EXPECT_EQ(tree->FindClass(""), -1);
    CVector3 point, normal;
    // The triangle's class 5 comes back although there are no names, so a class number is not
    // limited by the class count.
    EXPECT_EQ(tree->RayCast(CVector3(0, 0, 1), CVector3(0, 0, -1), point, normal), 5);
#endif
}

TEST_F(ColTreeTest, EmptyTreeAnswersNothing) {
    SBctFile file;
    // One name keeps the class count above 0, which a build with asserts insists on even for a
    // tree without nodes.
    file.aClassNames = {"A"};
    std::unique_ptr<CColTree> tree = Load(file);
    EXPECT_EQ(tree->m_nNodeCount, 0u);
    CVector3 centre = kUnset, point = kUnset, normal = kUnset;
    float t = -1;
    EXPECT_EQ(tree->RayCast(CVector3(0, 0, 1), CVector3(0, 0, -1), point, normal), -1);
    EXPECT_EQ(tree->SweepSphere(CVector3(0, 0, 1), CVector3(0, 0, -1), 1, centre, point, normal, &t), -1);
    // A real movement that meets nothing reports the starting value of the search for the earliest
    // time, 1e10.
    EXPECT_EQ(t, 1e10f);
    // Start and end are equal here, so the sweep is handled as a resting sphere, which reports
    // time 0 even without a hit.
    EXPECT_EQ(tree->SweepSphere(CVector3(0, 0, 1), CVector3(0, 0, 1), 1, centre, point, normal, &t), -1);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0), 1, point, normal), -1);
    ExpectBits(centre, kUnset, "centre");
    ExpectBits(point, kUnset, "point");
    ExpectBits(normal, kUnset, "normal");
}

// The fuzzer starts from these seeds: each must load whole (a refused seed would only
// cover the refusal) and some must be hit.
TEST_F(ColTreeTest, FuzzSeedsAreTreesTheLoaderAccepts) {
    ASSERT_EQ(mkdir(Path("bct").c_str(), 0777), 0);
    const int nSeeds = WriteBctSeeds(Path("bct"));
    ASSERT_GT(nSeeds, 0);
    int nLoaded = 0, nHits = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("bct"))) {
        SCOPED_TRACE(entry.path().filename().string());
        // A refused file ends the whole process, as the death tests below show, so reaching the
        // next line already means that the seed was accepted. The trace above names the seed only
        // for ordinary failures.
        CColTree tree(("bct/" + entry.path().filename().string()).c_str(), 16);
        CVector3 point, normal;
        // One vertical segment through (0.5, 0.5) is tried on each seed. Not each seed has to be
        // hit, only one of them.
        nHits += tree.RayHit(CVector3(0.5f, 0.5f, 2), CVector3(0.5f, 0.5f, -2), point, normal) ? 1 : 0;
        ++nLoaded;
    }
    // Comparing against the writer's own count catches seeds that were counted but overwrote each
    // other or were not written.
    EXPECT_EQ(nLoaded, nSeeds);
    EXPECT_GT(nHits, 0);
}

// --- Refusals --------------------------------------------------------------------------

TEST_F(ColTreeDeathTest, WrongMagicVersionOrMissingFile) {
    SBctFile file = BctOneLeaf({FloorZ(0)}, {0}, {"A"});
    file.strMagic = "BCX ";
    // The fourth byte is a blank, which the pattern takes in together with the padding.
    EXPECT_DEATH(Load(file), "> Not a BCT file: BCX *\n");
    file.strMagic = "BCTX";  // exactly the four bytes, whatever follows them
    EXPECT_DEATH(Load(file), "> Not a BCT file: BCTX *\n");
    file.strMagic = "BC";  // a terminator among the four bytes ends the text there
    file.strMagic += '\0';
    file.strMagic += 'T';
    EXPECT_DEATH(Load(file), "> Not a BCT file: BC *\n");
    file.strMagic = "BCT ";
    // 0x0103 is one above the highest version that loads.
    file.nVersion = 0x0103;
    EXPECT_DEATH(Load(file), "> Unsupported version *\n");
    // The dot after the file name is escaped because the expected text is a regular expression.
    EXPECT_DEATH(CColTree("missing.bct", 4), "> Failed init collision tree with file \"missing.bct\"\\. *\n");
}

TEST_F(ColTreeDeathTest, EveryCutEndsTheFile) {
    const std::vector<uint8_t> aWhole = MakeBctFile(BctOneLeaf({FloorZ(0)}, {0}, {"Floor"}));
    // The loop stops one short of the full length, since the whole file loads and would not die.
    for (size_t n = 0; n < aWhole.size(); ++n) {
        const std::vector<uint8_t> aCut(aWhole.begin(), aWhole.begin() + static_cast<std::ptrdiff_t>(n));
        // Even a cut inside the first four bytes must give this message and not the one for a
        // wrong magic, so the length is checked before the content is judged.
        EXPECT_DEATH(LoadBytes(aCut), "> End of file passed! *\n") << n << " bytes";
    }
}

TEST_F(ColTreeDeathTest, CountsBeyondTheFileAreRefusedBeforeAllocating) {
    // 40 bytes that claim 0x7FFFFFFF nodes (48 GiB).
    SBctFile file;
    file.aClassNames = {"A"};
    file.nNodeCount = 0x7FFFFFFF;
    std::vector<uint8_t> aBytes = MakeBctFile(file);
    // The size is set to exactly 40 bytes, whatever the writer produced, so the claimed node table
    // cannot be there.
    aBytes.resize(40, 0);
    EXPECT_DEATH(LoadBytes(aBytes), "> End of file passed! *\n");

    // Each row overrides one stored count and leaves the real tables as they are. 0x40000000
    // indices of 4 bytes make 2^32 bytes, a product that becomes 0 in 32 bits, so that row also
    // depends on the size being computed wide enough.
    const struct {
        const char* what;
        std::optional<int32_t> SBctFile::*pField;
        int32_t nValue;
    } cases[] = {
        {"name size", &SBctFile::nNameSize, 0x7FFFFFFF},
        {"index count", &SBctFile::nIndexCount, 0x40000000},
        {"triangle count", &SBctFile::nTriangleCount, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SBctFile big = BctOneLeaf({FloorZ(0)}, {0}, {"A"});
        // pField picks the member to override, and the writer then stores this number in place of
        // the real table size.
        big.*c.pField = c.nValue;
        EXPECT_DEATH(Load(big), "> End of file passed! *\n") << c.what;
    }
}

TEST_F(ColTreeDeathTest, BadStructureIsRefusedWithItsReason) {
    // The base is a valid tree: three nodes, two triangles, two indices and one triangle per leaf.
    // Each row changes it in one respect, so the reason in the message belongs to that change.
    auto base = [] { return SplitTree(0, 0, {WallX(-1)}, {WallX(1)}, {0, 1}); };
    // The values sit next to the permitted range where they can: axis 3 after 0..2, child 3 with
    // three nodes, child -2 where -1 means none, index 2 with two triangles. A count of 2 in the
    // high leaf covers entries 1 and 2 of a table of two. A first entry of INT32_MAX overflows a
    // 32-bit sum with the count.
    const struct {
        const char* strReason;
        void (*change)(SBctFile&);
    } cases[] = {
        {"negative count", [](SBctFile& f) { f.nNameSize = -1; }},
        {"negative count", [](SBctFile& f) { f.nNodeCount = -1; }},
        {"negative count", [](SBctFile& f) { f.nIndexCount = -2; }},
        {"negative count", [](SBctFile& f) { f.nTriangleCount = INT32_MIN; }},
        {"class names", [](SBctFile& f) { f.nNameSize = 6; }},  // "Low" + "High" is 7
        {"node", [](SBctFile& f) { f.aNodes[0].nAxis = 3; }},
        {"node", [](SBctFile& f) { f.aNodes[0].nLow = 3; }},
        {"node", [](SBctFile& f) { f.aNodes[0].nHigh = -2; }},
        {"leaf range", [](SBctFile& f) { f.aNodes[1].nCount = -1; }},
        {"leaf range", [](SBctFile& f) { f.aNodes[1].nFirst = -1; }},
        {"leaf range", [](SBctFile& f) { f.aNodes[2].nCount = 2; }},
        {"leaf range", [](SBctFile& f) { f.aNodes[2].nFirst = INT32_MAX; }},
        {"triangle index", [](SBctFile& f) { f.aIndices[1] = 2; }},
        {"triangle index", [](SBctFile& f) { f.aIndices[0] = -1; }},
        {"not a tree", [](SBctFile& f) { f.aNodes[0].nHigh = 1; }},  // a shared child
        {"not a tree", [](SBctFile& f) { f.aNodes[0].nLow = 0; }},   // the root below itself
        {"not a tree", [](SBctFile& f) {
             // A cycle further down: 2 splits again and points back at 0.
             f.aNodes[2] = f.aNodes[0];
             // The copy keeps the root's count of 0, so node 2 is now interior. Its other child is
             // set to -1, which is valid, so the link back to 0 is what gets refused.
             f.aNodes[2].nLow = 0;
             f.aNodes[2].nHigh = -1;
         }},
    };
    for (const auto& c : cases) {
        // A new copy for each row keeps the changes from adding up.
        SBctFile file = base();
        c.change(file);
        EXPECT_DEATH(Load(file), std::string("> Bad BCT file \"t.bct\": ") + c.strReason + " *\n") << c.strReason;
    }
    // The reasons apply to the nodes as they are: a leaf's children and axis are unused.
    SBctFile file = base();
    // In an interior node axis 9 and child 77 would both be refused as "node".
    file.aNodes[1].nAxis = 9;
    file.aNodes[1].nLow = 77;
    EXPECT_EQ(Load(file)->m_nNodeCount, 3u);
}

// --- Ray queries -----------------------------------------------------------------------

TEST_F(ColTreeTest, RayHitsOnlyTrianglesFacingItWithinTheSegment) {
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0)}, {1}, {"A", "B"}));
    // With the normal along +z the denominator is the change in z. A change of -0.00008 counts as
    // parallel, exactly -0.0001 does not. Times are accepted from -0.0001 to 1.0001 with both ends
    // included: from z = 1.00005 to 0.00005 the time is 1.00005, a hit just past the end. The
    // point (11, 11) is beside the triangle because 11 + 11 exceeds 20.
    const struct {
        const char* what;
        CVector3 from, to;
        int32_t nClass;
    } cases[] = {
        {"down onto the face", CVector3(1, 2, 1), CVector3(1, 2, -1), 1},
        {"up from the back", CVector3(1, 2, -1), CVector3(1, 2, 1), -1},
        {"parallel within the denominator", CVector3(0, 0, 0.00004f), CVector3(5, 0, -0.00004f), -1},
        {"steep enough", CVector3(0, 0, 0.0001f), CVector3(5, 0, -0.0001f), 1},
        {"denominator exactly -0.0001", CVector3(0, 0, 0.00005f), CVector3(5, 0, -0.00005f), 1},
        {"t = 1.00005", CVector3(0, 0, 1.00005f), CVector3(0, 0, 0.00005f), 1},
        {"t = -0.00005", CVector3(0, 0, -0.00005f), CVector3(0, 0, -1.00005f), 1},
        {"t = 1.0001 exactly", CVector3(0, 0, 1.0001f), CVector3(0, 0, 0.0001f), 1},
        {"t = -0.0001 exactly", CVector3(0, 0, -0.0001f), CVector3(0, 0, -1.0001f), 1},
        {"t = 1.001", CVector3(0, 0, 1.001f), CVector3(0, 0, 0.001f), -1},
        {"t = -0.001", CVector3(0, 0, -0.001f), CVector3(0, 0, -1.001f), -1},
        {"beside the triangle", CVector3(11, 11, 1), CVector3(11, 11, -1), -1},
    };
    for (const auto& c : cases) {
        CVector3 point = kUnset, normal = kUnset;
        EXPECT_EQ(tree->RayCast(c.from, c.to, point, normal), c.nClass) << c.what;
        // Class 0 is a valid answer, so a hit is told by a class of 0 or more and not by a nonzero
        // one.
        EXPECT_EQ(tree->RayHit(c.from, c.to, point, normal), c.nClass >= 0) << c.what;
        if (c.nClass < 0) {
            ExpectBits(point, kUnset, c.what);
            ExpectBits(normal, kUnset, c.what);
        } else {
            EXPECT_NEAR(point.z, 0.0f, 0.0002f) << c.what;
            ExpectBits(normal, CVector3(0, 0, 1), c.what);
        }
    }
    CVector3 point, normal;
    tree->RayCast(CVector3(1, 2, 1), CVector3(1, 2, -3), point, normal);
    // The floor is met at a quarter of the way, 1 - 4 * 0.25 = 0. The expected value is built as
    // start plus direction times t, so that its rounding can match bit for bit.
    ExpectBits(point, CVector3(1, 2, 1) + (CVector3(1, 2, -3) - CVector3(1, 2, 1)) * 0.25f, "point");
}

TEST_F(ColTreeTest, RaySearchesTheNearSideOfASplitFirst) {
    // The low leaf holds triangle 0 (class 1), the high leaf triangle 1 (class 2).
    const struct {
        const char* what;
        BctTriangle low, high;
        CVector3 from, to;
        int32_t nClass;
    } cases[] = {
        {"at or below the split: low only", WallX(5), WallX(-0.5f), CVector3(-1, 0, 0), CVector3(0, 0, 0), -1},
        {"from above to the split: high only", WallX(0.5f, 1), WallX(5, 1), CVector3(1, 0, 0), CVector3(0, 0, 0),
         -1},
        {"from the split upwards: high too", WallX(5), WallX(0.5f), CVector3(0, 0, 0), CVector3(1, 0, 0), 2},
        {"crossing up: the near side wins a tie", WallX(0), WallX(0), CVector3(-1, 0, 0), CVector3(1, 0, 0), 1},
        {"crossing down: the near side wins a tie", WallX(0, 1), WallX(0, 1), CVector3(1, 0, 0), CVector3(-1, 0, 0),
         2},
        {"crossing up: the far side when the near one misses", WallX(5), WallX(0.5f), CVector3(-1, 0, 0),
         CVector3(1, 0, 0), 2},
    };
    for (const auto& c : cases) {
        // The classes are 1 for the low leaf and 2 for the high one, so the answer names the leaf.
        std::unique_ptr<CColTree> tree = Load(SplitTree(0, 0, {c.low}, {c.high}, {1, 2}));
        CVector3 point = kUnset, normal = kUnset;
        EXPECT_EQ(tree->RayCast(c.from, c.to, point, normal), c.nClass) << c.what;
    }
}

TEST_F(ColTreeTest, RayReportsTheLaterOfTwoEqualHitsInALeaf) {
    // A hit replaces the best one when its time is smaller or equal. From 0.5 the triangles 0, 1
    // and 3 give the same time, so the last of them, with class 7, stays. The order of the indices
    // in a leaf is therefore part of the result.
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0), FloorZ(0), FloorZ(1), FloorZ(0)}, {4, 5, 6, 7}, {}));
    CVector3 point, normal;
    // From above the floor at 1 is met first; from below it, the three at 0 tie.
    EXPECT_EQ(tree->RayCast(CVector3(0, 0, 5), CVector3(0, 0, -5), point, normal), 6);
    EXPECT_EQ(tree->RayCast(CVector3(0, 0, 0.5f), CVector3(0, 0, -5), point, normal), 7);
}

TEST_F(ColTreeTest, QueriesCopyTheirInputsBeforeWritingOutputs) {
    // The lower floor comes first in the leaf; writing its hit into `from` would move the
    // start below the upper floor and lose it.
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0), FloorZ(1)}, {1, 2}, {}));
    CVector3 p(0, 0, 5), normal;
    // The start and the output point are the same object. The floor at 0 is found first with t =
    // 0.5 and the one at 1 then improves it to 0.4, which works only if the start was copied.
    EXPECT_EQ(tree->RayCast(p, CVector3(0, 0, -5), p, normal), 2);
    ExpectBits(p, CVector3(0, 0, 1), "ray");

    CVector3 from(0, 0, 5), centre, point;
    float t;
    // The first sweep uses separate objects and supplies the expected values for the second, in
    // which the start doubles as the contact point.
    const int32_t nExpected = tree->SweepSphere(from, CVector3(0, 0, -5), 0.5f, centre, point, normal, &t);
    const CVector3 expected = point;
    CVector3 same(0, 0, 5);
    EXPECT_EQ(tree->SweepSphere(same, CVector3(0, 0, -5), 0.5f, centre, same, normal, &t), nExpected);
    ExpectBits(same, expected, "sweep");
    // Writing the first contact into the centre would make the upper floor shallower.
    CVector3 c(0, 0, 0.75f);
    // The centre is 0.75 from the lower floor and 0.25 from the upper one, and the nearer contact
    // wins. With the centre overwritten by (0, 0, 0) the upper floor would be 1 away and lose to
    // the 0.75 already found.
    const int32_t nSphere = tree->SphereQuery(c, 1, c, normal);
    EXPECT_EQ(nSphere, 2);
    ExpectBits(c, CVector3(0, 0, 1), "sphere");
}

// --- Collection ------------------------------------------------------------------------

std::vector<uint32_t> Found(const CColTree& tree) {
    // Copies the triangles in the order in which the last sweep or sphere query collected them.
    // The next such query overwrites the tree's list, so take the copy first.
    return std::vector<uint32_t>(tree.m_arrFoundTriangles, tree.m_arrFoundTriangles + tree.m_nFound);
}

TEST_F(ColTreeTest, SegmentCollectionVisitsTheSidesInTheTableOrder) {
    // Split z = 0, radius 1: below z <= -1, inside -1 < z <= 1, above z > 1. The walls face
    // the motion along +x; the low leaf holds triangle 0, the high one triangle 1.
    std::unique_ptr<CColTree> tree = Load(SplitTree(2, 0, {WallX(0)}, {WallX(0)}, {1, 2}));
    // These three heights stand for the zones below, inside and above. The last row of the table
    // tests their borders: -1 still counts as below, 1 still as inside, and 1.0001 as above.
    const float below = -3, inside = 0.5f, above = 3;
    const struct {
        float za, zb;
        std::vector<uint32_t> aOrder;
    } cases[] = {
        {below, below, {0}},     {inside, below, {1, 0}}, {above, below, {1, 0}},
        {below, inside, {0, 1}}, {inside, inside, {0, 1}}, {above, inside, {1, 0}},
        {below, above, {0, 1}},  {inside, above, {0, 1}}, {above, above, {1}},
        {-1, -1, {0}},           {1, 1, {0, 1}},           {1.0001f, 1.0001f, {1}},
    };
    for (const auto& c : cases) {
        CVector3 centre, point, normal;
        // The movement runs along +x against both walls whatever the heights are, so the facing
        // test drops none and the list shows purely which leaves were visited and in what order.
        tree->SweepSphere(CVector3(-5, 0, c.za), CVector3(5, 0, c.zb), 1, centre, point, normal, nullptr);
        EXPECT_EQ(Found(*tree), c.aOrder) << c.za << " to " << c.zb;
        // In this tree the low leaf is node 1 with triangle 0 and the high leaf node 2 with
        // triangle 1, so the recorded leaf is the triangle number plus one.
        for (uint32_t k = 0; k < tree->m_nFound; ++k)
            EXPECT_EQ(tree->m_arrFoundLeaves[k], tree->m_arrFoundTriangles[k] + 1) << c.za << " to " << c.zb;
    }
}

TEST_F(ColTreeTest, CollectionTakesEachTriangleOnceAndOnlyWhenItFacesTheMotion) {
    SBctFile file = SplitTree(2, 0, {WallX(0), WallX(0, 1)}, {WallX(0)}, {1, 1, 2});
    // The high leaf's range is the third entry, so it now refers to triangle 0 and triangle 2
    // belongs to no leaf.
    file.aIndices = {0, 1, 0};  // triangle 0 in both leaves
    std::unique_ptr<CColTree> tree = Load(file);
    CVector3 centre, point, normal;
    // Both ends lie on the split and so inside the radius, which makes the sweep visit both leaves
    // and meet triangle 0 twice.
    tree->SweepSphere(CVector3(-5, 0, 0), CVector3(5, 0, 0), 1, centre, point, normal, nullptr);
    EXPECT_EQ(Found(*tree), std::vector<uint32_t>({0}));
    // Triangle 1 faces +x: tested (stamped) but not collected.
    EXPECT_EQ(tree->m_arrStamps[1], tree->m_nSeekStamp);
    // The opposite movement turns the facing test round: now triangle 1 is collected and triangle
    // 0 is only stamped.
    tree->SweepSphere(CVector3(5, 0, 0), CVector3(-5, 0, 0), 1, centre, point, normal, nullptr);
    EXPECT_EQ(Found(*tree), std::vector<uint32_t>({1}));
    // The box takes every triangle it reaches, once.
    tree->SphereQuery(CVector3(0, 0, 0), 1, point, normal);
    EXPECT_EQ(Found(*tree), std::vector<uint32_t>({0, 1}));
}

TEST_F(ColTreeTest, BoxCollectionCutsTheBoxAtEachSplit) {
    // Split x = 0, then the low side split y = 0: leaves 3 (y low), 4 (y high), 2 (x high).
    SBctFile file;
    // This version has classes but no names, so the file needs no class names.
    file.nVersion = 0x0101;
    SBctNode root, xLow, xHigh, yLow, yHigh;
    // The root and the node xLow keep the default split of 0, and the root the default axis x.
    root.nLow = 1;
    root.nHigh = 2;
    xLow.nAxis = 1;
    xLow.nLow = 3;
    xLow.nHigh = 4;
    // The leaves take the triangles out of node order: node 2 has triangle 0, node 3 triangle 1
    // and node 4 triangle 2. Visiting the low side first therefore shows as 1, 2, 0.
    xHigh.nCount = 1;
    xHigh.nFirst = 0;
    yLow.nCount = 1;
    yLow.nFirst = 1;
    yHigh.nCount = 1;
    yHigh.nFirst = 2;
    file.aNodes = {root, xLow, xHigh, yLow, yHigh};
    file.aIndices = {0, 1, 2};
    file.aTriangles = {FloorZ(0), FloorZ(0), FloorZ(0)};
    file.aClasses = {0, 1, 2};
    std::unique_ptr<CColTree> tree = Load(file);
    // A box goes low when its minimum is at or below the split and high when its maximum is above
    // it. The centre (1, 1) with radius 1 gives 0..2 on both axes, so its minimum of 0 still goes
    // low twice and all leaves are found. The centre (-1, -1) gives -2..0, whose maximum of 0 does
    // not go high.
    const struct {
        CVector3 c;
        float r;
        std::vector<uint32_t> aOrder;
    } cases[] = {
        {CVector3(-2, -2, 0), 1, {1}},      {CVector3(-2, 2, 0), 1, {2}},     {CVector3(2, 2, 0), 1, {0}},
        {CVector3(-2, 0.5f, 0), 1, {1, 2}}, {CVector3(0.5f, 2, 0), 1, {2, 0}}, {CVector3(1, 1, 0), 1, {1, 2, 0}},
        // The high side starts above the split: a box whose top is on the plane stays low.
        {CVector3(-1, -1, 0), 1, {1}},      {CVector3(1, -1.5f, 0), 1, {1, 0}},
    };
    for (const auto& c : cases) {
        CVector3 point, normal;
        tree->SphereQuery(c.c, c.r, point, normal);
        EXPECT_EQ(Found(*tree), c.aOrder) << c.c.x << "," << c.c.y;
    }
}

TEST_F(ColTreeDeathTest, MaxTrisPerSeekIsTheCapacityOfAQuery) {
    // All three walls share one leaf, so a query that reaches it considers all of them.
    const SBctFile file = BctOneLeaf({WallX(0), WallX(1), WallX(2)}, {0, 0, 0}, {"A"});
    CVector3 centre, point, normal;
    std::unique_ptr<CColTree> tree = Load(file, 3);
    EXPECT_EQ(tree->SweepSphere(CVector3(-5, 0, 0), CVector3(5, 0, 0), 1, centre, point, normal, nullptr), 0);
    EXPECT_EQ(tree->m_nFound, 3u);
    // The sphere touches only the wall at 0, yet three triangles are collected. The capacity
    // therefore counts what the walk gathers, not what is finally hit.
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0), 0.5f, point, normal), 0);
    EXPECT_EQ(tree->m_nFound, 3u);

    tree = Load(file, 2);
    EXPECT_DEATH(tree->SweepSphere(CVector3(-5, 0, 0), CVector3(5, 0, 0), 1, centre, point, normal, nullptr),
                 "> maxTrisPerSeek exceeded! *\n");
    EXPECT_DEATH(tree->SphereQuery(CVector3(0, 0, 0), 0.5f, point, normal), "> maxTrisPerSeek exceeded! *\n");
    // Nothing met needs no room.
    tree = Load(file, 0);
    // The movement along -x goes the way the walls face, so none of them is collected and even a
    // capacity of 0 is enough.
    EXPECT_EQ(tree->SweepSphere(CVector3(-4, 0, 0), CVector3(-5, 0, 0), 1, centre, point, normal, nullptr), -1);
}

TEST_F(ColTreeTest, StampsRestartWhenTheQueryStampWraps) {
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0)}, {3}, {}));
    CVector3 point, normal;
    // A query with stamp 1, then 2^32 - 2 queries later the stamp wraps.
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0), 1, point, normal), 3);
    EXPECT_EQ(tree->m_arrStamps[0], 1u);
    // Setting the stamp to its highest value stands in for the long run of queries that would
    // otherwise be needed.
    tree->m_nSeekStamp = UINT32_MAX;
    // The triangle still carries stamp 1 from the first query, and the restarted stamp is 1 again.
    // The hit is found only because the triangle stamps are cleared at the wrap; otherwise the
    // triangle would look already visited and the answer would be -1.
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0), 1, point, normal), 3);
    EXPECT_EQ(tree->m_nSeekStamp, 1u);
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0), 1, point, normal), 3);
    EXPECT_EQ(tree->m_nSeekStamp, 2u);
}

// --- Sphere queries --------------------------------------------------------------------

TEST_F(ColTreeTest, SweepSphereAnswers) {
    // All rows use radius 1. Going down from z = 5 to -5 the centre stops at z = 1, which is (5 -
    // 1) / 10 = 0.4 of the way. A negative time reports an overlap at the start, and the centre is
    // then moved out to one radius from the contact point.
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0)}, {4}, {}));
    const struct {
        const char* what;
        CVector3 from, to;
        int32_t nClass;
        float fTime;
        CVector3 centre, point;
    } cases[] = {
        {"down onto the floor", CVector3(1, 1, 5), CVector3(1, 1, -5), 4, 0.4f, CVector3(1, 1, 1), CVector3(1, 1, 0)},
        {"overlapping at the start", CVector3(1, 1, 0.5f), CVector3(3, 1, 0), 4, -2.0f, CVector3(1, 1, 1),
         CVector3(1, 1, 0)},
        {"missing", CVector3(1, 1, 5), CVector3(1, 1, 2), -1, 1e10f, kUnset, kUnset},
        // Shorter than 0.0001: a resting sphere at the start, the centre left alone.
        {"short", CVector3(1, 1, 0.5f), CVector3(1, 1, 0.50001f), 4, 0.0f, kUnset, CVector3(1, 1, 0)},
        // Exactly 0.0001 long counts as a movement, along the floor: nothing faces it.
        {"0.0001 long", CVector3(0, 0, 0.5f), CVector3(0.0001f, 0, 0.5f), -1, 1e10f, kUnset, kUnset},
    };
    for (const auto& c : cases) {
        CVector3 centre = kUnset, point = kUnset, normal = kUnset;
        // No row expects -77, so an unwritten time would show up in each of them, including the
        // misses that must report 1e10.
        float t = -77;
        EXPECT_EQ(tree->SweepSphere(c.from, c.to, 1, centre, point, normal, &t), c.nClass) << c.what;
        EXPECT_EQ(t, c.fTime) << c.what;
        ExpectBits(centre, c.centre, c.what);
        ExpectBits(point, c.point, c.what);
        ExpectBits(normal, c.nClass >= 0 ? CVector3(0, 0, 1) : kUnset, c.what);
        // The time output may be null, and leaving it out must not change whether there is a hit.
        EXPECT_EQ(tree->SweepHit(c.from, c.to, 1, centre, point, normal, nullptr), c.nClass >= 0) << c.what;
    }
}

TEST_F(ColTreeTest, SphereQueryTakesTheDeepestContact) {
    std::unique_ptr<CColTree> tree = Load(BctOneLeaf({FloorZ(0), FloorZ(0.3f), FloorZ(0.9f)}, {1, 2, 3}, {}));
    CVector3 point = kUnset, normal = kUnset;
    // The floors are 0.5, 0.2 and 0.4 away from the centre, and the smallest distance wins. The
    // floor at 0.9 lies above the centre and is still compared by its distance.
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0.5f), 1, point, normal), 2);
    EXPECT_FLOAT_EQ(point.z, 0.3f);
    ExpectBits(normal, CVector3(0, 0, 1), "normal");
    EXPECT_TRUE(tree->SphereHit(CVector3(0, 0, 0.5f), 1, point, normal));
    point = kUnset;
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 5), 1, point, normal), -1);
    EXPECT_FALSE(tree->SphereHit(CVector3(0, 0, 5), 1, point, normal));
    ExpectBits(point, kUnset, "no hit");
}

// --- The walks against a recursive reference -------------------------------------------

float Coord(const CVector3& v, uint32_t a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// The queries written out recursively, as plainly as possible.
class CReference {
public:
    // Keeps only a reference, so the tree must outlive this object. The nodes, triangles and the
    // point-in-triangle test are the tree's own; what is written again here is the order of the
    // walk and the arithmetic of the ray.
    explicit CReference(const CColTree& tree) : m_rTree(tree) {}

    // Returns the class of the hit or -1, and leaves point and normal alone on a miss. Comparing
    // the results bit for bit makes the order of the arithmetic matter, so keep it in step with
    // the tree's walk.
    int32_t Ray(int32_t nNode, const CVector3& from, const CVector3& to, CVector3& point, CVector3& normal) const {
        if (nNode < 0) return -1;
        const SColNode& n = m_rTree.m_arrNodes[nNode];
        if (n.m_nCount != 0) return RayLeaf(n, from, to, point, normal);
        const float a = Coord(from, n.m_nAxis), b = Coord(to, n.m_nAxis), s = n.m_fSplit;
        // A point on the plane belongs to the low side, but a segment that comes from above and
        // ends on the plane stays in the high side. The two conditions are not mirror images, and
        // tests with grid coordinates reach the difference.
        if (a <= s && b <= s) return Ray(n.m_nLow, from, to, point, normal);
        if (a > s && b >= s) return Ray(n.m_nHigh, from, to, point, normal);
        // t is the weight of from, not the distance from it: with a = -1, b = 3 and s = 0 it is
        // 3/4, and -1 * 3/4 + 3 * 1/4 = 0. Here a and b lie on different sides, so b - a cannot be
        // 0.
        const float t = (b - s) / (b - a);
        const CVector3 m = from * t + to * (1 - t);
        const int32_t nNear = a <= s ? n.m_nLow : n.m_nHigh;
        const int32_t nFar = a <= s ? n.m_nHigh : n.m_nLow;
        if (nNear >= 0) {
            // A hit on the near side ends the search at once. The far side starts only at the
            // crossing, so it is not asked for an earlier hit.
            const int32_t c = Ray(nNear, from, m, point, normal);
            if (c >= 0) return c;
        }
        return Ray(nFar, m, to, point, normal);
    }

    // Fills m_aFound with the triangles a moving sphere may touch, and needs Reset before it. The
    // order of the calls below decides the order of the list, which the comparison includes.
    void Segment(int32_t nNode, const CVector3& from, const CVector3& to, float r) {
        if (nNode < 0) return;
        const SColNode& n = m_rTree.m_arrNodes[nNode];
        if (n.m_nCount != 0) {
            // from and to are the clipped piece that arrives at this leaf, so the facing test uses
            // the direction of the piece. A piece of length 0 gives a product of 0 and takes
            // nothing.
            Leaf(n, [&](uint32_t i) { return m_rTree.m_arrTriangles[i].m_vNormal.Dot(to - from) < 0; });
            return;
        }
        const float a = Coord(from, n.m_nAxis), b = Coord(to, n.m_nAxis), s = n.m_fSplit;
        // With s = 0 and r = 1, -1 is in zone 0, 1 in zone 1 and 1.0001 in zone 2: each upper
        // border belongs to the zone below it.
        auto zone = [&](float x) { return x <= s - r ? 0 : (x <= s + r ? 1 : 2); };
        // Gives the point of the segment whose coordinate is x. It is used only when the ends are
        // in different zones, so a and b differ and the division is defined.
        auto q = [&](float x) {
            const float t = (b - x) / (b - a);
            return from * t + to * (1 - t);
        };
        const int za = zone(a), zb = zone(b);
        const int32_t lo = n.m_nLow, hi = n.m_nHigh;
        // Exactly one of these nine lines applies. The comma operator runs its left side first, so
        // the first call written is also the first side visited.
        if (za == 0 && zb == 0) Segment(lo, from, to, r);
        if (za == 1 && zb == 0) Segment(hi, from, q(s - r), r), Segment(lo, from, to, r);
        // Going from 3 to -3 with s = 0 and r = 1, the high side gets 3 to -1 and the low side 1
        // to -3. The pieces overlap by the sphere's diameter, as a sphere near the plane can touch
        // triangles on both sides.
        if (za == 2 && zb == 0) Segment(hi, from, q(s - r), r), Segment(lo, q(s + r), to, r);
        if (za == 0 && zb == 1) Segment(lo, from, to, r), Segment(hi, q(s - r), to, r);
        if (za == 1 && zb == 1) Segment(lo, from, to, r), Segment(hi, from, to, r);
        if (za == 2 && zb == 1) Segment(hi, from, to, r), Segment(lo, q(s + r), to, r);
        if (za == 0 && zb == 2) Segment(lo, from, q(s + r), r), Segment(hi, q(s - r), to, r);
        if (za == 1 && zb == 2) Segment(lo, from, q(s + r), r), Segment(hi, from, to, r);
        if (za == 2 && zb == 2) Segment(hi, from, to, r);
    }

    void Box(int32_t nNode, const CVector3& lo, const CVector3& hi) {
        if (nNode < 0) return;
        const SColNode& n = m_rTree.m_arrNodes[nNode];
        if (n.m_nCount != 0) {
            // A box query has no direction, so triangles are taken whichever way they face.
            Leaf(n, [](uint32_t) { return true; });
            return;
        }
        const float s = n.m_fSplit;
        // Low comes before high, and the two tests are independent, so a box across the split
        // visits both. At the border a minimum on the split goes low, while a maximum on it does
        // not go high.
        if (Coord(lo, n.m_nAxis) <= s) {
            // The cut is made on a copy because the high side below still needs the whole box.
            // With s = 0 a box from -1 to 1 goes down as -1..0 on the low side and 0..1 on the
            // high one.
            CVector3 h = hi;
            if (n.m_nAxis == 0 && h.x > s) h.x = s;
            if (n.m_nAxis == 1 && h.y > s) h.y = s;
            if (n.m_nAxis == 2 && h.z > s) h.z = s;
            Box(n.m_nLow, lo, h);
        }
        if (Coord(hi, n.m_nAxis) > s) {
            CVector3 l = lo;
            if (n.m_nAxis == 0 && l.x < s) l.x = s;
            if (n.m_nAxis == 1 && l.y < s) l.y = s;
            if (n.m_nAxis == 2 && l.z < s) l.z = s;
            Box(n.m_nHigh, l, hi);
        }
    }

    // Call it before each Segment or Box, otherwise triangles from the previous query count as
    // seen and are missing from the list. Ray uses neither member.
    void Reset() {
        m_aSeen.assign(m_rTree.m_nTriangleCount, false);
        m_aFound.clear();
    }

    // Indexed by triangle, not by position in the index table, as several leaves may refer to the
    // same triangle.
    std::vector<bool> m_aSeen;
    std::vector<uint32_t> m_aFound;

private:
    // Each triangle of the leaf is seen once per query and found when take says so.
    template <class F>
    void Leaf(const SColNode& n, F take) {
        for (int32_t k = n.m_nFirst; k < n.m_nFirst + n.m_nCount; ++k) {
            const uint32_t i = static_cast<uint32_t>(m_rTree.m_arrIndices[k]);
            if (m_aSeen[i]) continue;
            // The mark is set before the facing test, so a triangle that was turned down is not
            // asked about again from another leaf, even though a different piece of the segment
            // arrives there.
            m_aSeen[i] = true;
            if (take(i)) m_aFound.push_back(i);
        }
    }

    int32_t RayLeaf(const SColNode& n, const CVector3& from, const CVector3& to, CVector3& point,
                    CVector3& normal) const {
        // from and to may be a clipped piece, so the times below, with their small tolerance at
        // both ends, are measured along that piece and not along the whole query.
        const CVector3 dir = to - from;
        float best = 1e10f;
        int32_t nHit = -1;
        for (int32_t k = n.m_nFirst; k < n.m_nFirst + n.m_nCount; ++k) {
            const int32_t i = m_rTree.m_arrIndices[k];
            const SColTriangle& tri = m_rTree.m_arrTriangles[i];
            const float den = dir.Dot(tri.m_vNormal);
            // A positive denominator means that the ray comes from behind, and a very small one
            // that it runs along the plane. What is left is at most -0.0001, so the division below
            // is defined.
            if (den > 0 || std::fabs(den) < 0.0001f) continue;
            // Solves normal.Dot(from + dir * t) + plane = 0. For the floor at z = 1 (plane -1), a
            // start at 5 and a denominator of -10 this is (-5 + 1) / -10 = 0.4.
            const float t = (-(from.Dot(tri.m_vNormal)) - tri.m_fPlane) / den;
            // Only a later time is turned down, so an equal one replaces the earlier hit. The
            // negated range test also drops a t that is not a number.
            if (!(-0.0001f <= t && t <= 1.0001f) || t > best) continue;
            const CVector3 p = from + dir * t;
            if (!CColTree::PointInTriangle(p, tri)) continue;
            best = t;
            point = p;
            nHit = i;
        }
        if (nHit < 0) return -1;
        // Read after the loop, so the normal and the class belong to the last triangle that was
        // kept, the same one point was written for.
        normal = m_rTree.m_arrTriangles[nHit].m_vNormal;
        return m_rTree.m_arrTriangleClasses[nHit];
    }

    const CColTree& m_rTree;
};

// A random tree over random triangles whose corners, like the query points, lie on a
// half-unit grid, so that many of them sit exactly on split planes.
SBctFile RandomTree(std::mt19937& rng, int nTriangles) {
    // grid(8) gives -4 to 4 in steps of 0.5. The remainder is turned into an int before the
    // subtraction, which would otherwise wrap below 0 in unsigned arithmetic.
    auto grid = [&rng](int span) { return static_cast<float>(static_cast<int>(rng() % (2 * span + 1)) - span) * 0.5f; };
    SBctFile file;
    file.nVersion = 0x0101;
    std::vector<std::array<CVector3, 3>> aCorners;
    while (static_cast<int>(aCorners.size()) < nTriangles) {
        const CVector3 a(grid(8), grid(8), grid(8)), b(grid(8), grid(8), grid(8)), c(grid(8), grid(8), grid(8));
        // Leaves out triangles without area, which have no normal. With corners on the half grid
        // the cross product's parts are multiples of 0.25, so a proper triangle reaches at least
        // 0.0625 and is never dropped by the limit of 0.01.
        if ((b - a).Cross(c - a).LengthSq() < 0.01f) continue;
        aCorners.push_back({a, b, c});
        file.aTriangles.push_back(BctTriangleOf(a, b, c));
        file.aClasses.push_back(static_cast<uint8_t>(rng() % 5));
    }
    struct SBuild {
        SBctFile& file;
        std::mt19937& rng;
        const std::vector<std::array<CVector3, 3>>& aCorners;
        int32_t Node(const std::vector<int32_t>& aTris, int nDepth) {
            // The node takes its place before its children are made, so the root is node 0, where
            // the reference starts its walks.
            const int32_t nIndex = static_cast<int32_t>(file.aNodes.size());
            file.aNodes.push_back(SBctNode());
            // The list is never empty here, because an empty side gets no node at all. A leaf
            // therefore has a count above 0 and cannot be mistaken for an interior node.
            if (nDepth == 0 || aTris.size() <= 2) {
                file.aNodes[nIndex].nFirst = static_cast<int32_t>(file.aIndices.size());
                file.aNodes[nIndex].nCount = static_cast<int32_t>(aTris.size());
                file.aIndices.insert(file.aIndices.end(), aTris.begin(), aTris.end());
                return nIndex;
            }
            const uint32_t nAxis = rng() % 3;
            // Splits lie between -3 and 3 on the same half grid as the corners, so triangles and
            // query points often fall exactly on a plane.
            const float s = static_cast<float>(static_cast<int>(rng() % 13) - 6) * 0.5f;
            std::vector<int32_t> aLow, aHigh;
            for (int32_t t : aTris) {
                float lo = 1e9f, hi = -1e9f;
                for (const CVector3& v : aCorners[t]) {
                    lo = std::min(lo, Coord(v, nAxis));
                    hi = std::max(hi, Coord(v, nAxis));
                }
                // A triangle across the plane goes into both lists, so it is stored in several
                // leaves and tests the once-per-query rule. One lying flat in the plane, with lo
                // and hi both equal to s, goes low only.
                if (lo <= s) aLow.push_back(t);
                if (hi > s) aHigh.push_back(t);
            }
            const int32_t nLow = aLow.empty() ? -1 : Node(aLow, nDepth - 1);
            const int32_t nHigh = aHigh.empty() ? -1 : Node(aHigh, nDepth - 1);
            // The node is reached by its index again, since building the children has grown the
            // vector and a reference taken earlier could point into released memory.
            file.aNodes[nIndex].fSplit = s;
            file.aNodes[nIndex].nAxis = nAxis;
            file.aNodes[nIndex].nLow = nLow;
            file.aNodes[nIndex].nHigh = nHigh;
            return nIndex;
        }
    } build{file, rng, aCorners};
    std::vector<int32_t> aAll;
    for (int32_t i = 0; i < nTriangles; ++i) aAll.push_back(i);
    build.Node(aAll, 6);
    return file;
}

TEST_F(ColTreeTest, WalksMatchARecursiveReference) {
    // The fixed seed repeats the same run, so the tree and query numbers in a failure message can
    // be found again.
    std::mt19937 rng(20240611);
    // Queries reach from -5 to 5 with a span of 10, a little beyond the triangles, so some start
    // or end outside them all.
    auto grid = [&rng](int span) { return static_cast<float>(static_cast<int>(rng() % (2 * span + 1)) - span) * 0.5f; };
    const float aRadii[] = {0.25f, 0.5f, 1.0f, 2.5f};
    // Without these counts the test could pass on misses alone, where the tree and the reference
    // agree trivially.
    int nRayHits = 0, nSweepHits = 0, nSphereHits = 0;
    for (int nTree = 0; nTree < 20; ++nTree) {
        const int nTriangles = 4 + static_cast<int>(rng() % 40);
        // Each triangle is collected at most once per query, so the number of triangles is a
        // sufficient capacity.
        std::unique_ptr<CColTree> tree = Load(RandomTree(rng, nTriangles), static_cast<uint32_t>(nTriangles));
        CReference ref(*tree);
        for (int nQuery = 0; nQuery < 200; ++nQuery) {
            const CVector3 from(grid(10), grid(10), grid(10));
            // Every fifth segment is degenerate.
            const CVector3 to = nQuery % 5 == 0 ? from : CVector3(grid(10), grid(10), grid(10));
            const float r = aRadii[rng() % 4];
            const std::string what = "tree " + std::to_string(nTree) + " query " + std::to_string(nQuery);

            CVector3 point = kUnset, normal = kUnset, refPoint = kUnset, refNormal = kUnset;
            const int32_t nRay = tree->RayCast(from, to, point, normal);
            EXPECT_EQ(nRay, ref.Ray(0, from, to, refPoint, refNormal)) << what;
            // On a miss both sides still hold kUnset, so this also checks that nothing was
            // written.
            ExpectBits(point, refPoint, what);
            ExpectBits(normal, refNormal, what);
            nRayHits += nRay >= 0;

            // The sweep: its collection, then the contact tests in that order.
            CVector3 centre = kUnset;
            point = normal = kUnset;
            float t = -77;
            const int32_t nSweep = tree->SweepSphere(from, to, r, centre, point, normal, &t);
            // Shorter segments are answered as a resting sphere and are not compared here. On the
            // half grid that concerns just the segments whose ends are equal.
            if ((to - from).LengthSq() >= 0.0001f * 0.0001f) {
                ref.Reset();
                ref.Segment(0, from, to, r);
                EXPECT_EQ(Found(*tree), ref.m_aFound) << what;
                float refTime = 1e10f;
                int32_t nRef = -1;
                CVector3 refCentre = kUnset;
                refPoint = refNormal = kUnset;
                // The contact test is the tree's own, and refTime carries the best time from one
                // triangle to the next. The comparison thus covers which triangles are tested, in
                // what order, and which class is kept, not the contact arithmetic itself.
                for (uint32_t i : ref.m_aFound)
                    if (CColTree::SweepTriangle(from, to - from, r, tree->m_arrTriangles[i], refPoint, refNormal,
                                                refTime))
                        nRef = tree->m_arrTriangleClasses[i];
                // A negative time means an overlap at the start, so the centre is placed one
                // radius from the contact point along the normal. Otherwise it is the point of the
                // path at that time, for example z = 5 - 10 * 0.4 = 1.
                if (nRef >= 0)
                    refCentre = refTime < 0 ? refPoint + refNormal * r : from + (to - from) * refTime;
                EXPECT_EQ(nSweep, nRef) << what;
                EXPECT_EQ(t, refTime) << what;
                ExpectBits(centre, refCentre, what);
                ExpectBits(point, refPoint, what);
                ExpectBits(normal, refNormal, what);
                nSweepHits += nSweep >= 0;
            }

            point = normal = kUnset;
            const int32_t nSphere = tree->SphereQuery(from, r, point, normal);
            ref.Reset();
            // The walk uses the cube around the sphere, so triangles near its corners are
            // collected even if the sphere itself does not reach them.
            ref.Box(0, from - CVector3(r, r, r), from + CVector3(r, r, r));
            EXPECT_EQ(Found(*tree), ref.m_aFound) << what;
            float refDepth = 1e10f;
            int32_t nRef = -1;
            refPoint = refNormal = kUnset;
            // The distance passes from triangle to triangle like the time in the sweep, so the
            // class kept is that of the last contact accepted as better.
            for (uint32_t i : ref.m_aFound)
                if (CColTree::SphereTriangle(from, r, tree->m_arrTriangles[i], refPoint, refNormal, refDepth))
                    nRef = tree->m_arrTriangleClasses[i];
            EXPECT_EQ(nSphere, nRef) << what;
            ExpectBits(point, refPoint, what);
            ExpectBits(normal, refNormal, what);
            nSphereHits += nSphere >= 0;
        }
    }
    // The generated queries reach the interesting paths.
    EXPECT_GT(nRayHits, 100);
    EXPECT_GT(nSweepHits, 100);
    EXPECT_GT(nSphereHits, 100);
}

TEST_F(ColTreeTest, DeepChainIsWalkedWithoutRecursion) {
    // 100,000 interior nodes, each with only a low child, above one leaf.
    const int32_t nDepth = 100000;
    SBctFile file;
    file.aClassNames = {"Floor"};
    for (int32_t i = 0; i < nDepth; ++i) {
        SBctNode node;
        // The split lies far above the coordinates used below on all three axes, so each step goes
        // to the low side and the whole chain is walked down to the leaf.
        node.fSplit = 1000.0f;
        node.nAxis = static_cast<uint32_t>(i % 3);
        node.nLow = i + 1;
        file.aNodes.push_back(node);
    }
    SBctNode leaf;
    leaf.nCount = 1;
    file.aNodes.push_back(leaf);
    file.aIndices = {0};
    file.aTriangles = {FloorZ(0)};
    file.aClasses = {0};
    std::unique_ptr<CColTree> tree = Load(file);
    // The stack is sized for the tree when it is loaded: 100,001 is the number of levels here, the
    // leaf included. A walk with one call per level would use that much of the program's own
    // stack.
    EXPECT_EQ(tree->m_nWalkStackSize, static_cast<uint32_t>(nDepth + 1));
    CVector3 centre, point, normal;
    EXPECT_EQ(tree->RayCast(CVector3(0, 0, 1), CVector3(0, 0, -1), point, normal), 0);
    EXPECT_EQ(tree->SweepSphere(CVector3(0, 0, 5), CVector3(0, 0, -5), 1, centre, point, normal, nullptr), 0);
    EXPECT_EQ(tree->SphereQuery(CVector3(0, 0, 0.5f), 1, point, normal), 0);
}

}  // namespace
