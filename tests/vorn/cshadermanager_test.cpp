// The shader manager: materials shared by name and counted, the type table and the
// fallbacks to "Default", substitutions, the override and the cache suffix, the material
// cache record across runs, and the render collections.
#include "vorn/cshadermanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/patterns.h"
#include "tests/support/seedcheck.h"
#include "tests/support/shaderdrivers.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/cfastloadcache.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cshader_envmapskindx.h"
#include "vorn/directx/cshader_texture1dx.h"
#include "vorn/directx/cshader_texture1skindx.h"

namespace {

// The device calls of one run as text, one string for each call, so that two runs can be compared
// as a whole.
typedef std::vector<std::string> Trace;

class ShaderManagerTest : public CShaderTest {
protected:
    void SetUp() override {
        CShaderTest::SetUp();
        // Many tests lean on this file: a material that is missing or of a type no class draws
        // ends up here, and without it GetShader ends the program.
        WriteMaterial("Default", MatMaterial("Texture1"));
    }
    // The suffix as a string, from a buffer of the size.
    static std::string Suffix(uint32_t size = 512) {
        // At size 0 one character is still allocated, so data() points at real memory while the
        // size passed on stays 0. The '#' filling makes a suffix that was never written show up,
        // since even an empty one has to put its terminator in the buffer.
        std::vector<char> buffer(size ? size : 1, '#');
        g_pcShaderMan->BuildCacheSuffix(buffer.data(), size);
        return buffer.data();
    }
};

TEST_F(ShaderManagerTest, ANameInAnyCaseSharesOneCountedShader) {
    WriteMaterial("Stone", MatMaterial("Texture1"));
    CShader* shader = g_pcShaderMan->GetShader("Stone");
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName(), "Stone");
    EXPECT_EQ(shader->ref_count, 1);
    // The lookup ignores case, while the shader keeps the spelling of the first request. Both
    // requests share one table entry and each adds a reference, so each needs its own
    // ReleaseShader.
    EXPECT_EQ(g_pcShaderMan->GetShader("STONE"), shader);
    EXPECT_EQ(shader->ref_count, 2);
    EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 1u);
    g_pcShaderMan->ReleaseShader(shader);
    EXPECT_EQ(shader->ref_count, 1);
    g_pcShaderMan->ReleaseShader(shader);
    EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 0u);
    // The shader held its texture, so the last release empties the texture table as well.
    EXPECT_EQ(g_pcTexMan->m_Textures->Count(), 0u);

    // Gone with its last reference: the next request reads again, here the file, since
    // the cache record it left is taken away.
    RemoveTree(Path("Cache"));
    SMatMaterial changed = MatMaterial("Texture1");
    // Filter "0" becomes D3DTEXF_POINT in the sampler state checked below, where the unchanged
    // material gives D3DTEXF_LINEAR. The difference proves that the file was read again.
    changed.filter = "0";
    WriteMaterial("Stone", changed);
    shader = g_pcShaderMan->GetShader("Stone");
    EXPECT_EQ(static_cast<CShader_Texture1DX*>(shader)->m_arrSamplerStates[3].value,
              static_cast<uint32_t>(D3DTEXF_POINT));
    g_pcShaderMan->ReleaseShader(shader);
}

TEST_F(ShaderManagerTest, TypesChooseTheirClassInAnyCase) {
    struct {
        const char* type;
        int cls;  // 0 Texture1DX, 1 Texture1SkinDX, 2 EnvMapSkinDX
    } types[] = {{"Texture1Skin", 1}, {"Texture1SkinLarge", 1}, {"texture1skinsoft", 1}, {"TEXTURE1SPECULARSKIN", 1},
                 {"Texture1", 0},     {"totalclip", 0},         {"EnvMapSkin", 2}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        // The material is named after its type, so each row has a file, a table entry and a cache
        // record of its own.
        WriteMaterial(t.type, MatMaterial(t.type));
        CShader* shader = g_pcShaderMan->GetShader(t.type);
        EXPECT_STREQ(shader->GetName(), t.type);
        // Exactly one of the three casts may succeed. This also shows that none of the classes
        // derives from another, which the static_casts in the other tests do not check.
        EXPECT_EQ(dynamic_cast<CShader_Texture1DX*>(shader) != nullptr, t.cls == 0);
        EXPECT_EQ(dynamic_cast<CShader_Texture1SkinDX*>(shader) != nullptr, t.cls == 1);
        EXPECT_EQ(dynamic_cast<CShader_EnvMapSkinDX*>(shader) != nullptr, t.cls == 2);
        g_pcShaderMan->ReleaseShader(shader);
    }
}

