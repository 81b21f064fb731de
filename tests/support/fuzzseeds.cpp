/*
 * Builds the starting inputs of the fuzz targets and writes them into one folder per kind under
 * the corpus folder. File formats with a writer of their own are written by the Write...Seeds
 * functions, which return the number of files or -1, while the text and cache kinds are returned
 * as lists of SFuzzSeed in memory. WriteFuzzSeeds creates the folders first, runs the writers,
 * then stores the lists and adds up the counts. The seeds vary version and shape and put values at
 * the edges of ranges, next to inputs that carry the report text they lead to.
 */
#include "tests/support/fuzzseeds.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "tests/support/banwriter.h"
#include "tests/support/bctwriter.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/bytewriter.h"
#include "tests/support/contentdrivers.h"
#include "tests/support/effectwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/modelwriter.h"
#include "tests/support/shaderdrivers.h"
#include "tests/support/savefilewriter.h"

namespace {

// A strip of nSquares squares (two triangles each) along x, lifted by fZ.
SBmoMesh Strip(int nSquares, float fY, float fZ) {
    // Six corners a square, listed triangle by triangle: the two triangles share the diagonal from
    // (x0, fY) to (x1, fY + 1). Two squares give 12 positions with x from 0 to 2.
    std::vector<std::array<float, 3>> a;
    for (int k = 0; k < nSquares; ++k) {
        const float x0 = static_cast<float>(k);
        const float x1 = x0 + 1.0f;
        a.insert(a.end(), {{x0, fY, fZ}, {x1, fY, fZ}, {x1, fY + 1, fZ}, {x0, fY, fZ}, {x1, fY + 1, fZ}, {x0, fY + 1, fZ}});
    }
    return BmoMeshFromPositions(a);
}

// Shape 0 has one root and two meshes, shape 1 adds a second root with a chain of nodes, and shape
// 2 has a single mesh of one square.
SBmoModel SeedModel(uint16_t nVersion, int nShape) {
    SBmoModel model;
    model.nVersion = nVersion;
    model.strName = "seed";
    SBmoNode root;
    root.strName = "Root";
    root.afPivot = {1, 2, 3};
    root.aRecords = {{0.5f, 0.25f, 0.125f, 1.0f}};
    SBmoNode a;
    a.strName = "A";
    SBmoNode b;
    b.strName = "B";
    // Children are stored by value, so the tree is filled from the leaves up; a change to a after
    // this line would not reach the copy in b. The name "A" occurs twice, under Root and under B.
    b.aChildren = {a};
    root.aChildren = {a, b};
    model.aRoots = {root};
    if (nShape == 1) model.aRoots.push_back(BmoNodeChain(5));
    model.aMeshes.push_back(Strip(nShape == 2 ? 1 : 3, 0.0f, 0.0f));
    model.aMeshes[0].aNodeIndices = {0, 2};
    model.aMeshes[0].strMaterial = "Ground";
    if (nShape != 2) {
        model.aMeshes.push_back(Strip(2, 1.0f, 0.5f));
        model.aMeshes.back().aVertices.pop_back();  // a vertex in no triangle
    }
    // Runs after all meshes are in place, so that every vertex carries nonzero values in these
    // fields, whichever of them a version stores.
    for (SBmoMesh& mesh : model.aMeshes)
        for (SBmoVertex& v : mesh.aVertices) {
            v.anColor = {10, 20, 30, 40};
            v.nLegacy = 7;
            v.anExtra = {1, 2, 3, 4};
        }
    return model;
}

// The bytes are the text without a terminating zero. The report stays empty for an input that is
// accepted.
SFuzzSeed Seed(const std::string& strName, const std::string& strText, const std::string& strReport = "") {
    return {strName, std::vector<uint8_t>(strText.begin(), strText.end()), strReport};
}

// A string record of the cache: u16 length and the characters.
CByteWriter& CacheString(CByteWriter& w, const std::string& s) {
    w.U16(static_cast<uint16_t>(s.size()));
    return w.Bytes(s.data(), s.size());
}

// Writes 5 versions times 3 shapes, 15 models, and then 3 path files, so success returns 18.
int WriteModelAndPathSeeds(const std::string& strModelDir, const std::string& strPathDir) {
    int nWritten = 0;
    for (uint16_t nVersion = 0x200; nVersion <= 0x204; ++nVersion) {
        for (int nShape = 0; nShape < 3; ++nShape) {
            char aName[64];
            std::snprintf(aName, sizeof(aName), "/v%03x-%d.bmo", nVersion, nShape);
            if (!WriteBmoFile(strModelDir + aName, SeedModel(nVersion, nShape))) return -1;
            ++nWritten;
        }
    }

    // Path files as the tool writes them, from models that both programs read.
    char aCwd[4096];
    // The path files are built from names relative to the path folder. The models above are
    // written before this change of folder and the old folder is restored at the end, so relative
    // corpus paths keep working. The working folder belongs to the whole process, so no other
    // thread may depend on it meanwhile.
    if (!getcwd(aCwd, sizeof(aCwd)) || chdir(strPathDir.c_str()) != 0) return -1;
    CPathCreator cCreator;
    const int aGrids[] = {1, 2, 3};
    int nShape = 0;
    for (int nGrid : aGrids) {
        // The same file is overwritten in each round: grid 1 goes with shape 0, grid 2 with shape
        // 1 and grid 3 with shape 2.
        if (!WriteBmoFile("seed.bmo", SeedModel(0x203, nShape++))) return -1;
        CPath* pPath = cCreator.Build("seed.bmo", nGrid);
        char aName[64];
        std::snprintf(aName, sizeof(aName), "grid%d.bpa", nGrid);
        cCreator.Write(aName, pPath);
        // The path belongs to the caller of Build and is released once it has been written.
        delete pPath;
        ++nWritten;
    }
    // Only an intermediate model, removed so that the path corpus holds nothing but path files.
    std::remove("seed.bmo");
    if (chdir(aCwd) != 0) return -1;
    return nWritten;
}

}  // namespace

