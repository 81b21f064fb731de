/*
 * Compiles effect sources through D3DXCreateEffectFromFileA and checks what the emulated D3DX
 * makes of them: declarations, error texts, handles, parameter values, technique choice, the pass
 * loop and the call trace. Most cases write a source into their own folder, open it with a fixture
 * helper, call the effect and then compare a snapshot from the inspection functions. The suites
 * are aliases of one fixture, so they differ in name and share its setup. Effects, pools, buffers
 * and textures must be released before a case returns, because the fixture's teardown counts live
 * objects and device references. Scripts and forced results have to be set before the call they
 * are meant to steer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9effect.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9script.h"
#include "platform/results.h"
#include "tests/platform/d3dx/d3dxtest.h"
#include "tests/support/effectwriter.h"

namespace {

// The shape in which PlatformD3DTrace is compared: one string per recorded call, oldest first.
typedef std::vector<std::string> Calls;

// Returns a snapshot by value, so a case that changes the effect has to inspect it again to see
// the change. The check is an EXPECT because the ASSERT macros return without a value and do not
// compile in a function that returns one.
SPlatformD3DXEffectInfo Inspect(ID3DXEffect* effect) {
    SPlatformD3DXEffectInfo info;
    EXPECT_TRUE(PlatformD3DXInspectEffect(effect, &info));
    return info;
}

// The pointer returned points into info, so info must be a named object that outlives it; passing
// Inspect(effect) directly would leave it dangling. The comparison is exact, case included, and a
// missing name gives null, which callers assert on before they read a field.
const SPlatformD3DXParameter* FindParameter(const SPlatformD3DXEffectInfo& info, const std::string& name) {
    for (const SPlatformD3DXParameter& p : info.desc.parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// The floats of a parameter as last set.
std::vector<float> Floats(ID3DXEffect* effect, const std::string& name) {
    // Values and declarations come from the same snapshot, because they are matched by index
    // below.
    const SPlatformD3DXEffectInfo info = Inspect(effect);
    // The vectors parameters and values run in parallel: values[i] belongs to parameters[i].
    for (size_t i = 0; i < info.desc.parameters.size(); ++i)
        if (info.desc.parameters[i].name == name) return info.values[i].floats;
    // An unset parameter also yields an empty vector, so a wrong name is reported as a failure
    // here; otherwise a check for "still empty" would pass on a typing error.
    ADD_FAILURE() << "no parameter " << name;
    return {};
}

// Fills the matrix row by row with 16 consecutive numbers, so a value tells which row and column
// it came from: Matrix(100) has 105 at row 1, column 1. Whole numbers this small are exact in a
// float, which lets the cases compare with plain equality.
D3DXMATRIX Matrix(float first) {
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = first + static_cast<float>(r * 4 + c);
    return m;
}

using EffectReader = CD3DXTest;

// Reads back the generated source of each engine effect and checks that the parameters, shader
// functions and pass layout listed for it survive compilation.
TEST_F(EffectReader, EngineEffectsDeclareWhatTheirDrawingClassesTake) {
    for (int which = 0; which < FX_ENGINE_EFFECTS; ++which) {
        const EFxEngineEffect effectName = static_cast<EFxEngineEffect>(which);
        // One pass and several passes are both tried, so a reader that keeps just the first pass
        // is caught by the second round.
        for (uint32_t passes : {1u, 3u}) {
            SCOPED_TRACE(std::string(FxEngineFileName(effectName)) + " with " + std::to_string(passes) +
                         " passes");
            // The second round writes over the file of the first, which is no trouble as the
            // effect compiled from it has already been released.
            ID3DXEffect* effect =
                Create(FxEngineFileName(effectName), FxSource(FxEngineEffect(effectName, passes)));
            ASSERT_NE(effect, nullptr);
            const SPlatformD3DXEffectInfo info = Inspect(effect);
            for (const std::string& name : FxEngineParameterNames(effectName)) {
                // The description and the public lookup are separate ways to the same parameter,
                // and both have to know the name.
                EXPECT_NE(FindParameter(info, name), nullptr) << name;
                EXPECT_NE(effect->GetParameterByName(nullptr, name.c_str()), nullptr) << name;
            }
            // The extra parentheses are needed because the preprocessor does not treat braces as
            // grouping and would split the macro's arguments at the comma in the list.
            EXPECT_EQ(info.desc.functions, (std::vector<std::string>{"VS", "PS"}));
            ASSERT_EQ(info.desc.techniques.size(), 1u);
            const SPlatformD3DXTechnique& technique = info.desc.techniques[0];
            EXPECT_EQ(technique.name, "T0");
            ASSERT_EQ(technique.passes.size(), passes);
            // The passes must keep their source order, since BeginPass later selects them by
            // index.
            for (uint32_t p = 0; p < passes; ++p) {
                EXPECT_EQ(technique.passes[p].name, "P" + std::to_string(p));
                EXPECT_EQ(technique.passes[p].vertexShader.profile, "vs_1_1");
                EXPECT_EQ(technique.passes[p].vertexShader.function, "VS");
                // The version is derived from the profile text: vs_1_1 becomes the token
                // 0xFFFE0101, while ps_1_1 below becomes 0xFFFF0101, so vertex and pixel versions
                // never compare equal.
                EXPECT_EQ(technique.passes[p].vertexShader.version, D3DVS_VERSION(1, 1));
                EXPECT_EQ(technique.passes[p].pixelShader.profile, "ps_1_1");
                EXPECT_EQ(technique.passes[p].pixelShader.function, "PS");
                EXPECT_EQ(technique.passes[p].pixelShader.version, D3DPS_VERSION(1, 1));
            }
            UINT count = 0;
            // No SetTechnique comes first, so this also shows that a new effect already has its
            // first technique selected.
            EXPECT_EQ(effect->Begin(&count, 0), D3D_OK);
            EXPECT_EQ(count, passes);
            EXPECT_EQ(effect->End(), D3D_OK);
            // Releasing inside the loop keeps one effect alive at a time. One left over would
            // still hold the device and fail the teardown.
            effect->Release();
        }
    }
}

// Picks one parameter of each interesting kind from a skinned effect: a plain matrix, an array, an
// annotated scalar, a texture and a sampler.
TEST_F(EffectReader, KeepsTypeNameSemanticAnnotationsAndElementCount) {
    ID3DXEffect* effect = Create("EnvSkin.fx", FxSource(FxEngineEffect(FX_ENVSKIN)));
    ASSERT_NE(effect, nullptr);
    const SPlatformD3DXEffectInfo info = Inspect(effect);
    const SPlatformD3DXParameter* wvp = FindParameter(info, "mxWorldViewProj");
    ASSERT_NE(wvp, nullptr);
    // A matrix declared without a packing keyword is reported as column-major, which is the HLSL
    // default.
    EXPECT_EQ(wvp->parameterClass, D3DXPC_MATRIX_COLUMNS);
    EXPECT_EQ(wvp->type, D3DXPT_FLOAT);
    EXPECT_EQ(wvp->rows, 4u);
    EXPECT_EQ(wvp->columns, 4u);
    // Zero elements means "not an array"; an array reports its declared length, as mxBone does
    // with 4 below.
    EXPECT_EQ(wvp->elements, 0u);
    EXPECT_EQ(wvp->semantic, "WORLDVIEWPROJECTION");
    EXPECT_TRUE(wvp->annotations.empty());

    const SPlatformD3DXParameter* bone = FindParameter(info, "mxBone");
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->elements, 4u);
    EXPECT_EQ(bone->semantic, "");

    const SPlatformD3DXParameter* blend = FindParameter(info, "nBlendFactor");
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->parameterClass, D3DXPC_SCALAR);
    // Annotations keep their order and their literal text: the value is the string "1.0", not a
    // number, so the way it was written is not lost.
    ASSERT_EQ(blend->annotations.size(), 2u);
    EXPECT_EQ(blend->annotations[0].type, D3DXPT_FLOAT);
    EXPECT_EQ(blend->annotations[0].name, "UIMin");
    EXPECT_EQ(blend->annotations[0].value, "0");
    EXPECT_EQ(blend->annotations[1].value, "1.0");

    const SPlatformD3DXParameter* env = FindParameter(info, "texEnv");
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->parameterClass, D3DXPC_OBJECT);
    EXPECT_EQ(env->type, D3DXPT_TEXTURE);
    ASSERT_EQ(env->annotations.size(), 1u);
    EXPECT_EQ(env->annotations[0].type, D3DXPT_STRING);
    EXPECT_EQ(env->annotations[0].value, "Environment");  // without its quotes

    const SPlatformD3DXParameter* sampler = FindParameter(info, "sEnv");
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->type, D3DXPT_SAMPLER2D);
    // The sampler records the name of the texture it is bound to, not a pointer or a handle.
    EXPECT_EQ(sampler->samplerTexture, "texEnv");
    effect->Release();
}

// Checks the type table through one-line sources. The suffix decides the class: none is a scalar,
// one digit a vector, digit-x-digit a matrix.
TEST_F(EffectReader, TypesAndTheirShapes) {
    struct SCase {
        const char* type;
        D3DXPARAMETER_CLASS parameterClass;
        D3DXPARAMETER_TYPE kind;
        uint32_t rows;
        uint32_t columns;
    };
    // The rows worth noting: float1 is a vector although it has one component, the words vector
    // and matrix stand for float4 and float4x4, and textures and samplers report 0 rows and 0
    // columns. In float2x3 the first digit gives the rows.
    const SCase cases[] = {
        {"bool", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1},
        {"int", D3DXPC_SCALAR, D3DXPT_INT, 1, 1},
        {"float1", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 1},
        {"int4", D3DXPC_VECTOR, D3DXPT_INT, 1, 4},
        {"vector", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4},
        {"float2x3", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 2, 3},
        {"bool4x1", D3DXPC_MATRIX_COLUMNS, D3DXPT_BOOL, 4, 1},
        {"matrix", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4},
        {"texture1D", D3DXPC_OBJECT, D3DXPT_TEXTURE1D, 0, 0},
        {"texture2D", D3DXPC_OBJECT, D3DXPT_TEXTURE2D, 0, 0},
        {"texture3D", D3DXPC_OBJECT, D3DXPT_TEXTURE3D, 0, 0},
        {"textureCUBE", D3DXPC_OBJECT, D3DXPT_TEXTURECUBE, 0, 0},
        {"sampler", D3DXPC_OBJECT, D3DXPT_SAMPLER, 0, 0},
        {"sampler1D", D3DXPC_OBJECT, D3DXPT_SAMPLER1D, 0, 0},
        {"sampler3D", D3DXPC_OBJECT, D3DXPT_SAMPLER3D, 0, 0},
        {"samplerCUBE", D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        ID3DXEffect* effect = Create("types.fx", std::string(c.type) + " p;");
        ASSERT_NE(effect, nullptr);
        const SPlatformD3DXEffectInfo info = Inspect(effect);
        // Asserted because the lines below index element 0, which would be out of range in an
        // empty list.
        ASSERT_EQ(info.desc.parameters.size(), 1u);
        EXPECT_EQ(info.desc.parameters[0].parameterClass, c.parameterClass);
        EXPECT_EQ(info.desc.parameters[0].type, c.kind);
        EXPECT_EQ(info.desc.parameters[0].rows, c.rows);
        EXPECT_EQ(info.desc.parameters[0].columns, c.columns);
        effect->Release();
    }
    // Sizes outside 1 to 4 name no type.
    for (const char* type : {"float0", "float5", "float4x5", "float4x", "floatx4", "float44"}) {
        std::string errors;
        EXPECT_EQ(Create("types.fx", std::string(type) + " p;", D3DXERR_INVALIDDATA, &errors), nullptr);
        // Positions count from 1 and point at the start of the word. The whole word is quoted, so
        // "float4x5 p;" reports 'float4x5' and not just the part after a valid float4.
        EXPECT_EQ(errors,
                  Path("types.fx") + "(1,1): error: expected a type or 'technique', found '" + type + "'");
    }
}

// Packs the less common but legal forms into a single source, so each check further down belongs
// to one of its declarations.
TEST_F(EffectReader, AcceptsTheRestOfTheSubset) {
    // Comments anywhere, CR LF line ends, negative and exponent annotation numbers, a
    // sampler bound with parentheses and lower-case state names, an element count at the
    // limit, a function with a semantic and deep nesting, a pass without shaders, a
    // technique without passes.
    const std::string body = std::string(100000, '{') + std::string(100000, '}');
    // The function body opens 100000 braces before it closes them, so a reader that called itself
    // for each level would risk running out of stack. The mixed CR LF ends and both comment styles
    // sit between tokens, where they must have no effect.
    const std::string source =
        "/* head */ float4x4 m[65536] : BONES < float lo = -1.5e-3; int n = -4; bool b = true; >;\r\n"
        "texture t; // a texture\r\n"
        "sampler s = sampler_state { texture = (t); };\r\n"
        "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { " +
        body +
        " return tex2D(s, uv); }\r\n"
        "technique Plain { pass Fixed { } pass Shaded { pixelshader = compile ps_2_0 PS(); } }\r\n"
        "technique Empty { }\r\n";
    ID3DXEffect* effect = Create("subset.fx", source);
    ASSERT_NE(effect, nullptr);
    const SPlatformD3DXEffectInfo info = Inspect(effect);
    // The three parameters are m, t and s. The function PS and its argument uv must not be counted
    // among them.
    ASSERT_EQ(info.desc.parameters.size(), 3u);
    EXPECT_EQ(info.desc.parameters[0].elements, 65536u);
    ASSERT_EQ(info.desc.parameters[0].annotations.size(), 3u);
    // Sign, fraction and exponent stay in one piece of text; the number is neither rounded nor
    // rewritten.
    EXPECT_EQ(info.desc.parameters[0].annotations[0].value, "-1.5e-3");
    EXPECT_EQ(info.desc.parameters[0].annotations[1].value, "-4");
    EXPECT_EQ(info.desc.parameters[0].annotations[2].value, "true");
    // The parentheses around t belong to the syntax of the binding and are not part of the
    // recorded name.
    EXPECT_EQ(info.desc.parameters[2].samplerTexture, "t");
    ASSERT_EQ(info.desc.techniques.size(), 2u);
    ASSERT_EQ(info.desc.techniques[0].passes.size(), 2u);
    // Version 0 marks a stage for which the pass declares no shader.
    EXPECT_EQ(info.desc.techniques[0].passes[0].vertexShader.version, 0u);
    EXPECT_EQ(info.desc.techniques[0].passes[0].pixelShader.version, 0u);
    EXPECT_EQ(info.desc.techniques[0].passes[1].pixelShader.profile, "ps_2_0");
    // A technique without passes is still listed, so techniques keep their positions.
    EXPECT_TRUE(info.desc.techniques[1].passes.empty());
    effect->Release();
}