TEST_F(ShaderManagerTest, WhatNoClassDrawsIsTheDefaultMaterial) {
    // "Texture2" has a proper header but no class to draw it, so the request ends like one for a
    // missing file.
    WriteMaterial("Odd", MatMaterial("Texture2"));
    CShader* fallback = g_pcShaderMan->GetShader("Odd");
    EXPECT_STREQ(fallback->GetName(), "Default");
    EXPECT_EQ(fallback->ref_count, 1);
    // Not remembered: each request reads again and ends with one more reference.
    EXPECT_EQ(g_pcShaderMan->GetShader("Missing"), fallback);
    // The third request brings the count to 3. Neither "Odd" nor "Missing" gets a table entry, so
    // the table holds the fallback alone, and three releases are due.
    EXPECT_EQ(g_pcShaderMan->GetShader("Odd"), fallback);
    EXPECT_EQ(fallback->ref_count, 3);
    EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 1u);
    for (int k = 0; k < 3; ++k) g_pcShaderMan->ReleaseShader(fallback);
}

TEST_F(ShaderManagerTest, HeadersThatAreNotMaterials) {
    SMatMaterial lower = MatMaterial("Texture1");
    // The header's mark is compared with its case. A file that is there but is no material ends
    // the program, unlike a missing file, which falls back to "Default".
    lower.magic = "mat";
    WriteMaterial("Lower", lower);
    EXPECT_DEATH(g_pcShaderMan->GetShader("Lower"), ReportPattern("Lower.mat not a MAT file"));
    // An empty file has no header to read and gets the same report.
    WriteFile(Path("Empty.mat"), "");
    EXPECT_DEATH(g_pcShaderMan->GetShader("Empty"), ReportPattern("Empty.mat not a MAT file"));
}

TEST_F(ShaderManagerTest, TheDefaultMaterialCannotFallBack) {
    RemoveTree(Path("Default.mat"));
    // "Default" in either case is the fallback itself, and "MyDefault" is an ordinary missing name
    // that falls back to it. The report names Default.mat each time, not the name asked for.
    for (const char* name : {"Default", "DEFAULT", "MyDefault"})
        EXPECT_DEATH(g_pcShaderMan->GetShader(name), ReportPattern("Default.mat not found!")) << name;
    EXPECT_DEATH(g_pcShaderMan->GetShader("Missing"), ReportPattern("Default.mat not found!"));
    WriteMaterial("Default", MatMaterial("Bogus"));
    EXPECT_DEATH(g_pcShaderMan->GetShader("Missing"),
                 ReportPattern("Unsupported shader type \"Bogus\" in Default.mat"));
    // Every type made one that no class draws, "Default" included.
    WriteMaterial("Default", MatMaterial("Texture1"));
    // Substitution works on the type read from the file, whichever material that is. Default.mat
    // says "Texture1" here, yet it is refused as "Bogus", and there is nothing further to fall
    // back to.
    g_pcShaderMan->SubstituteAll("Bogus");
    EXPECT_DEATH(g_pcShaderMan->GetShader("Default"),
                 ReportPattern("Unsupported shader type \"Bogus\" in Default.mat"));
}

TEST_F(ShaderManagerTest, TheOverrideStandsForEveryMaterialButNotForTheFallback) {
    WriteMaterial("Gold", MatMaterial("Texture1Skin"));
    WriteMaterial("Stone", MatMaterial("Texture1"));
    // Stone.mat exists with another type, so the class of the shader below tells which of the two
    // files was used.
    g_pcShaderMan->SetOverride("Gold");
    EXPECT_STREQ(g_pcShaderMan->GetOverride(), "Gold");
    CShader* gold = g_pcShaderMan->GetShader("Stone");
    // The shader of the override's material, named as first asked.
    EXPECT_NE(dynamic_cast<CShader_Texture1SkinDX*>(gold), nullptr);
    EXPECT_STREQ(gold->GetName(), "Stone");
    // "Other" has no file at all and still gets the same shader: under an override the request is
    // looked up by the override, not by the name asked for. That makes two references to release.
    EXPECT_EQ(g_pcShaderMan->GetShader("Other"), gold);
    g_pcShaderMan->ReleaseShader(gold);
    g_pcShaderMan->ReleaseShader(gold);
    // An override that is missing, or of a type no class draws, falls back to "Default".
    for (const char* override : {"Missing", "Odd"}) {
        WriteMaterial("Odd", MatMaterial("Texture2"));
        // The fallback is read as itself and not through the override; otherwise a missing
        // override would lead back to itself.
        g_pcShaderMan->SetOverride(override);
        CShader* shader = g_pcShaderMan->GetShader("Stone");
        EXPECT_STREQ(shader->GetName(), "Default") << override;
        g_pcShaderMan->ReleaseShader(shader);
    }
    g_pcShaderMan->SetOverride(nullptr);
    EXPECT_EQ(g_pcShaderMan->GetOverride(), nullptr);
}