int WriteEffectSeeds(const std::string& strDir) {
    int nWritten = 0;
    for (int nWhich = 0; nWhich < FX_ENGINE_EFFECTS; ++nWhich) {
        const EFxEngineEffect eWhich = static_cast<EFxEngineEffect>(nWhich);
        for (uint32_t nPasses = 1; nPasses <= 2; ++nPasses) {
            // The number of passes leads the file name, which keeps the two variants of one effect
            // apart.
            const std::string strName = strDir + "/" + std::to_string(nPasses) + FxEngineFileName(eWhich);
            if (!WriteFxFile(strName, FxSource(FxEngineEffect(eWhich, nPasses)))) return -1;
            ++nWritten;
        }
    }
    SFxEffect sVersions = FxEngineEffect(FX_TEX1SKIN);
    // Replaces the techniques of the engine effect with three that ask for falling shader
    // versions, the first of them with two passes.
    sVersions.techniques = {{"High", 2, "vs_3_0", "ps_3_0"}, {"Middle", 1, "vs_2_0", ""}, {"Fixed", 1, "", ""}};
    if (!WriteFxFile(strDir + "/versions.fx", FxSource(sVersions))) return -1;
    ++nWritten;
    int nBad = 0;
    // Malformed sources are seeds too, numbered bad0.fx, bad1.fx and so on in the order of the
    // list.
    for (const SFxMalformed& sBad : FxMalformedSources()) {
        if (!WriteFxFile(strDir + "/bad" + std::to_string(nBad++) + ".fx", sBad.source)) return -1;
        ++nWritten;
    }
    return nWritten;
}