// Each table entry brings its source with the line, column and message expected for it, so a new
// kind of fault is added in the table and not here. The check compares the complete error text,
// position included.
TEST_F(EffectReader, RefusesEachMalformedSourceAtItsFault) {
    for (const SFxMalformed& bad : FxMalformedSources()) {
        SCOPED_TRACE(bad.what);
        std::string errors;
        EXPECT_EQ(Create("bad.fx", bad.source, D3DXERR_INVALIDDATA, &errors), nullptr);
        EXPECT_EQ(errors, Path("bad.fx") + "(" + std::to_string(bad.line) + "," + std::to_string(bad.column) +
                              "): error: " + bad.message);
    }
}

// Cuts may also fall between two declarations and leave a complete, shorter effect. Both outcomes
// are therefore allowed, but the result code and the effect pointer have to agree.
TEST_F(EffectReader, RefusesEveryCutOfAnEngineEffect) {
    // Any prefix that ends inside a declaration is refused, never read past its end.
    const std::string source = FxSource(FxEngineEffect(FX_TEX1SKIN, 2));
    int refused = 0;
    // Starts with an empty file and grows by 7 characters, which samples cuts in names, numbers
    // and punctuation without compiling once per character. The full source is never reached.
    for (size_t length = 0; length < source.size(); length += 7) {
        std::string errors;
        ID3DXEffect* effect = nullptr;
        // CreateAny hands back the result instead of expecting one, as the case can't know
        // beforehand which cuts are complete.
        HRESULT hr = CreateAny("cut.fx", source.substr(0, length), &effect, &errors);
        if (effect) {
            EXPECT_EQ(hr, D3D_OK);
            effect->Release();
        } else {
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the text begins with the path and an opening parenthesis.
            EXPECT_EQ(errors.rfind(Path("cut.fx") + "(", 0), 0u) << errors;
            ++refused;
        }
    }
    // Without this the case would also pass if every cut were accepted.
    EXPECT_GT(refused, 0);
}