TEST_F(ShaderManagerTest, SubstitutionsChangeTheTypeOfLaterRequests) {
    WriteMaterial("Shiny", MatMaterial("EnvMapSkin"));
    WriteMaterial("Skin", MatMaterial("Texture1Skin"));
    CShader* before = g_pcShaderMan->GetShader("Shiny");
    g_pcShaderMan->SubstituteAll("Texture1");
    // A pair for every type is written with its new name alone, without the "old-new" form of a
    // named pair.
    EXPECT_EQ(Suffix(), "|s:Texture1");
    // A shader made before the change stays as it is.
    EXPECT_EQ(g_pcShaderMan->GetShader("Shiny"), before);
    EXPECT_NE(dynamic_cast<CShader_EnvMapSkinDX*>(before), nullptr);
    CShader* skin = g_pcShaderMan->GetShader("Skin");
    EXPECT_NE(dynamic_cast<CShader_Texture1DX*>(skin), nullptr);
    // A named pair after the one for every type is kept, and the pair for every type rules.
    g_pcShaderMan->AddSubstitution("Texture1", "EnvMapSkin");
    EXPECT_EQ(g_pcShaderMan->m_arrSubstitutions.Count(), 2u);
    // The named pair is stored but has no effect while the pair for every type stands, so the
    // suffix leaves it out. Two set-ups that draw alike then share their cache records.
    EXPECT_EQ(Suffix(), "|s:Texture1");
    // Null removes the named pairs too, not just the pair for every type.
    g_pcShaderMan->SubstituteAll(nullptr);
    EXPECT_EQ(g_pcShaderMan->m_arrSubstitutions.Count(), 0u);
    EXPECT_EQ(Suffix(), "");
    // "Shiny" was requested twice, so it is released twice. "Skin" has to go as well, or the
    // request further down would return this shader and not one made under the new pairs.
    for (CShader* s : {before, before, skin}) g_pcShaderMan->ReleaseShader(s);

    // Named pairs: the first that names the type, in any case; a second pair for one name
    // replaces its new name.
    g_pcShaderMan->AddSubstitution("texture1skin", "EnvMapSkin");
    g_pcShaderMan->AddSubstitution("EnvMapSkin", "Texture1");
    g_pcShaderMan->AddSubstitution("TEXTURE1SKIN", "Texture1");
    EXPECT_EQ(g_pcShaderMan->m_arrSubstitutions.Count(), 2u);
    // The third call changed the first pair in place: its old name keeps the first spelling and
    // its position, and its new name goes from "EnvMapSkin" to "Texture1".
    EXPECT_EQ(Suffix(), "|s:texture1skin-Texture1|s:EnvMapSkin-Texture1");
    skin = g_pcShaderMan->GetShader("Skin");
    EXPECT_NE(dynamic_cast<CShader_Texture1DX*>(skin), nullptr);
    g_pcShaderMan->ReleaseShader(skin);
}

// What a null new name does depends on the build: with assertions the program ends, without them
// the call adds nothing, whether or not an old name is given.
TEST_F(ShaderManagerTest, ASubstitutionNeedsANewName) {
#if VORN_ASSERTS
    EXPECT_DEATH(g_pcShaderMan->AddSubstitution("Texture1", nullptr), ReportPattern("Failed newName!=NULL"));
#else
    g_pcShaderMan->AddSubstitution("Texture1", nullptr);
    g_pcShaderMan->AddSubstitution(nullptr, nullptr);
    EXPECT_EQ(g_pcShaderMan->m_arrSubstitutions.Count(), 0u);
#endif
}

TEST_F(ShaderManagerTest, TheSuffixNamesTheSetUpInWholePieces) {
    EXPECT_EQ(Suffix(), "");
    g_pcShaderMan->AddSubstitution("EnvMapSkin", "Texture1");
    // The text is 3 + 10 + 1 + 8 = 22 characters, and the terminator makes 23, the smallest buffer
    // that will do.
    EXPECT_EQ(Suffix(23), "|s:EnvMapSkin-Texture1");
    // 22 has room for the text but not for the terminator, 16 ends inside the new name, and 0 has
    // no room even for an empty suffix. A cut suffix could match that of another set-up, so none
    // is returned.
    EXPECT_DEATH(Suffix(22), ReportPattern("bufsize too small"));
    EXPECT_DEATH(Suffix(16), ReportPattern("bufsize too small"));
    EXPECT_DEATH(Suffix(0), ReportPattern("bufsize too small"));
    g_pcShaderMan->SetOverride("Gold");
    // The override comes first although it was set last: the order of the pieces is fixed, and the
    // pairs follow in the order they were added.
    EXPECT_EQ(Suffix(), "|m:Gold|s:EnvMapSkin-Texture1");
    // A piece longer than 255 characters goes in whole, so long names do not share a suffix.
    const std::string longName(300, 'x');
    // This piece is 3 + 300 + 1 + 8 = 312 characters long. With the 7 and 22 before it and the
    // terminator, the suffix needs 342 bytes of the 512.
    g_pcShaderMan->AddSubstitution(longName.c_str(), "Texture1");
    EXPECT_EQ(Suffix(), "|m:Gold|s:EnvMapSkin-Texture1|s:" + longName + "-Texture1");
    g_pcShaderMan->SetOverride(nullptr);
}