namespace {

// Each kind of key has its own frames: positions at 0, 4 and 9, rotations at 2 and 7, scales at 0
// and 5. So there are frames before the first rotation key and after the last key of each kind.
SBanTrack SeedTrack(const char* strName, float fTurn) {
    SBanTrack t;
    t.strName = strName;
    t.afDefaultPos = {0.5f, 0.0f, 0.0f};
    t.afDefaultRot = {0.0f, 0.0f, 0.38268343f, 0.9238795f};
    t.afDefaultScale = {1.0f, 2.0f, 1.0f};
    t.aPosKeys = {{0, {0, 0, 0}}, {4, {1, 2, 3}}, {9, {-1, 0, 4}}};
    // The second rotation has length 1 only for a turn of 0.6 or -0.6, as 0.36 + 0.64 = 1. The
    // turns 0.3 and 0.1 give squared lengths of 0.73 and 0.65, rotations that are not normalized.
    t.aRotKeys = {{2, {0, 0, 0, 1}}, {7, {0, fTurn, 0, 0.8f}}};
    // The second scale key has a zero on one axis.
    t.aScaleKeys = {{0, {1, 1, 1}}, {5, {2, 0, 2}}};
    return t;
}

SBanAnimation SeedAnimation(uint16_t nVersion, int nShape) {
    SBanAnimation a;
    a.nVersion = nVersion;
    a.nFrames = 12;
    a.nFps = 10;
    a.aTracks = {SeedTrack("Root", 0.6f), SeedTrack("spine", 0.3f), SeedTrack("ARM", -0.6f), SeedTrack("Other", 0.1f)};
    // With 12 frames the last one is 11, so the event at 12 lies just past the end. Two events
    // share frame 5, and the second of them stands out of order.
    a.aEvents = {{0, 1}, {5, 2}, {11, 3}, {12, 4}, {5, 5}};
    // Shape 0 keeps the animation as built above.
    switch (nShape) {
        case 1:  // degenerate tracks: no keys, keys on one frame, keys past the length
            a.aTracks[0].aPosKeys.clear();
            a.aTracks[1].aRotKeys = {{3, {0, 0, 0, 1}}, {3, {1, 0, 0, 0}}};
            a.aTracks[2].aScaleKeys = {{12, {1, 1, 1}}, {20, {2, 2, 2}}};
            break;
        case 2:  // no frames per second
            a.nFps = 0;
            break;
        case 3:  // no frames, and more events than the ring holds
            a.nFrames = 0;
            // Together with the five events above this makes 305, all of the new ones on frame 0.
            for (uint32_t i = 0; i < 300; ++i) a.aEvents.push_back({0, i});
            break;
        default: break;
    }
    return a;
}

}  // namespace

// Three versions times four shapes: success returns 12.
int WriteBanSeeds(const std::string& strDir) {
    int nWritten = 0;
    for (uint16_t nVersion = 0x100; nVersion <= 0x102; ++nVersion) {
        for (int nShape = 0; nShape < 4; ++nShape) {
            char aName[64];
            std::snprintf(aName, sizeof(aName), "/v%03x-%d.ban", nVersion, nShape);
            if (!WriteBanFile(strDir + aName, SeedAnimation(nVersion, nShape))) return -1;
            ++nWritten;
        }
    }
    return nWritten;
}

// References look only at the lines above them and ignore letter case: $title$ finds Title, while
// $later$ is reported because its line comes afterwards. In limits.txt the value of Full grows to
// 4000 + 95 = 4095 characters, one below the 4096 that FuzzDictionary gives its parser. The escape
// \4a is reported, as only capital hex digits are accepted.
std::vector<SFuzzSeed> DictionaryFuzzSeeds() {
    // The predefined words are NAME and EMPTY.
    return {
        Seed("menu.txt", "# words of the menu\r\nTitle = The $NAME$ engine\r\nQuit = Quit|now\r\n"),
        Seed("escapes.txt", "Hex = \\41\\7A\\5C\r\nMoney = 5$$ | \\\\ $EMPTY$end\r\nTitle = x\r\n"
                            "Both = $title$, $HEX$ and $Money$\r\n"),
        // "=" glued to the first word, a value on the next line, and a comment of only "#",
        // which skips the line after it as well.
        Seed("rules.txt", "Glued =first rest of line\r\nNext =\r\nthe value\r\n#\r\nskipped\r\nK = v\r\n"),
        Seed("twice.txt", "Key = first\r\nKEY = second\r\nkey = $Key$ again\r\n"),
        Seed("limits.txt", std::string(255, 'K') + " = fits\r\nLong = " + std::string(4000, 'x') +
                               "\r\nFull = $long$" + std::string(95, 'y') + "\r\n"),
        Seed("empty.txt", ""),
        Seed("format.txt", "Key value\r\n", "Wrong dictionary file format!"),
        Seed("unknown.txt", "Key = $later$\r\nLater = x\r\n", "No key $later$ exist yet"),
        Seed("open.txt", "Key = $abc\r\n", "Key should end with $"),
        Seed("hex.txt", "Key = \\4a\r\n", "Not a hex digit \"a\" for key \"Key\""),
    };
}