// Failures to open give the same result code as syntax errors, and the position (0,0) tells them
// apart, since real positions start at (1,1).
TEST_F(EffectReader, MissingFileAndFolderGiveNoEffect) {
    std::string errors;
    EXPECT_EQ(Open(Path("none.fx"), D3DXERR_INVALIDDATA, &errors), nullptr);
    EXPECT_EQ(errors, Path("none.fx") + "(0,0): error: cannot open the file");
    // A folder gets its own check because POSIX systems allow a directory to be opened for
    // reading; the fault would then show only on the first read.
    MakeFolder("folder.fx");
    EXPECT_EQ(Open(Path("folder.fx"), D3DXERR_INVALIDDATA, &errors), nullptr);
    EXPECT_EQ(errors, Path("folder.fx") + "(0,0): error: cannot open the file");
    // Without an error buffer the result says it all.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(this);
    EXPECT_EQ(D3DXCreateEffectFromFileA(Device(), Path("none.fx").c_str(), nullptr, nullptr, 0, nullptr,
                                        &effect, nullptr),
              D3DXERR_INVALIDDATA);
    // The pointer started out non-null, so this proves that the failing call cleared it and did
    // not just leave it alone.
    EXPECT_EQ(effect, nullptr);
}

// The file is stored as FX/Tex1.fx and opened with backslashes and different case, which a
// case-sensitive file system would not find by itself.
TEST_F(EffectReader, PathsResolveAsThePlatformFilesDo) {
    MakeFolder("FX");
    Write("FX/Tex1.fx", FxSource(FxEngineEffect(FX_TEX1)));
    ID3DXEffect* effect = Open(m_strDir + "\\fx\\TEX1.FX");
    ASSERT_NE(effect, nullptr);
    // The effect reports the path as the caller spelled it, not the name found on disk.
    EXPECT_EQ(Inspect(effect).path, m_strDir + "\\fx\\TEX1.FX");
    effect->Release();
}

// Spoils one argument at a time while the rest stay valid, so each result can be traced to a
// single cause.
TEST_F(EffectReader, ArgumentFaults) {
    Write("a.fx", "float a;");
    const std::string path = Path("a.fx");
    // Both out pointers start with a non-null dummy so that the null checks after the first call
    // show they were written.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(this);
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(this);
    // The list ends with a null pair, as D3DX expects. Since the file itself is valid, E_NOTIMPL
    // below comes from passing macros at all.
    const D3DXMACRO macros[] = {{"A", "1"}, {nullptr, nullptr}};
    EXPECT_EQ(
        D3DXCreateEffectFromFileA(nullptr, path.c_str(), nullptr, nullptr, 0, nullptr, &effect, &errors),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(D3DXCreateEffectFromFileA(Device(), nullptr, nullptr, nullptr, 0, nullptr, &effect, &errors),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        D3DXCreateEffectFromFileA(Device(), path.c_str(), nullptr, nullptr, 0, nullptr, nullptr, &errors),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(
        D3DXCreateEffectFromFileA(Device(), path.c_str(), macros, nullptr, 0, nullptr, &effect, &errors),
        E_NOTIMPL);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(D3DXCreateEffectPool(nullptr), D3DERR_INVALIDCALL);
    // Setup emptied the trace after creating the device, so an empty trace here means that none of
    // the refused calls was recorded.
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

// Two files with the same content are compiled, so the warning can only come from the script entry
// and its path.
TEST_F(EffectReader, ScriptedWarningComesBackWithTheEffect) {
    Write("Warn.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    Write("Quiet.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    SPlatformD3DXScript script;
    // The entry says WARN.FX, the file is stored as Warn.fx and opened as warn.fx: script paths
    // have to match without regard to case.
    script.warnings = {{m_strDir + "\\WARN.FX", "Warn.fx(3,1): warning X3206: implicit truncation"}};
    PlatformD3DXSetScript(script);

    std::string errors;
    ID3DXEffect* effect = Open(Path("warn.fx"), D3D_OK, &errors);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(errors, "Warn.fx(3,1): warning X3206: implicit truncation");
    effect->Release();
    // The string still holds the first warning; Open overwrites it with the empty text of this
    // compilation.
    effect = Open(Path("Quiet.fx"), D3D_OK, &errors);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(errors, "");
    effect->Release();
}

// Follows the reference counts through an effect's life: it takes one reference on the device and
// one on the pool, and gives both back when it goes.
TEST_F(EffectReader, EffectHoldsItsDeviceAndPool) {
    ID3DXEffectPool* pool = nullptr;
    ASSERT_EQ(D3DXCreateEffectPool(&pool), D3D_OK);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECTPOOL), 1);
    // References adds and drops one reference, so it reads the count without changing it. The base
    // is taken after the pool exists and before the effect, which leaves the effect as the only
    // difference.
    const ULONG deviceRefs = References(Device());
    Write("a.fx", FxSource(FxEngineEffect(FX_SIMPLEDIFFUSE)));
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(Device(), Path("a.fx").c_str(), nullptr, nullptr,
                                        D3DXSHADER_OPTIMIZATION_LEVEL3, pool, &effect, nullptr),
              D3D_OK);
    EXPECT_EQ(References(Device()), deviceRefs + 1);
    // One reference is the case's own and the other the effect's.
    EXPECT_EQ(References(pool), 2u);
    const SPlatformD3DXEffectInfo info = Inspect(effect);
    EXPECT_EQ(info.device, Device());
    EXPECT_EQ(info.pool, pool);
    EXPECT_EQ(info.flags, D3DXSHADER_OPTIMIZATION_LEVEL3);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECT), 1);
    effect->Release();
    EXPECT_EQ(References(Device()), deviceRefs);
    EXPECT_EQ(References(pool), 1u);
    pool->Release();
}