TEST_F(ShaderManagerTest, ReleasingWhatHoldsNoReference) {
    WriteMaterial("Stone", MatMaterial("Texture1"));
    CShader* shader = g_pcShaderMan->GetShader("Stone");
    // Sets the count by hand to the state that one release too many would meet.
    shader->ref_count = 0;
#if VORN_ASSERTS
    EXPECT_DEATH(g_pcShaderMan->ReleaseShader(shader), ReportPattern("Failed shader->ref_count>0"));
#else
    g_pcShaderMan->ReleaseShader(shader);
    // Without assertions the release is ignored: the count does not go to -1 and the shader stays
    // in the table.
    EXPECT_EQ(shader->ref_count, 0);
    EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 1u);
#endif
    // Gives back the reference taken away above, so that the shader can be released in the regular
    // way.
    shader->ref_count = 1;
    g_pcShaderMan->ReleaseShader(shader);
    // A null shader is accepted and ignored.
    g_pcShaderMan->ReleaseShader(nullptr);
}

// Per class: the material record of a first run makes the same shader in the next, even
// without the material file.
TEST_F(ShaderManagerTest, ALaterRunMakesTheSameShaderFromTheCache) {
    for (const char* type : {"Texture1", "Texture1Skin", "EnvMapSkin"}) {
        SCOPED_TRACE(type);
        SMatMaterial material = MatMaterial(type);
        material.version = "1.005";
        material.gloss = "3";
        material.addressU = "Mirror";
        material.border = "1 2 3";
        material.uRow = "2 0 0.5";
        material.vRow = "0 -1 1";
        material.envMix = "0.75";
        material.envTexture = s_strStone;
        material.diffuse = s_strSky;
        WriteMaterial("Cached", material);
        // The first pass reads the material file and leaves a record; the second has the record
        // alone. The checks are the same in both, so a setting lost on the way through the cache
        // fails in the second pass.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            CShader* shader = g_pcShaderMan->GetShader("Cached");
            EXPECT_STREQ(shader->GetName(), "Cached");
            // Cleared first, so that env is null for a class that has no environment texture and
            // the check below is skipped for it.
            SShaderFields f = {};
            ASSERT_TRUE(ShaderFields(shader, &f));
            if (f.env) {
                EXPECT_EQ(f.blendFactor, 0.75f);
                EXPECT_STREQ(f.env->m_strName, s_strStone);
            }
            EXPECT_EQ(std::string(type) == "EnvMapSkin", dynamic_cast<CShader_EnvMapSkinDX*>(shader) != nullptr);
            const SSamplerState* states = f.states;
            const CVector4* mxTex = f.mxTex;
            CTexture* diffuse = f.diffuse;
            EXPECT_EQ(std::string(type) == "Texture1", dynamic_cast<CShader_Texture1DX*>(shader) != nullptr);
            EXPECT_STREQ(diffuse->m_strName, s_strSky);
            EXPECT_EQ(states[0].value, static_cast<uint32_t>(D3DTADDRESS_MIRROR));
            // The border "1 2 3" is packed with its first number in the lowest byte: 1 + 512 +
            // 196608 = 197121.
            EXPECT_EQ(states[2].value, 1u + 2 * 256 + 3 * 65536);
            EXPECT_EQ(states[3].value, static_cast<uint32_t>(D3DTEXF_LINEAR));
            // The material's rows become columns: the u row "2 0 0.5" is spread over the x of
            // three vectors, and the v row "0 -1 1" over their y.
            EXPECT_TRUE(mxTex[0].x == 2 && mxTex[1].x == 0 && mxTex[2].x == 0.5f);
            EXPECT_TRUE(mxTex[0].y == 0 && mxTex[1].y == -1 && mxTex[2].y == 1);
            g_pcShaderMan->ReleaseShader(shader);
            EXPECT_TRUE(HasCacheFile("Cached.mat"));
            // The second run has the cache only.
            RemoveTree(Path("Cached.mat"));
            NewRun();
        }
        // The three types share the name "Cached". A record left here would give the next type the
        // shader of this one.
        RemoveTree(Path("Cache"));
        NewRun();
    }
}