// With a buffer size of 256, a token of 254 characters passes and one of 255 is reported. The
// sizes 0 and -5 cover the range below 1; the first raises no report, as its text is blank. In
// numbers.txt, 2147483648 is one above the largest int32_t and 1e999 is beyond the range of a
// double.
std::vector<SFuzzSeed> ParserFuzzSeeds() {
    const std::vector<uint8_t> aAll;  // every call in turn
    // Puts the size, the calls and the text into the byte layout that SplitParserInput takes apart
    // again.
    auto input = [](const std::string& strName, int16_t nSize, const std::vector<uint8_t>& aCalls,
                    const std::string& strText, const std::string& strReport = "") {
        return SFuzzSeed{strName, JoinParserInput(nSize, aCalls, strText), strReport};
    };
    return {
        input("material.txt", 256, aAll,
              "MAT  shader1\r\nTexture \"ground stone.bmp\"\r\nScale 2.5 -7\r\n\tline\twith tabs\r\n"),
        input("tokens.txt", 256, {PARSER_TOKEN}, "  MAT  shader1\r\na\rb c\r\n \t"),
        input("quoted.txt", 64, {PARSER_QUOTED, PARSER_TOKEN}, "name = \"two words\" rest\r\nx \"line\r\nend\" \"open"),
        input("lines.txt", 256, {PARSER_LINE}, "line one\r\nline two\nstill two\r\nlast\r"),
        input("numbers.txt", 32, {PARSER_INT, PARSER_FLOAT, PARSER_INT},
              "12abc 2.5 -7 2147483648 1e999 -99999999999 abc\r\n"),
        input("longest.txt", 256, {PARSER_TOKEN, PARSER_LINE}, std::string(254, 't') + "\r\n"),
        input("over.txt", 256, {PARSER_TOKEN}, std::string(255, 't'), "Out of buffer space"),
        input("nobuffer.txt", 0, {PARSER_LINE, PARSER_TOKEN}, "\r\n \r\n"),
        input("negative.txt", -5, {PARSER_QUOTED}, "\"x\"", "Out of buffer space"),
    };
}

std::vector<SFuzzSeed> CacheFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    // The calls of a seed should consume the file exactly in one round; otherwise FuzzCache starts
    // the list again at the position reached.
    auto add = [&](const std::string& strName, const std::vector<std::pair<uint8_t, uint16_t>>& aCalls,
                   const CByteWriter& file, const std::string& strReport = "") {
        a.push_back({strName, JoinCacheInput(aCalls, file.Data()), strReport});
    };
    {
        CByteWriter w;
        w.U32(7);
        CacheString(w, "models_tree");
        CacheString(w, "abcdef").U32(0xDEADBEEFu).Bytes("xyz", 3);
        // One round reads 4 + 13 + 8 + 4 + 3 = 32 bytes, the whole file. The buffer of 4 receives
        // "abc" and a zero, yet the full record of "abcdef" is passed over.
        add("records.bin", {{CACHE_U32, 0}, {CACHE_STRING, 0}, {CACHE_STRING_BUFFER, 4}, {CACHE_U32, 0}, {CACHE_READ, 3}},
            w);
    }
    {
        CByteWriter w;
        w.U16(0).U16(0).U16(0);
        // Three empty strings, read as an allocated string, into a buffer with room for the
        // terminator only, and into one of size 0, which must stay untouched.
        add("empty.bin", {{CACHE_STRING, 0}, {CACHE_STRING_BUFFER, 1}, {CACHE_STRING_BUFFER, 0}}, w);
    }
    {
        // Records across the reader's 64 KiB window.
        CByteWriter w;
        // The string record starts at 65530, so its characters begin at 65532 and the boundary at
        // 65536 falls after the fourth of them.
        w.Bytes(std::vector<uint8_t>(65530, 0x5A));
        CacheString(w, "across the window").U32(1234);
        // The buffer of 10 takes nine characters, "across th", and a zero. The read of size 0 must
        // leave the position as it is.
        add("window.bin", {{CACHE_READ, 65530}, {CACHE_STRING_BUFFER, 10}, {CACHE_READ, 0}, {CACHE_U32, 0}}, w);
    }
    {
        CByteWriter w;
        // The length promises 10 characters but 5 follow: the record would end at 12 in a file of
        // 7 bytes.
        w.U16(10).Bytes("short", 5);
        add("cut.bin", {{CACHE_STRING, 0}}, w, "End of file passed!");
    }
    {
        CByteWriter w;
        // Two bytes where a 32-bit value needs four.
        w.U16(1);
        add("u32.bin", {{CACHE_U32, 0}}, w, "End of file passed!");
    }
    return a;
}