using EffectHandles = CD3DXTest;

// A handle belongs to one effect object, not to a file or a name. It can still be inspected after
// that object is gone, and another object must refuse it.
TEST_F(EffectHandles, NameTheirEffectObjectAndOutliveIt) {
    const std::string source = FxSource(FxEngineEffect(FX_TEX1SKIN));
    ID3DXEffect* first = Create("Tex1Skin.fx", source);
    ASSERT_NE(first, nullptr);
    const D3DXHANDLE bone = first->GetParameterByName(nullptr, "mxBone");
    ASSERT_NE(bone, nullptr);
    // Asking twice gives the same handle, so callers may compare and cache handles while the
    // effect lives.
    EXPECT_EQ(first->GetParameterByName(nullptr, "mxBone"), bone);
    EXPECT_NE(first->GetParameterByName(nullptr, "lightDir1"), bone);
    EXPECT_EQ(first->GetParameterByName(nullptr, "mxbone"), nullptr);  // names are case-sensitive
    EXPECT_EQ(first->GetParameterByName(nullptr, "missing"), nullptr);
    EXPECT_EQ(first->GetParameterByName(nullptr, nullptr), nullptr);
    EXPECT_EQ(first->GetParameterByName(bone, "mxBone"), nullptr);  // no parameter has members
    // The serial has to be read before the release, as the effect can't be inspected afterwards.
    const uint64_t serial = Inspect(first).serial;
    first->Release();

    SPlatformD3DXHandleInfo handle;
    ASSERT_TRUE(PlatformD3DXInspectHandle(bone, &handle));
    EXPECT_EQ(handle.serial, serial);
    EXPECT_EQ(handle.kind, PLATFORM_D3DX_PARAMETER_HANDLE);
    EXPECT_EQ(handle.name, "mxBone");
    // Handles and strings share one C type, so inspection has to tell a real handle from a plain
    // name, even when that name is a valid parameter.
    EXPECT_FALSE(PlatformD3DXInspectHandle("mxBone", &handle));

    // The same file compiled again is another effect object: the old handle is foreign.
    ID3DXEffect* second = Create("Tex1Skin.fx", source);
    ASSERT_NE(second, nullptr);
    const D3DXMATRIX m = Matrix(0.0f);
    // The name and the shape would fit; the call is refused only because the handle came from the
    // first effect. The next check makes sure that nothing was stored either.
    EXPECT_EQ(second->SetMatrixArray(bone, &m, 1), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Floats(second, "mxBone").empty());
    const D3DXHANDLE again = second->GetParameterByName(nullptr, "mxBone");
    // The new handle must differ from the old one, or a stale handle could silently reach the new
    // effect.
    EXPECT_NE(again, bone);
    EXPECT_EQ(second->SetMatrixArray(again, &m, 1), D3D_OK);
    ASSERT_TRUE(PlatformD3DXInspectHandle(again, &handle));
    EXPECT_EQ(handle.serial, Inspect(second).serial);
    second->Release();
}