TEST_F(ShaderManagerTest, EachSetUpHasACacheRecordOfItsOwn) {
    WriteMaterial("Shiny", MatMaterial("EnvMapSkin"));
    CShader* shader = g_pcShaderMan->GetShader("Shiny");
    EXPECT_NE(dynamic_cast<CShader_EnvMapSkinDX*>(shader), nullptr);
    g_pcShaderMan->ReleaseShader(shader);
    NewRun();
    // Set after the new run, which starts without substitutions; the last part of this test relies
    // on that.
    g_pcShaderMan->SubstituteAll("Texture1");
    shader = g_pcShaderMan->GetShader("Shiny");
    EXPECT_NE(dynamic_cast<CShader_Texture1DX*>(shader), nullptr);
    g_pcShaderMan->ReleaseShader(shader);
    EXPECT_TRUE(HasCacheFile("Shiny.mat"));
    // The suffix is part of the record's file name, so the substituted shader is saved beside the
    // plain one and does not replace it.
    EXPECT_TRUE(HasCacheFile("Shiny.mat|s:Texture1"));
    NewRun();
    // With a single shared record this run would get the Texture1 class that the run before it
    // stored.
    shader = g_pcShaderMan->GetShader("Shiny");
    EXPECT_NE(dynamic_cast<CShader_EnvMapSkinDX*>(shader), nullptr);
    g_pcShaderMan->ReleaseShader(shader);
}

TEST_F(ShaderManagerTest, AMissingMaterialLeavesNoCacheRecord) {
    for (int run = 0; run < 2; ++run) {
        CShader* shader = g_pcShaderMan->GetShader("Missing");
        EXPECT_STREQ(shader->GetName(), "Default");
        g_pcShaderMan->ReleaseShader(shader);
        // The fallback is not stored under the missing name. Records are used before material
        // files, so one here would hide a Missing.mat added later.
        EXPECT_FALSE(HasCacheFile("Missing.mat"));
        NewRun();
    }
}

TEST_F(ShaderManagerTest, ACacheRecordThatEndsEarlyIsReported) {
    WriteMaterial("Stone", MatMaterial("Texture1"));
    g_pcShaderMan->ReleaseShader(g_pcShaderMan->GetShader("Stone"));
    std::vector<uint8_t> record = CacheFile("Stone.mat");
    ASSERT_GT(record.size(), 8u);
    // One byte short is enough: the last value can no longer be read whole, and the program ends
    // instead of going on with part of it.
    record.resize(record.size() - 1);
    WriteCacheFile("Stone.mat", record);
    NewRun();
    EXPECT_DEATH(g_pcShaderMan->GetShader("Stone"), ReportPattern("End of file passed!"));
}