int WriteBctSeeds(const std::string& strDir) {
    const BctTriangle floor = BctTriangleOf(CVector3(0, 0, 0), CVector3(4, 0, 0), CVector3(0, 4, 0));
    const BctTriangle wall = BctTriangleOf(CVector3(1, -2, -2), CVector3(1, -2, 4), CVector3(1, 4, -2));
    const BctTriangle roof = BctTriangleOf(CVector3(0, 0, 3), CVector3(0, 4, 3), CVector3(4, 0, 3));
    std::vector<SBctFile> aFiles;
    // One leaf in each version.
    for (uint16_t nVersion : {0x0100, 0x0101, 0x0102}) {
        SBctFile file = BctOneLeaf({floor, wall, roof}, {0, 1, 2}, {"Floor", "Wall", "Roof"});
        file.nVersion = nVersion;
        aFiles.push_back(file);
    }
    // Two levels of splits, a triangle listed in two leaves, a side without a child.
    SBctFile split;
    split.aClassNames = {"Floor", "Wall"};
    SBctNode root, low, high, highLow;
    // The root sends its sides to nodes 1 and 2, which are positions in aNodes; the order of the
    // list below must match them.
    root.fSplit = 1;
    root.nAxis = 0;
    root.nLow = 1;
    root.nHigh = 2;
    low.nCount = 2;
    low.nFirst = 0;
    // Only nLow is set, and nHigh keeps its default: this is the side without a child.
    high.fSplit = 2;
    high.nAxis = 2;
    high.nLow = 3;
    highLow.nCount = 2;
    highLow.nFirst = 2;
    split.aNodes = {root, low, high, highLow};
    // Each leaf takes nCount entries from nFirst on: low reads 0, 1 (floor and wall) and highLow
    // reads 0, 2 (floor and roof), so the floor is in both.
    split.aIndices = {0, 1, 0, 2};
    split.aTriangles = {floor, wall, roof};
    // The roof has class 20, although aClassNames holds just two names.
    split.aClasses = {0, 1, 20};
    aFiles.push_back(split);
    // No nodes at all.
    SBctFile empty;
    empty.aClassNames = {"Floor"};
    aFiles.push_back(empty);

    int nWritten = 0;
    for (const SBctFile& file : aFiles) {
        if (!WriteBctFile(strDir + "/tree" + std::to_string(nWritten) + ".bct", file)) return -1;
        ++nWritten;
    }
    return nWritten;
}

// Each seed is the length of the game data in two bytes, low byte first, followed by the save file
// made from that data. For the 100-byte game the seed starts with 64 00. The games must stay below
// 65536 bytes to fit the length.
int WriteSaveSeeds(const std::string& strDir) {
    const std::vector<std::vector<uint8_t>> aGames = {
        {}, {'a', 'b', 'c'}, std::vector<uint8_t>(9, 0xFF), std::vector<uint8_t>(100, 7), {'n', 'a', 'm', 'e'}};
    int nWritten = 0;
    for (const std::vector<uint8_t>& aGame : aGames) {
        std::vector<uint8_t> aSeed = {static_cast<uint8_t>(aGame.size()), static_cast<uint8_t>(aGame.size() >> 8)};
        const std::vector<uint8_t> aFile = MakeSaveFile(aGame);
        aSeed.insert(aSeed.end(), aFile.begin(), aFile.end());
        if (!WriteBytes(strDir + "/save" + std::to_string(nWritten) + ".bin", aSeed)) return -1;
        ++nWritten;
    }
    return nWritten;
}