// A parameter or technique can be given by name wherever a handle is taken, but parameters and
// techniques stay separate: neither is accepted in the place of the other.
TEST_F(EffectHandles, NamesServeAsHandlesAndKindsDoNotMix) {
    ID3DXEffect* effect = Create("EnvSkin.fx", FxSource(FxEngineEffect(FX_ENVSKIN)));
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX m = Matrix(1.0f);
    EXPECT_EQ(effect->SetMatrix("mxWorldViewProj", &m), D3D_OK);
    // Matrix(1) ends with 1 + 3 * 4 + 3 = 16, so checking the last element shows that the whole
    // matrix arrived.
    EXPECT_EQ(Floats(effect, "mxWorldViewProj")[15], 16.0f);
    EXPECT_EQ(effect->SetFloat("nBlendFactor", 0.25f), D3D_OK);
    EXPECT_EQ(effect->SetMatrix("nothing", &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetMatrix(nullptr, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique("T0"), D3D_OK);
    EXPECT_EQ(effect->SetTechnique("mxWorldViewProj"), D3DERR_INVALIDCALL);

    D3DXHANDLE technique = nullptr;
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
    ASSERT_NE(technique, nullptr);
    SPlatformD3DXHandleInfo handle;
    ASSERT_TRUE(PlatformD3DXInspectHandle(technique, &handle));
    EXPECT_EQ(handle.kind, PLATFORM_D3DX_TECHNIQUE_HANDLE);
    EXPECT_EQ(handle.name, "T0");
    // The handle is genuine and from this very effect; its kind alone makes the call fail.
    EXPECT_EQ(effect->SetMatrix(technique, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique(effect->GetParameterByName(nullptr, "mxTexGen")), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique(technique), D3D_OK);
    effect->Release();
}

using EffectValues = CD3DXTest;

// One parameter of each shape the engine sets, and a call on it with its result.
TEST_F(EffectValues, EachSetterTakesItsShapesOnly) {
    // The source covers single and array forms of matrices and floats, a non-square matrix, two
    // vector sizes, and the int, texture and sampler that the float setters must refuse.
    const std::string source =
        "float4x4 single; float4x4 bones[4]; float3x2 small; float3 dir; float4 colour;\n"
        "float blend; float list[3]; int count; texture tex; sampler2D samp;";
    ID3DXEffect* effect = Create("shapes.fx", source);
    ASSERT_NE(effect, nullptr);
    // There are five matrices although bones has four elements, so the call with a count of 5
    // points at real data and fails for its count alone. The float list likewise covers the
    // largest count, 8.
    const D3DXMATRIX m[5] = {Matrix(0), Matrix(100), Matrix(200), Matrix(300), Matrix(400)};
    const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    enum ECall { MATRIX, MATRIX_ARRAY, FLOAT, FLOAT_ARRAY };
    struct SCase {
        ECall call;
        const char* parameter;
        // Used by the two array calls only; SetMatrix and SetFloat have no count.
        UINT count;
        HRESULT result;
    };
    // SetMatrix wants a matrix that is not an array, of any size. SetMatrixArray also takes a
    // single matrix as an array of one. SetFloat wants exactly one float, whereas SetFloatArray
    // fills any float shape up to its total size: 3 floats fit dir, 4 do not. The rows share one
    // effect, so their order decides the values checked after the loop.
    const SCase cases[] = {
        {MATRIX, "single", 1, D3D_OK},
        {MATRIX, "bones", 1, D3DERR_INVALIDCALL},
        {MATRIX, "small", 1, D3D_OK},
        {MATRIX, "dir", 1, D3DERR_INVALIDCALL},
        {MATRIX, "tex", 1, D3DERR_INVALIDCALL},
        {MATRIX_ARRAY, "bones", 4, D3D_OK},
        {MATRIX_ARRAY, "bones", 5, D3DERR_INVALIDCALL},
        {MATRIX_ARRAY, "single", 1, D3D_OK},
        {MATRIX_ARRAY, "single", 2, D3DERR_INVALIDCALL},
        {MATRIX_ARRAY, "colour", 1, D3DERR_INVALIDCALL},
        {FLOAT, "blend", 1, D3D_OK},
        {FLOAT, "dir", 1, D3DERR_INVALIDCALL},
        {FLOAT, "list", 1, D3DERR_INVALIDCALL},
        {FLOAT, "count", 1, D3DERR_INVALIDCALL},
        {FLOAT_ARRAY, "dir", 3, D3D_OK},
        {FLOAT_ARRAY, "dir", 4, D3DERR_INVALIDCALL},
        {FLOAT_ARRAY, "colour", 3, D3D_OK},
        {FLOAT_ARRAY, "list", 3, D3D_OK},
        {FLOAT_ARRAY, "single", 8, D3D_OK},
        {FLOAT_ARRAY, "blend", 1, D3D_OK},
        {FLOAT_ARRAY, "count", 1, D3DERR_INVALIDCALL},
        {FLOAT_ARRAY, "samp", 1, D3DERR_INVALIDCALL},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " count " + std::to_string(c.count) + " call " +
                     std::to_string(c.call));
        // No row expects E_FAIL, so a call kind missing from the switch would show up as a
        // failure.
        HRESULT hr = E_FAIL;
        switch (c.call) {
            case MATRIX:
                hr = effect->SetMatrix(c.parameter, m);
                break;
            case MATRIX_ARRAY:
                hr = effect->SetMatrixArray(c.parameter, m, c.count);
                break;
            case FLOAT:
                hr = effect->SetFloat(c.parameter, 0.5f);
                break;
            case FLOAT_ARRAY:
                hr = effect->SetFloatArray(c.parameter, f, c.count);
                break;
        }
        EXPECT_EQ(hr, c.result);
    }
    // What the successful calls left, row by row and element by element.
    std::vector<float> single = Floats(effect, "single");
    // The matrix calls left 0 to 15, then SetFloatArray replaced the first eight values with 1 to
    // 8. The rest stays as it was, which is why 8 appears twice.
    EXPECT_EQ(single, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15}));
    std::vector<float> bones = Floats(effect, "bones");
    ASSERT_EQ(bones.size(), 64u);
    // Element e was filled from Matrix(100 * e), and offset 5 in it is row 1, column 1. For e = 3
    // that is bones[53] = 305, which would differ if elements were packed with another stride.
    for (int e = 0; e < 4; ++e) EXPECT_EQ(bones[e * 16 + 5], 100.0f * e + 5.0f) << e;
    // A float3x2 takes the upper left corner of the 4x4 source: two values from each of the first
    // three rows, so 2, 3, 6 and 7 are skipped.
    EXPECT_EQ(Floats(effect, "small"), (std::vector<float>{0, 1, 4, 5, 8, 9}));
    EXPECT_EQ(Floats(effect, "dir"), (std::vector<float>{1, 2, 3}));
    // Three floats were given to a float4, and the fourth component reads as zero.
    EXPECT_EQ(Floats(effect, "colour"), (std::vector<float>{1, 2, 3, 0}));
    // SetFloat stored 0.5 first; the later SetFloatArray with a count of 1 replaced it.
    EXPECT_EQ(Floats(effect, "blend"), (std::vector<float>{1}));
    // Both calls on the int parameter were refused, so it was never given a value.
    EXPECT_TRUE(Floats(effect, "count").empty());
    effect->Release();
}