// A record's sampler values must be ones a material body can give.
TEST_F(ShaderManagerTest, ACacheRecordOfSettingsNoMaterialGivesIsReported) {
    WriteMaterial("Stone", MatMaterial("Texture1"));
    g_pcShaderMan->ReleaseShader(g_pcShaderMan->GetShader("Stone"));
    // A good record to start from. Each case below changes one sampler value in a copy, so a
    // refusal can come from that value alone.
    const std::vector<uint8_t> record = CacheFile("Stone.mat");
    // After the type and the diffuse name, each a u16 length and the characters.
    const size_t states = 2 + std::strlen("Texture1") + 2 + std::strlen(s_strStone);
    ASSERT_GE(record.size(), states + 5 * 4);
    struct {
        int index;  // address U, address V, border, min and mag filter
        uint32_t value;
        bool accepted;
    } cases[] = {{0, 0, false},          {0, 5, false},          {1, D3DTADDRESS_BORDER, true}, {1, 0xFFFFFFFFu, false},
                 {2, 0xFFFFFFFFu, true}, {3, D3DTEXF_POINT, false}, {4, D3DTEXF_POINT, false}, {3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        std::vector<uint8_t> bad = record;
        // Writes the value low byte first. For index 3 the bytes go to states + 12 up to states +
        // 15.
        for (int k = 0; k < 4; ++k) bad[states + c.index * 4 + k] = static_cast<uint8_t>(c.value >> (8 * k));
        WriteCacheFile("Stone.mat", bad);
        // The new run makes the next request read the changed record and not return a shader
        // already in the table.
        NewRun();
        if (c.accepted) {
            CShader* shader = g_pcShaderMan->GetShader("Stone");
            EXPECT_EQ(static_cast<CShader_Texture1DX*>(shader)->m_arrSamplerStates[c.index].value, c.value);
            g_pcShaderMan->ReleaseShader(shader);
        } else {
            EXPECT_DEATH(g_pcShaderMan->GetShader("Stone"),
                         ReportPattern("Bad cache record of the material \"Stone\""));
        }
    }
}

// A shader that notes what its draws do.
class CNotingShader : public CShader {
public:
    // The log belongs to the caller and has to outlive the shader's draws. Several shaders write
    // to one log, so it shows their order among each other.
    CNotingShader(const char* name, std::vector<std::string>* log) : CShader(name, nullptr, 0.0f), m_pLog(log) {}
    SShaderData* DataInit(uint32_t count, uint8_t) override { return InitVertices<SVertex>(count); }
    // Stores nothing: the collection tests look at the order of the draws and not at vertices.
    SShaderData* DataAddVertex(SShaderData* sd, float, float, float, float, float, float, uint8_t, uint8_t, uint8_t,
                               uint8_t, float, float) override {
        return sd;
    }
    int32_t DataDone(SShaderData* sd) override { return BuildVertices<SVertex>(sd, 0); }
    SShaderData* DataLoad() override { return LoadVertices(0, SVertex::s_nSize); }
    void DataSave(SShaderData* sd) override { SaveVertices(sd, SVertex::s_nSize); }
    void DataFree(SShaderData* sd) override { FreeVertices<SVertex>(sd); }
    uint32_t DataGetSize(SShaderData* sd) override { return sd->size; }
    void RenderBegin() override { m_pLog->push_back(std::string(GetName()) + " begin"); }
    void RenderData(SShaderData* sd) override { m_pLog->push_back(std::string(GetName()) + " " + Name(sd)); }
    void RenderEnd() override { m_pLog->push_back(std::string(GetName()) + " end"); }

    // Records are named by their size.
    static std::string Name(const SShaderData* sd) { return "r" + std::to_string(sd->size); }

private:
    struct SVertex {
        static constexpr uint32_t s_nSize = 4;
        uint32_t word;
    };
    std::vector<std::string>* m_pLog;
};

class RenderCollectionTest : public ShaderManagerTest {
protected:
    // Puts the shader straight into the manager's table, with no material file or texture. It
    // starts with one reference, so a single ReleaseShader removes it.
    CShader* Add(const char* name, int32_t priority) {
        CShader* shader = new CNotingShader(name, &m_aLog);
        shader->SetPriority(priority);
        g_pcShaderMan->m_pShaders->Insert(name, shader);
        return shader;
    }
    // The record is never built, since the shader above draws by writing to its log. Its size
    // serves as its name.
    SShaderData* Record(CShader* shader, uint32_t name) { return shader->DataInit(name, 0); }

    std::vector<std::string> m_aLog;
};

TEST_F(RenderCollectionTest, ShadersDrawInTheOrderOfTheirRender) {
    CShader* a = Add("A", 7);
    CShader* b = Add("B", 3);
    CShader* c = Add("C", 7);
    SShaderData* r1 = Record(a, 1);
    SShaderData* r2 = Record(a, 2);
    SShaderData* r3 = Record(b, 3);
    SShaderData* r4 = Record(c, 4);
    // Both renders use the same shaders and records, so the second pass also shows that the first
    // left no queue behind.
    for (bool sorted : {true, false}) {
        SCOPED_TRACE(sorted);
        m_aLog.clear();
        g_pcShaderMan->CollectionInit();
        g_pcShaderMan->AddToCollection(a, r1);
        g_pcShaderMan->AddToCollection(b, r3);
        // "A" is already in the collection, so this adds to its records and does not move it: the
        // shaders' order is that of their first record, A, B, C.
        g_pcShaderMan->AddToCollection(a, r2);
        g_pcShaderMan->AddToCollection(c, r4);
        if (sorted) {
            // Lower priorities draw first: B has 3. A and C are equal at 7 and keep the order in
            // which they were added. Within a shader the record added last is drawn first.
            g_pcShaderMan->RenderSortedCollection();
            EXPECT_EQ(m_aLog, (std::vector<std::string>{"B begin", "B r3", "B end", "A begin", "A r2", "A r1", "A end",
                                                         "C begin", "C r4", "C end"}));
        } else {
            // Without sorting, the shader added last is drawn first and priorities do not count.
            g_pcShaderMan->RenderCollection();
            EXPECT_EQ(m_aLog, (std::vector<std::string>{"C begin", "C r4", "C end", "B begin", "B r3", "B end",
                                                         "A begin", "A r2", "A r1", "A end"}));
        }
        // A render empties the collection and the queue of each shader in it, so the next frame
        // starts from nothing.
        EXPECT_EQ(g_pcShaderMan->m_pCollection, nullptr);
        for (CShader* s : {a, b, c}) EXPECT_EQ(s->m_pRenderQueue, nullptr);
    }
    // The highest priority comes last; the next render is empty.
    b->SetPriority(14);
    m_aLog.clear();
    g_pcShaderMan->AddToCollection(b, r3);
    g_pcShaderMan->AddToCollection(a, r1);
    g_pcShaderMan->RenderSortedCollection();
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"A begin", "A r1", "A end", "B begin", "B r3", "B end"}));
    m_aLog.clear();
    // With nothing queued neither render calls RenderBegin or RenderEnd.
    g_pcShaderMan->RenderSortedCollection();
    g_pcShaderMan->RenderCollection();
    EXPECT_TRUE(m_aLog.empty());
    for (SShaderData* sd : {r1, r2}) a->DataFree(sd);
    b->DataFree(r3);
    c->DataFree(r4);
}