int WriteBmpSeeds(const std::string& strDir) {
    int nWritten = 0;
    // The odd widths matter at 24 bits: rows of 3, 9 and 15 bytes need padding to a multiple of
    // four, while 16 texels fill 48 bytes without any.
    const int32_t aSizes[][2] = {{1, 1}, {3, 2}, {5, 7}, {16, 16}};
    for (const auto& aSize : aSizes) {
        for (uint16_t nBits : {24, 32}) {
            for (bool bTopDown : {false, true}) {
                SBmpImage sImage = BmpPattern(aSize[0], aSize[1], nBits);
                sImage.topDown = bTopDown;
                // The version 4 header on some, as newer writers make it.
                if (aSize[0] == 5) sImage.infoSize = 108;
                char aName[64];
                // Size, depth and row order all enter the name, for example /5x7-24td.bmp, so none
                // of the 16 files overwrites another.
                std::snprintf(aName, sizeof(aName), "/%dx%d-%d%s.bmp", aSize[0], aSize[1], nBits, bTopDown ? "td" : "");
                if (!WriteBmpFile(strDir + aName, sImage)) return -1;
                ++nWritten;
            }
        }
    }
    return nWritten;
}

// Returns the number of seeds written, or -1 when a folder or a file fails; files written before
// the failure stay.
int WriteFuzzSeeds(const std::string& strCorpusDir) {
    std::error_code ec;
    // Each folder used below must be in this list, since the files are written straight into it.
    for (const char* strKind :
         {"model", "path", "effect", "ban", "wave", "music", "bmp", "texture", "font", "fonttext", "dictionary",
          "parser", "cache", "bct", "save", "material", "shadercache", "bmo", "bsc", "contentcache"})
        if (!std::filesystem::create_directories(strCorpusDir + "/" + strKind, ec) && ec) return -1;
    // Braces evaluate their entries from left to right, so the writers run in this order. All of
    // them run before the first result is checked.
    const int aWritten[] = {WriteModelAndPathSeeds(strCorpusDir + "/model", strCorpusDir + "/path"),
                            WriteEffectSeeds(strCorpusDir + "/effect"), WriteBanSeeds(strCorpusDir + "/ban"),
                            WriteSoundFuzzSeeds(strCorpusDir + "/wave", strCorpusDir + "/music"),
                            WriteBmpSeeds(strCorpusDir + "/bmp"), WriteBctSeeds(strCorpusDir + "/bct"),
                            WriteSaveSeeds(strCorpusDir + "/save")};
    int nWritten = 0;
    for (int n : aWritten) {
        if (n < 0) return -1;
        nWritten += n;
    }
    const std::pair<const char*, std::vector<SFuzzSeed>> aKinds[] = {
        {"dictionary", DictionaryFuzzSeeds()}, {"parser", ParserFuzzSeeds()}, {"cache", CacheFuzzSeeds()},
        {"texture", TextureFuzzSeeds()},       {"material", MaterialFuzzSeeds()},
        {"shadercache", ShaderCacheFuzzSeeds()}, {"font", FontFuzzSeeds()}, {"fonttext", FontTextFuzzSeeds()},
        {"bmo", BmoFuzzSeeds()},               {"bsc", BscFuzzSeeds()},  {"contentcache", ContentCacheFuzzSeeds()}};
    for (const auto& kind : aKinds)
        for (const SFuzzSeed& seed : kind.second) {
            if (!WriteBytes(strCorpusDir + "/" + kind.first + "/" + seed.strName, seed.aBytes)) return -1;
            ++nWritten;
        }
    return nWritten;
}