// Covers counts below the declared size and null sources, and checks that a refused call leaves
// earlier values alone.
TEST_F(EffectValues, PartialArraysAndNullSources) {
    ID3DXEffect* effect = Create("Tex1Skin.fx", FxSource(FxEngineEffect(FX_TEX1SKIN)));
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX m[2] = {Matrix(1), Matrix(50)};
    EXPECT_EQ(effect->SetMatrixArray("mxBone", m, 2), D3D_OK);
    std::vector<float> bones = Floats(effect, "mxBone");
    // Two of four matrices were given, yet the storage has its full size of 4 * 16 floats.
    ASSERT_EQ(bones.size(), 64u);
    // Index 16 is the first float of the second matrix.
    EXPECT_EQ(bones[16], 50.0f);
    EXPECT_EQ(bones[32], 0.0f);  // the elements not given stay zero
    EXPECT_EQ(effect->SetMatrixArray("mxBone", nullptr, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetMatrix("mxWorldViewProj", nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetFloatArray("lightDir1", nullptr, 3), D3DERR_INVALIDCALL);
    // With a count of 0 the source is not needed, so null is accepted here and refused with a
    // count of 3 above.
    EXPECT_EQ(effect->SetFloatArray("lightDir1", nullptr, 0), D3D_OK);
    EXPECT_TRUE(Floats(effect, "lightDir1").empty());  // a count of 0 sets nothing
    // Compares with the copy taken before the null calls to show that none of them touched the
    // array.
    EXPECT_EQ(Floats(effect, "mxBone"), bones);
    effect->Release();
}

// Counts references through setting, replacing, clearing and releasing. Each texture starts with
// the one reference that the case owns.
TEST_F(EffectValues, TexturesAreHeldUntilReplacedOrTheEffectGoes) {
    ID3DXEffect* effect = Create("EnvSkin.fx", FxSource(FxEngineEffect(FX_ENVSKIN)));
    ASSERT_NE(effect, nullptr);
    IDirect3DBaseTexture9* a = NewTexture();
    IDirect3DBaseTexture9* b = NewTexture();
    EXPECT_EQ(effect->SetTexture("texDiffuse", a), D3D_OK);
    EXPECT_EQ(effect->SetTexture("texEnv", a), D3D_OK);
    // The case's own reference plus one for each of the two parameters: the same texture is
    // counted once per parameter that holds it.
    EXPECT_EQ(References(a), 3u);
    EXPECT_EQ(effect->SetTexture("texEnv", b), D3D_OK);
    EXPECT_EQ(References(a), 2u);
    // Setting null is the way to let go of a texture without releasing the effect.
    EXPECT_EQ(effect->SetTexture("texDiffuse", nullptr), D3D_OK);
    EXPECT_EQ(References(a), 1u);
    EXPECT_EQ(effect->SetTexture("sDiffuse", a), D3DERR_INVALIDCALL);  // a sampler is no texture
    EXPECT_EQ(effect->SetTexture("nBlendFactor", a), D3DERR_INVALIDCALL);
    const SPlatformD3DXEffectInfo info = Inspect(effect);
    for (size_t i = 0; i < info.desc.parameters.size(); ++i) {
        const std::string& name = info.desc.parameters[i].name;
        // Looks at the whole parameter list, so a texture left behind in an unrelated slot would
        // be noticed as well.
        EXPECT_EQ(info.values[i].texture, name == "texEnv" ? b : nullptr) << name;
    }
    effect->Release();
    // The snapshot still names this texture but holds no reference, so the case's own is the one
    // left.
    EXPECT_EQ(References(b), 1u);
    a->Release();
    b->Release();
}

using EffectTechniques = CD3DXTest;

// A technique is valid when the shaders of all its passes fit the scripted vertex and pixel
// versions. The two are compared separately, so a high version of one does not make up for a low
// version of the other.
TEST_F(EffectTechniques, ValidityFollowsTheScriptedShaderVersions) {
    struct SCase {
        DWORD vs;
        DWORD ps;
        const char* expected;  // the first valid technique (a fixed-function pass is always valid)
    };
    // With vertex shaders 1.1 and pixel shaders 1.4, Two drops out because its pass B needs 2.0,
    // although its pass A would fit. With vertex shaders 1.0 even One fails, and PixelOnly is
    // found because it asks nothing of the vertex stage.
    const SCase cases[] = {
        {D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), "Three"},
        {D3DVS_VERSION(3, 0), D3DPS_VERSION(2, 0), "Two"},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(3, 0), "Two"},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), "Two"},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), "One"},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 1), "PixelOnly"},
        {D3DVS_VERSION(1, 0), D3DPS_VERSION(1, 1), "PixelOnly"},
        {D3DVS_VERSION(1, 0), D3DPS_VERSION(1, 0), "Fixed"},
    };
    // The techniques run from most to least demanding. The search takes the first valid one in
    // file order, so any other order would hide the demanding ones.
    const std::string source =
        "void VS() {} void PS() {}\n"
        "technique Three { pass A { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } "
        "}\n"
        "technique Two { pass A { VertexShader = compile vs_1_1 VS(); }"
        " pass B { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n"
        "technique One { pass A { VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_1_4 PS(); } "
        "}\n"
        "technique PixelOnly { pass A { PixelShader = compile ps_1_1 PS(); } }\n"
        "technique Fixed { pass A { } }\n";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.expected);
        SPlatformD3DXScript script;
        script.vertexShaderVersion = c.vs;
        script.pixelShaderVersion = c.ps;
        PlatformD3DXSetScript(script);
        ID3DXEffect* effect = Create("caps.fx", source);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(FirstValid(effect), c.expected);
        effect->Release();
    }
}

// The script is changed after the effect was compiled and still takes effect, so validity is
// worked out at each search and not stored with the effect.
TEST_F(EffectTechniques, ScriptedAnswerOverridesTheProfiles) {
    const std::string source =
        "void VS() {}\n"
        "technique High { pass A { VertexShader = compile vs_3_0 VS(); } }\n"
        "technique Low { pass A { VertexShader = compile vs_1_1 VS(); } }\n";
    ID3DXEffect* effect = Create("override.fx", source);
    ASSERT_NE(effect, nullptr);
    // The default script allows vs_1_1 but not vs_3_0, which the two overrides below rely on.
    EXPECT_EQ(FirstValid(effect), "Low");
    SPlatformD3DXScript script;
    // Low is ruled out by name and High by its profile, so nothing is left to find.
    script.techniqueValidity = {{"Low", false}};
    PlatformD3DXSetScript(script);
    EXPECT_EQ(FirstValid(effect), "");
    // The assignment replaces the former entry, so Low is valid again; High is found because it
    // stands first in the file.
    script.techniqueValidity = {{"High", true}};
    PlatformD3DXSetScript(script);
    EXPECT_EQ(FirstValid(effect), "High");
    effect->Release();
}

// Repeated searches, each given the last result, walk the valid techniques in file order. These
// have no passes, which counts as valid unless the script says otherwise.
TEST_F(EffectTechniques, SearchGoesOnAfterTheGivenTechnique) {
    const std::string source = "technique A { } technique B { } technique C { }";
    ID3DXEffect* effect = Create("three.fx", source);
    ASSERT_NE(effect, nullptr);
    SPlatformD3DXScript script;
    script.techniqueValidity = {{"B", false}};
    PlatformD3DXSetScript(script);
    // The last pointer starts non-null, so the null found later must have been written by the
    // search.
    D3DXHANDLE a = nullptr, c = nullptr, none = reinterpret_cast<D3DXHANDLE>(this);
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &a), D3D_OK);
    ASSERT_EQ(effect->FindNextValidTechnique(a, &c), D3D_OK);
    // Running out of techniques is no error: the call succeeds and hands back null, which ends a
    // caller's loop.
    ASSERT_EQ(effect->FindNextValidTechnique(c, &none), D3D_OK);
    EXPECT_EQ(none, nullptr);
    SPlatformD3DXHandleInfo info;
    ASSERT_TRUE(PlatformD3DXInspectHandle(c, &info));
    EXPECT_EQ(info.name, "C");
    D3DXHANDLE byName = nullptr;
    // The start point need not be valid itself. B is ruled out, yet the search goes on behind it
    // and finds C, with the same handle as before.
    EXPECT_EQ(effect->FindNextValidTechnique("B", &byName), D3D_OK);
    EXPECT_EQ(byName, c);
    EXPECT_EQ(effect->FindNextValidTechnique("D", &byName), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->FindNextValidTechnique(nullptr, nullptr), D3DERR_INVALIDCALL);

    // The source is identical, but it is a new object, so handles from the first effect are
    // refused here too.
    ID3DXEffect* other = Create("three.fx", source);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->FindNextValidTechnique(a, &byName), D3DERR_INVALIDCALL);
    EXPECT_EQ(other->SetTechnique(c), D3DERR_INVALIDCALL);
    other->Release();
    effect->Release();
}