TEST_F(RenderCollectionTest, AnUnrenderedCollectionIsReported) {
    CShader* a = Add("A", 7);
    SShaderData* r1 = Record(a, 1);
    g_pcShaderMan->CollectionInit();
    g_pcShaderMan->AddToCollection(a, r1);
    // The death is in a child process, so here the collection still holds A and has to be rendered
    // before CollectionInit is accepted.
    EXPECT_DEATH(g_pcShaderMan->CollectionInit(),
                 ReportPattern("RenderCollection/RenderSortedCollection was not called after CollectionInit"));
    g_pcShaderMan->RenderCollection();
    g_pcShaderMan->CollectionInit();
    a->DataFree(r1);
}

TEST_F(RenderCollectionTest, ARecordAddedTwiceIsDrawnOnce) {
    CShader* a = Add("A", 7);
    SShaderData* r1 = Record(a, 1);
    SShaderData* r2 = Record(a, 2);
    g_pcShaderMan->AddToCollection(a, r1);
    g_pcShaderMan->AddToCollection(a, r2);
    // r1 is already queued, so it is neither linked again nor moved. Were it moved to the front,
    // the log would show r1 before r2.
    g_pcShaderMan->AddToCollection(a, r1);
    g_pcShaderMan->RenderCollection();
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"A begin", "A r2", "A r1", "A end"}));
    // Queued again in the next frame.
    m_aLog.clear();
    // The render took away the mark that r1 is queued; otherwise this would be ignored like the
    // second add above.
    g_pcShaderMan->AddToCollection(a, r1);
    g_pcShaderMan->RenderSortedCollection();
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"A begin", "A r1", "A end"}));
    a->DataFree(r1);
    a->DataFree(r2);
}

TEST_F(RenderCollectionTest, WhatIsFreedWhileQueuedIsNotDrawn) {
    for (bool sorted : {true, false}) {
        SCOPED_TRACE(sorted);
        m_aLog.clear();
        // The first pass leaves its A and B in the table, so the second needs names of its own.
        const std::string n = sorted ? "1" : "2";
        CShader* a = Add(("A" + n).c_str(), 7);
        CShader* b = Add(("B" + n).c_str(), 7);
        CShader* c = Add(("C" + n).c_str(), 7);
        SShaderData* r1 = Record(a, 1);
        SShaderData* r2 = Record(a, 2);
        SShaderData* r3 = Record(b, 3);
        SShaderData* r4 = Record(c, 4);
        g_pcShaderMan->AddToCollection(a, r1);
        g_pcShaderMan->AddToCollection(b, r3);
        g_pcShaderMan->AddToCollection(a, r2);
        g_pcShaderMan->AddToCollection(c, r4);
        // r2 was added after r1 and stands first in A's queue; freeing it must leave r1 queued.
        a->DataFree(r2);
        // B's only record: B leaves the collection.
        b->DataFree(r3);
        // The last reference of a shader whose record is still queued.
        g_pcShaderMan->ReleaseShader(c);
        // The record outlives its shader, so its links are cleared. Freeing it later must not
        // reach for a queue that went with C.
        EXPECT_EQ(r4->queued, 0);
        EXPECT_EQ(r4->next, nullptr);
        if (sorted)
            g_pcShaderMan->RenderSortedCollection();
        else
            g_pcShaderMan->RenderCollection();
        // B and C do not appear even with a begin and an end, because they have left the
        // collection altogether.
        EXPECT_EQ(m_aLog, (std::vector<std::string>{"A" + n + " begin", "A" + n + " r1", "A" + n + " end"}));
        // The orphan is of the same layout as A's records.
        a->DataFree(r4);
        a->DataFree(r1);
    }
}

