#include "tests/support/fuzzseeds.h"

#include <unistd.h>

#include <cstdio>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "tests/support/banwriter.h"
#include "tests/support/bctwriter.h"
#include "tests/support/bytewriter.h"
#include "tests/support/effectwriter.h"
#include "tests/support/modelwriter.h"
#include "tests/support/savefilewriter.h"

namespace {

// A strip of nSquares squares (two triangles each) along x, lifted by fZ.
SBmoMesh Strip(int nSquares, float fY, float fZ) {
    std::vector<std::array<float, 3>> a;
    for (int k = 0; k < nSquares; ++k) {
        const float x0 = static_cast<float>(k);
        const float x1 = x0 + 1.0f;
        a.insert(a.end(), {{x0, fY, fZ}, {x1, fY, fZ}, {x1, fY + 1, fZ}, {x0, fY, fZ}, {x1, fY + 1, fZ}, {x0, fY + 1, fZ}});
    }
    return BmoMeshFromPositions(a);
}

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
    for (SBmoMesh& mesh : model.aMeshes)
        for (SBmoVertex& v : mesh.aVertices) {
            v.anColor = {10, 20, 30, 40};
            v.nLegacy = 7;
            v.anExtra = {1, 2, 3, 4};
        }
    return model;
}

}  // namespace

int WriteFuzzSeeds(const std::string& strModelDir, const std::string& strPathDir) {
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
    if (!getcwd(aCwd, sizeof(aCwd)) || chdir(strPathDir.c_str()) != 0) return -1;
    CPathCreator cCreator;
    const int aGrids[] = {1, 2, 3};
    int nShape = 0;
    for (int nGrid : aGrids) {
        if (!WriteBmoFile("seed.bmo", SeedModel(0x203, nShape++))) return -1;
        CPath* pPath = cCreator.Build("seed.bmo", nGrid);
        char aName[64];
        std::snprintf(aName, sizeof(aName), "grid%d.bpa", nGrid);
        cCreator.Write(aName, pPath);
        delete pPath;
        ++nWritten;
    }
    std::remove("seed.bmo");
    if (chdir(aCwd) != 0) return -1;
    return nWritten;
}

int WriteEffectSeeds(const std::string& strDir) {
    int nWritten = 0;
    for (int nWhich = 0; nWhich < FX_ENGINE_EFFECTS; ++nWhich) {
        const EFxEngineEffect eWhich = static_cast<EFxEngineEffect>(nWhich);
        for (uint32_t nPasses = 1; nPasses <= 2; ++nPasses) {
            const std::string strName = strDir + "/" + std::to_string(nPasses) + FxEngineFileName(eWhich);
            if (!WriteFxFile(strName, FxSource(FxEngineEffect(eWhich, nPasses)))) return -1;
            ++nWritten;
        }
    }
    SFxEffect sVersions = FxEngineEffect(FX_TEX1SKIN);
    sVersions.techniques = {{"High", 2, "vs_3_0", "ps_3_0"}, {"Middle", 1, "vs_2_0", ""}, {"Fixed", 1, "", ""}};
    if (!WriteFxFile(strDir + "/versions.fx", FxSource(sVersions))) return -1;
    ++nWritten;
    int nBad = 0;
    for (const SFxMalformed& sBad : FxMalformedSources()) {
        if (!WriteFxFile(strDir + "/bad" + std::to_string(nBad++) + ".fx", sBad.source)) return -1;
        ++nWritten;
    }
    return nWritten;
}

namespace {

SBanTrack SeedTrack(const char* strName, float fTurn) {
    SBanTrack t;
    t.strName = strName;
    t.afDefaultPos = {0.5f, 0.0f, 0.0f};
    t.afDefaultRot = {0.0f, 0.0f, 0.38268343f, 0.9238795f};
    t.afDefaultScale = {1.0f, 2.0f, 1.0f};
    t.aPosKeys = {{0, {0, 0, 0}}, {4, {1, 2, 3}}, {9, {-1, 0, 4}}};
    t.aRotKeys = {{2, {0, 0, 0, 1}}, {7, {0, fTurn, 0, 0.8f}}};
    t.aScaleKeys = {{0, {1, 1, 1}}, {5, {2, 0, 2}}};
    return t;
}

SBanAnimation SeedAnimation(uint16_t nVersion, int nShape) {
    SBanAnimation a;
    a.nVersion = nVersion;
    a.nFrames = 12;
    a.nFps = 10;
    a.aTracks = {SeedTrack("Root", 0.6f), SeedTrack("spine", 0.3f), SeedTrack("ARM", -0.6f), SeedTrack("Other", 0.1f)};
    a.aEvents = {{0, 1}, {5, 2}, {11, 3}, {12, 4}, {5, 5}};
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
            for (uint32_t i = 0; i < 300; ++i) a.aEvents.push_back({0, i});
            break;
        default: break;
    }
    return a;
}

}  // namespace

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
    root.fSplit = 1;
    root.nAxis = 0;
    root.nLow = 1;
    root.nHigh = 2;
    low.nCount = 2;
    low.nFirst = 0;
    high.fSplit = 2;
    high.nAxis = 2;
    high.nLow = 3;
    highLow.nCount = 2;
    highLow.nFirst = 2;
    split.aNodes = {root, low, high, highLow};
    split.aIndices = {0, 1, 0, 2};
    split.aTriangles = {floor, wall, roof};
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