using EffectPasses = CD3DXTest;

// Runs one effect through a fixed list of calls. Each step depends on the state left by those
// before it, so steps can't be reordered or removed on their own.
TEST_F(EffectPasses, PassLoopRefusesMisuse) {
    Write("two.fx", FxSource(FxEngineEffect(FX_SIMPLE, 2)));
    ID3DXEffect* effect = Open(Path("two.fx"));
    ASSERT_NE(effect, nullptr);
    UINT passes = 0;
    enum EStep { BEGIN, BEGIN_NULL, BEGIN_FLAGS, BEGIN_PASS, END_PASS, END, TECHNIQUE, LOST, RESET };
    struct SStep {
        EStep step;
        UINT value;
        HRESULT result;
    };
    // The three flags are the bits 1, 2 and 4, so the value 8 in the table is the first one
    // outside the mask.
    const DWORD allFlags = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;
    // Refused steps must leave the state unchanged. While the loop is open, a second Begin,
    // SetTechnique and OnLostDevice are refused; while a pass is open, so are another BeginPass
    // and End. Pass 1 may come before pass 0, but index 2 is out of range with two passes. After a
    // loss, Begin fails until OnResetDevice, and a loop without any pass may simply be ended.
    const SStep steps[] = {
        {BEGIN_PASS, 0, D3DERR_INVALIDCALL},
        {END_PASS, 0, D3DERR_INVALIDCALL},
        {END, 0, D3DERR_INVALIDCALL},
        {BEGIN_NULL, 0, D3DERR_INVALIDCALL},
        {BEGIN_FLAGS, 8, D3DERR_INVALIDCALL},
        {BEGIN_FLAGS, allFlags, D3D_OK},
        {BEGIN, 0, D3DERR_INVALIDCALL},
        {TECHNIQUE, 0, D3DERR_INVALIDCALL},
        {LOST, 0, D3DERR_INVALIDCALL},
        {BEGIN_PASS, 2, D3DERR_INVALIDCALL},
        {BEGIN_PASS, 1, D3D_OK},
        {BEGIN_PASS, 0, D3DERR_INVALIDCALL},
        {END, 0, D3DERR_INVALIDCALL},
        {END_PASS, 0, D3D_OK},
        {END_PASS, 0, D3DERR_INVALIDCALL},
        {BEGIN_PASS, 0, D3D_OK},
        {END_PASS, 0, D3D_OK},
        {END, 0, D3D_OK},
        {END, 0, D3DERR_INVALIDCALL},
        {LOST, 0, D3D_OK},
        {BEGIN, 0, D3DERR_INVALIDCALL},
        {RESET, 0, D3D_OK},
        {BEGIN, 0, D3D_OK},
        {END, 0, D3D_OK},
        {TECHNIQUE, 0, D3D_OK},
    };
    int index = 0;
    for (const SStep& s : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        HRESULT hr = E_FAIL;
        switch (s.step) {
            case BEGIN:
                hr = effect->Begin(&passes, 0);
                break;
            case BEGIN_NULL:
                hr = effect->Begin(nullptr, 0);
                break;
            case BEGIN_FLAGS:
                hr = effect->Begin(&passes, s.value);
                break;
            case BEGIN_PASS:
                hr = effect->BeginPass(s.value);
                break;
            case END_PASS:
                hr = effect->EndPass();
                break;
            case END:
                hr = effect->End();
                break;
            case TECHNIQUE:
                hr = effect->SetTechnique("T0");
                break;
            case LOST:
                hr = effect->OnLostDevice();
                break;
            case RESET:
                hr = effect->OnResetDevice();
                break;
        }
        EXPECT_EQ(hr, s.result);
        // The flags are visible only while the loop is open, so they have to be checked at this
        // step and not after the list.
        if (s.step == BEGIN_FLAGS && s.result == D3D_OK) {
            EXPECT_EQ(passes, 2u);
            EXPECT_EQ(Inspect(effect).beginFlags, allFlags);
        }
        // The index of the open pass is compared as signed, the type in which the snapshot holds
        // it.
        if (s.step == BEGIN_PASS && s.result == D3D_OK) {
            EXPECT_EQ(Inspect(effect).pass, static_cast<int32_t>(s.value));
        }
    }
    effect->Release();
}

// An effect with parameters alone compiles, but there is no technique to begin. The snapshot shows
// this as index -1, and a search succeeds with null.
TEST_F(EffectPasses, AnEffectWithoutTechniquesHasNoPassLoop) {
    ID3DXEffect* effect = Create("none.fx", "float a;");
    ASSERT_NE(effect, nullptr);
    UINT passes = 7;
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Inspect(effect).technique, -1);
    D3DXHANDLE next = reinterpret_cast<D3DXHANDLE>(this);
    EXPECT_EQ(effect->FindNextValidTechnique(nullptr, &next), D3D_OK);
    EXPECT_EQ(next, nullptr);
    effect->Release();
}