// A game's frame: materials of the three classes, meshes built and drawn sorted and plain.
// A second run with the cache the first one left gives the same shaders and draws.
TEST_F(ShaderManagerTest, ASecondRunDrawsTheSameFromTheCache) {
    SMatMaterial shiny = MatMaterial("EnvMapSkin", s_strSky);
    shiny.envTexture = s_strStone;
    WriteMaterial("Shiny", shiny);
    WriteMaterial("Skin", MatMaterial("Texture1SkinSoft"));
    WriteMaterial("Ground", MatMaterial("TotalClip", s_strSky));
    std::vector<Trace> runs;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::vector<CShader*> shaders;
        std::vector<SShaderData*> meshes;
        // "Skin" comes twice: both requests return one shader with two references, and it gets two
        // meshes in its queue.
        for (const char* name : {"Shiny", "Skin", "Ground", "Skin"}) {
            CShader* shader = g_pcShaderMan->GetShader(name);
            SShaderData* sd = shader->DataInit(3, 0);
            for (int k = 0; k < 3; ++k)
                shader->DataAddVertex(sd, k, 0, 1, 0, 0, 1, 200, 100, 50, 25, 0.5f, 0.5f);
            shader->DataDone(sd);
            shaders.push_back(shader);
            meshes.push_back(sd);
        }
        // The priority is not part of the material, so it is set again in each run. At 2, "Skin"
        // draws before the other two, which stay at 7, in the sorted render.
        shaders[1]->SetPriority(2);
        // Cleared after the meshes are built, so the trace holds the calls of the scene and not
        // those that made the buffers.
        PlatformD3DClearTrace();
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
        for (bool sorted : {true, false}) {
            g_pcShaderMan->CollectionInit();
            for (size_t k = 0; k < shaders.size(); ++k) g_pcShaderMan->AddToCollection(shaders[k], meshes[k]);
            if (sorted)
                g_pcShaderMan->RenderSortedCollection();
            else
                g_pcShaderMan->RenderCollection();
        }
        ASSERT_EQ(g_sDx.pD3DDevice->EndScene(), D3D_OK);
        // Buffers are named by their number, which a later run counts on from.
        Trace trace;
        std::vector<std::string> buffers;
        for (std::string call : PlatformD3DTrace()) {
            // Gives each buffer a number by its first appearance in this run. If "buffer 12" is
            // the first one met, it becomes "mesh 0" wherever it is named first in a call,
            // whatever number the device gave it.
            const size_t at = call.find("buffer ");
            if (at != std::string::npos) {
                const size_t end = call.find_first_of(",)", at);
                const std::string name = call.substr(at, end - at);
                auto known = std::find(buffers.begin(), buffers.end(), name);
                if (known == buffers.end()) known = buffers.insert(buffers.end(), name);
                call.replace(at, end - at, "mesh " + std::to_string(known - buffers.begin()));
            }
            trace.push_back(call);
        }
        runs.push_back(trace);
        for (size_t k = 0; k < shaders.size(); ++k) {
            shaders[k]->DataFree(meshes[k]);
            g_pcShaderMan->ReleaseShader(shaders[k]);
        }
        // Reached because "Skin" was released once for each of its two requests.
        EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 0u);
        EXPECT_EQ(Resources(), 0u);
        for (const char* name : {"Shiny", "Skin", "Ground"}) EXPECT_TRUE(HasCacheFile(std::string(name) + ".mat"));
        // The next run finds the cache only.
        for (const char* name : {"Shiny", "Skin", "Ground"}) RemoveTree(Path(std::string(name) + ".mat"));
        NewRun();
    }
    // Compares the calls, their arguments and their order. Two empty traces would be equal too,
    // which is why the draws are counted below.
    EXPECT_EQ(runs[0], runs[1]);
    // Four meshes of three shaders, in each of the two renders.
    EXPECT_EQ(std::count_if(runs[0].begin(), runs[0].end(),
                            [](const std::string& call) { return call.rfind("DrawPrimitive(", 0) == 0; }),
              8);
}

using ShaderSeedTest = CShaderSeedTest;

TEST_F(ShaderSeedTest, MaterialSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(MaterialFuzzSeeds(), [this](const SFuzzSeed& seed) {
        // Each seed is read from its file, not from the record of the one before.
        RemoveTree(Path("Cache"));
        // The seed's bytes become the whole material file, header included, and the shader is then
        // requested by the file's name.
        WriteFile(Path("seed.mat"), seed.aBytes);
        FuzzMaterial("seed");
    });
}

TEST_F(ShaderSeedTest, ShaderCacheSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(ShaderCacheFuzzSeeds(), [this](const SFuzzSeed& seed) {
        // The first byte of a seed chooses the cache file and is handed on to the run; the bytes
        // after it are the file's content. A seed therefore has at least one byte, and one of
        // exactly one byte writes an empty file.
        WriteFile(Path(ShaderFuzzCacheFile(seed.aBytes[0])),
                  std::vector<uint8_t>(seed.aBytes.begin() + 1, seed.aBytes.end()));
        FuzzShaderCache(seed.aBytes[0]);
    });
}

}  // namespace