// The device trace adds the open effect pass to each draw, which ties a draw to the effect it was
// made under.
TEST_F(EffectPasses, DrawsNameThePassThatIsOpen) {
    Write("two.fx", FxSource(FxEngineEffect(FX_SIMPLE, 2)));
    ID3DXEffect* effect = Open(Path("two.fx"));
    ASSERT_NE(effect, nullptr);
    IDirect3DVertexBuffer9* buffer = nullptr;
    // 24 bytes with a stride of 8 make three vertices, just enough for the one triangle drawn per
    // pass.
    ASSERT_EQ(Device()->CreateVertexBuffer(24, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    ASSERT_EQ(Device()->SetStreamSource(0, buffer, 0, 8), D3D_OK);
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    for (UINT p = 0; p < passes; ++p) {
        ASSERT_EQ(effect->BeginPass(p), D3D_OK);
        ASSERT_EQ(Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        ASSERT_EQ(effect->EndPass(), D3D_OK);
    }
    ASSERT_EQ(effect->End(), D3D_OK);
    // Drawn after End and still inside the scene, so it must not carry the name of the last pass.
    ASSERT_EQ(Device()->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    // A pass still open when its effect goes ends with it.
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(1), D3D_OK);
    // Drops the last reference between BeginPass and EndPass. The draw after it must not refer to
    // the effect that is gone.
    effect->Release();
    ASSERT_EQ(Device()->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    ASSERT_EQ(Device()->EndScene(), D3D_OK);

    std::vector<std::string> draws;
    // Keeps the draw calls and cuts each one down to its last argument. The closing parenthesis of
    // the call stays on, which explains the one at the end of each expected string.
    for (const std::string& call : PlatformD3DTrace())
        if (call.rfind("DrawPrimitive(", 0) == 0) draws.push_back(call.substr(call.rfind(", ") + 2));
    EXPECT_EQ(draws, (std::vector<std::string>{"two.fx pass 0)", "two.fx pass 1)", "no pass)", "no pass)"}));
    buffer->Release();
}

using EffectTrace = CD3DXTest;

// Plays a whole frame as an engine would and compares the complete trace, so an extra, missing or
// misplaced entry fails the case.
TEST_F(EffectTrace, HoldsTheEngineCallsThatSucceedAmongTheDevice) {
    MakeFolder("FX");
    Write("FX/Tex1.fx", FxSource(FxEngineEffect(FX_TEX1, 2)));
    ID3DXEffectPool* pool = nullptr;
    ASSERT_EQ(D3DXCreateEffectPool(&pool), D3D_OK);
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(Device(), (m_strDir + "\\FX\\Tex1.fx").c_str(), nullptr, nullptr,
                                        D3DXSHADER_OPTIMIZATION_LEVEL3, pool, &effect, nullptr),
              D3D_OK);
    D3DXHANDLE technique = nullptr;
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
    ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
    const D3DXHANDLE wvp = effect->GetParameterByName(nullptr, "mxWorldViewProj");
    const D3DXMATRIX m = Matrix(0);
    IDirect3DBaseTexture9* texture = NewTexture();
    UINT passes = 0;
    EXPECT_EQ(effect->SetMatrix(wvp, &m), D3D_OK);
    EXPECT_EQ(effect->SetFloat(wvp, 1.0f), D3DERR_INVALIDCALL);  // refused: not recorded
    EXPECT_EQ(effect->SetTexture("texDiffuse", texture), D3D_OK);
    EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
    for (UINT p = 0; p < passes; ++p) {
        EXPECT_EQ(effect->BeginPass(p), D3D_OK);
        // A plain device call inside the pass shows that effect and device write to one trace in
        // the order of the calls.
        EXPECT_EQ(Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
        EXPECT_EQ(effect->EndPass(), D3D_OK);
    }
    EXPECT_EQ(effect->End(), D3D_OK);
    // Clearing the parameter gives the texture back, which leaves the case with the last reference
    // for the release at the end.
    EXPECT_EQ(effect->SetTexture("texDiffuse", nullptr), D3D_OK);
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
    EXPECT_EQ(effect->OnResetDevice(), D3D_OK);
    // Entries name the file without its folder and the handles by their names. Flags and states
    // appear as numbers: 32768 is D3DXSHADER_OPTIMIZATION_LEVEL3, 23 is D3DRS_ZFUNC and 4 is
    // D3DCMP_LESSEQUAL.
    EXPECT_EQ(PlatformD3DTrace(), (Calls{
                                      "D3DXCreateEffectPool()",
                                      "D3DXCreateEffectFromFileA(Tex1.fx, 32768)",
                                      "Tex1.fx: FindNextValidTechnique(NULL)",
                                      "Tex1.fx: SetTechnique(T0)",
                                      "Tex1.fx: GetParameterByName(NULL, mxWorldViewProj)",
                                      "Tex1.fx: SetMatrix(mxWorldViewProj)",
                                      "Tex1.fx: SetTexture(texDiffuse, texture)",
                                      "Tex1.fx: Begin(0)",
                                      "Tex1.fx: BeginPass(0)",
                                      "SetRenderState(23, 4)",
                                      "Tex1.fx: EndPass()",
                                      "Tex1.fx: BeginPass(1)",
                                      "SetRenderState(23, 4)",
                                      "Tex1.fx: EndPass()",
                                      "Tex1.fx: End()",
                                      "Tex1.fx: SetTexture(texDiffuse, NULL)",
                                      "Tex1.fx: OnLostDevice()",
                                      "Tex1.fx: OnResetDevice()",
                                  }));
    PlatformD3DClearTrace();
    // The 16 floats of the matrix lie one after another in memory, so the address of the first
    // serves as a float array.
    EXPECT_EQ(effect->SetFloatArray("mxWorldViewProj", &m.m[0][0], 16), D3D_OK);
    EXPECT_EQ(effect->SetMatrixArray("mxWorldViewProj", &m, 1), D3D_OK);
    // Passing a name directly adds no GetParameterByName entry; the lookup is recorded only when
    // the caller makes it.
    EXPECT_EQ(PlatformD3DTrace(), (Calls{"Tex1.fx: SetFloatArray(mxWorldViewProj, 16)",
                                         "Tex1.fx: SetMatrixArray(mxWorldViewProj, 1)"}));
    effect->Release();
    pool->Release();
    texture->Release();
}

// A forced result is tied to a function name and to a number of calls, and it is used up once it
// has been returned.
TEST_F(EffectTrace, ForcedResultsFallDueOnTheirCall) {
    ID3DXEffect* effect = Create("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
    ASSERT_NE(effect, nullptr);
    PlatformD3DClearTrace();
    // The 2 makes the second call from here fail; without a number, as for Begin, the very next
    // call is meant.
    PlatformD3DForceResult("ID3DXEffect::SetMatrix", E_FAIL, 2);
    PlatformD3DForceResult("ID3DXEffect::Begin", S_FALSE);
    const D3DXMATRIX one = Matrix(1), two = Matrix(2);
    EXPECT_EQ(effect->SetMatrix("mxWorldViewProj", &one), D3D_OK);
    EXPECT_EQ(effect->SetMatrix("mxWorldViewProj", &two), E_FAIL);
    EXPECT_EQ(Floats(effect, "mxWorldViewProj")[0], 1.0f);  // a forced failure does nothing
    // The same call as the one that failed now works, so the forced result applied just once.
    EXPECT_EQ(effect->SetMatrix("mxWorldViewProj", &two), D3D_OK);
    UINT passes = 0;
    EXPECT_EQ(effect->Begin(&passes, 0), S_FALSE);  // a forced success does the work
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(effect->End(), D3D_OK);
    // Five calls were made and four recorded: two SetMatrix, Begin and End. The forced failure is
    // left out like any other failed call, while S_FALSE counts as a success.
    EXPECT_EQ(PlatformD3DTrace().size(), 4u);

    PlatformD3DForceResult("D3DXCreateEffectPool", E_OUTOFMEMORY);
    ID3DXEffectPool* pool = reinterpret_cast<ID3DXEffectPool*>(this);
    EXPECT_EQ(D3DXCreateEffectPool(&pool), E_OUTOFMEMORY);
    // The forced failure still clears the out pointer, which started as a non-null dummy.
    EXPECT_EQ(pool, nullptr);
    effect->Release();
}

// Needs neither a device nor a folder, so it is a plain test without the fixture.
TEST(D3DXResults, InvalidDataHasItsRow) {
    // The value is a failure code with facility 0x876 and code 0x0B59, which is 2905. HRESULT is
    // signed, and the cast allows the comparison with the unsigned literal.
    EXPECT_EQ(static_cast<uint32_t>(D3DXERR_INVALIDDATA), 0x88760B59u);
    EXPECT_STREQ(PlatformResultName(D3DXERR_INVALIDDATA), "D3DXERR_INVALIDDATA");
    EXPECT_STRNE(PlatformResultDescription(D3DXERR_INVALIDDATA), "n/a");
}

}  // namespace
