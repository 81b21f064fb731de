/*
 * Builds .fx source text from plain effect data and supplies the data to feed it. FxEngineEffect
 * fills an SFxEffect for one of the engine's effects, FxSource turns such a structure into text,
 * and WriteFxFile puts text on disk. FxEngineParameterNames gives the names a test can look up in
 * the result, without the samplers. FxMalformedSources bypasses FxSource and holds its broken
 * texts ready-made, each with the place and message expected for it. Nothing here checks an
 * effect, so a caller can also describe one that makes no sense.
 */
#include "tests/support/effectwriter.h"

#include <cstdio>

namespace {

// Indexed by EFxEngineEffect, so the order has to follow the enumerators. The array's size is
// FX_ENGINE_EFFECTS: an effect added to the enum without a name here would leave a null pointer at
// the end.
const char* const l_astrFileNames[FX_ENGINE_EFFECTS] = {"Tex1.fx", "Tex1Skin.fx", "EnvSkin.fx", "Simple.fx",
                                                        "SimpleDiffuse.fx"};

// Skipped by the reader, but written as such a file would be.
const char* const l_strFunctions =
    "void VS(float4 pos : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0,\n"
    "        out float4 oPos : POSITION, out float4 oColour : COLOR0, out float2 oUV : TEXCOORD0)\n"
    "{\n"
    "    oPos = mul(pos, mxWorldViewProj);\n"
    "    oColour = colour;\n"
    "    oUV = uv;\n"
    "}\n"
    "\n"
    "float4 PS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0\n"
    "{\n"
    "    /* { unbalanced in a comment */ return colour;\n"
    "}\n";

// The defaults describe a plain variable: 0 elements means no brackets and an empty semantic means
// no colon in FxSource. Annotations and samplerTexture stay empty for the caller to fill.
SFxParameter Parameter(const char* type, const char* name, uint32_t elements = 0, const char* semantic = "") {
    SFxParameter p;
    p.type = type;
    p.name = name;
    p.elements = elements;
    p.semantic = semantic;
    return p;
}

// A texture with a UI name and the sampler that reads it.
void AddTexture(SFxEffect* effect, const char* name, const char* sampler, const char* uiName) {
    // The texture has to go in ahead of its sampler, because parameters are written in vector
    // order and a sampler that names a texture declared later is refused.
    SFxParameter texture = Parameter("texture", name);
    // FxSource writes annotation values as they are, so the quotes have to be part of the value:
    // Diffuse is stored as "Diffuse" with both quote marks.
    texture.annotations.push_back({"string", "UIName", std::string("\"") + uiName + "\""});
    effect->parameters.push_back(texture);
    SFxParameter s = Parameter("sampler2D", sampler);
    s.samplerTexture = name;
    effect->parameters.push_back(s);
}

// Adds five parameters whose order matches the end of the skinned effects' lists in
// FxEngineParameterNames. Change both together.
void AddLights(SFxEffect* effect) {
    for (const char* name : {"lightDir1", "lightDir2", "lightColor1", "lightColor2"})
        effect->parameters.push_back(Parameter("float3", name));
    effect->parameters.push_back(Parameter("float4", "AmbientAndAlpha"));
}

}  // namespace

// Strings are copied without checks or escaping, so the text is only as valid as the data. A
// parameter of type float4x4, name mxBone and 4 elements becomes "float4x4 mxBone[4];". Semantic,
// annotations and sampler state follow the name in that order, each left out when empty.
std::string FxSource(const SFxEffect& effect) {
    std::string text = "// Written by the test effect writer.\n";
    for (const SFxParameter& p : effect.parameters) {
        text += p.type + " " + p.name;
        // 0 stands for a variable that is no array. It can't be written as a count, since "[0]" is
        // refused by the reader.
        if (p.elements) text += "[" + std::to_string(p.elements) + "]";
        if (!p.semantic.empty()) text += " : " + p.semantic;
        if (!p.annotations.empty()) {
            text += "\n<\n";
            for (const SFxAnnotation& a : p.annotations)
                text += "    " + a.type + " " + a.name + " = " + a.value + ";\n";
            text += ">";
        }
        // The state block goes between the declaration and its closing semicolon, which the line
        // after it adds for every kind of parameter.
        if (!p.samplerTexture.empty())
            text += " = sampler_state\n{\n    Texture = <" + p.samplerTexture + ">;\n}";
        text += ";\n";
    }
    text += "\n";
    // The functions have to come before the techniques: a pass that compiles a function declared
    // further down is refused as using an undeclared one. They are written for every effect, even
    // one without techniques.
    text += l_strFunctions;
    for (const SFxTechnique& t : effect.techniques) {
        text += "\ntechnique " + t.name + "\n{\n";
        // Passes are numbered from 0, so 2 passes give P0 and P1. With 0 passes the technique is
        // still written, with an empty body.
        for (uint32_t i = 0; i < t.passes; ++i) {
            text += "    pass P" + std::to_string(i) + "\n    {\n";
            // Each shader is decided on its own, so a pass can have one, both or neither. With
            // both profiles empty, the pass is an empty block.
            if (!t.vertexProfile.empty())
                text += "        VertexShader = compile " + t.vertexProfile + " VS();\n";
            if (!t.pixelProfile.empty())
                text += "        PixelShader = compile " + t.pixelProfile + " PS();\n";
            text += "    }\n";
        }
        text += "}\n";
    }
    return text;
}

// The value indexes the table directly, so it has to be one of the five effects and not the count
// FX_ENGINE_EFFECTS.
const char* FxEngineFileName(EFxEngineEffect which) {
    return l_astrFileNames[which];
}

// Every effect starts with the transform matrix, and all but FX_SIMPLEDIFFUSE add the diffuse
// texture with its sampler. FX_TEX1SKIN comes to 9 parameters: the matrix, 2 for the texture, the
// bones and 5 for the lights. FxEngineParameterNames lists 8 for it, as it omits sDiffuse. For
// FX_ENVSKIN the numbers are 13 and 11.
SFxEffect FxEngineEffect(EFxEngineEffect which, uint32_t passes) {
    SFxEffect effect;
    effect.parameters.push_back(Parameter("float4x4", "mxWorldViewProj", 0, "WORLDVIEWPROJECTION"));
    if (which != FX_SIMPLEDIFFUSE) AddTexture(&effect, "texDiffuse", "sDiffuse", "Diffuse");
    // The order of the calls in both branches is the order of the declarations in the file, so
    // moving one also moves the parameter away from its place in FxEngineParameterNames.
    if (which == FX_ENVSKIN) {
        AddTexture(&effect, "texEnv", "sEnv", "Environment");
        effect.parameters.push_back(Parameter("float4x4", "mxBone", 4));
        effect.parameters.push_back(Parameter("float4x4", "mxTexGen"));
        // Built apart from the push_back because Parameter takes no annotations. The limits are
        // text, and reach the source exactly as spelt here.
        SFxParameter blend = Parameter("float", "nBlendFactor");
        blend.annotations = {{"float", "UIMin", "0"}, {"float", "UIMax", "1.0"}};
        effect.parameters.push_back(blend);
        AddLights(&effect);
    } else if (which == FX_TEX1SKIN) {
        effect.parameters.push_back(Parameter("float4x4", "mxBone", 4));
        AddLights(&effect);
    }
    // The profiles are left at the structure's defaults, so every pass compiles both shaders, with
    // vs_1_1 and ps_1_1.
    SFxTechnique technique;
    technique.name = "T0";
    technique.passes = passes;
    effect.techniques.push_back(technique);
    return effect;
}

// Written out by hand and not derived from FxEngineEffect, so a test that compares the two notices
// when one changes alone. A new parameter has to be added in both.
std::vector<std::string> FxEngineParameterNames(EFxEngineEffect which) {
    switch (which) {
        case FX_TEX1:
        case FX_SIMPLE:
            return {"mxWorldViewProj", "texDiffuse"};
        case FX_TEX1SKIN:
            return {"mxWorldViewProj", "texDiffuse",  "mxBone",      "lightDir1",
                    "lightDir2",       "lightColor1", "lightColor2", "AmbientAndAlpha"};
        case FX_ENVSKIN:
            return {"mxWorldViewProj", "texDiffuse",   "texEnv",         "mxBone",
                    "mxTexGen",        "nBlendFactor", "lightDir1",      "lightDir2",
                    "lightColor1",     "lightColor2",  "AmbientAndAlpha"};
        // Covers FX_SIMPLEDIFFUSE, which has no texture. An effect added to the enum would land
        // here too until it gets its own case.
        default:
            return {"mxWorldViewProj"};
    }
}

std::vector<SFxMalformed> FxMalformedSources() {
    // Longer than the 40 characters that the reader quotes from a token, so the expected message
    // ends in "...".
    const std::string longName(60, 'x');
    const std::string vs = "void VS() {}\n";
    // Sources that contain a zero byte are built with an explicit length, as the string would
    // otherwise end at that byte. Editing such a text means counting again: "float a;" and its
    // zero are 9 bytes.
    return {
        {"a missing semicolon", "float4x4 m\ntexture t;", 2, 1, "expected ';', found 'texture'"},
        {"an unknown type", "float5 m;", 1, 1, "expected a type or 'technique', found 'float5'"},
        {"a long token, quoted cut", longName + ";", 1, 1,
         "expected a type or 'technique', found '" + std::string(40, 'x') + "...'"},
        {"a parameter declared twice", "float a;\nfloat a;", 2, 7, "redefinition of 'a'"},
        {"a function named as a parameter", "float a;\nvoid a() {}", 2, 6, "redefinition of 'a'"},
        {"a reserved word as a name", "float pass;", 1, 7, "expected a name, found 'pass'"},
        {"a void parameter", "void a;", 1, 1, "a parameter cannot be void"},
        {"an initial value", "float a = 1;", 1, 9, "initial values are not supported"},
        {"too many elements", "float a[65537];", 1, 9, "element count must be from 1 to 65536"},
        {"no elements", "float a[0];", 1, 9, "element count must be from 1 to 65536"},
        {"numbers beyond the effect's limit", "float4x4 a[65536]; float b;", 1, 20,
         "the parameters hold more than 1048576 numbers"},
        {"a count of many digits", "float a[99999999999999999999];", 1, 9,
         "element count must be from 1 to 65536"},
        {"a fractional count", "float a[2.0];", 1, 9, "expected an element count, found '2.0'"},
        {"an array of textures", "texture t[2];", 1, 10, "arrays of textures and samplers are not supported"},
        {"a number run into letters", "float a[4x];", 1, 9, "bad number"},
        {"an exponent without digits", "float a[1e];", 1, 9, "bad number"},
        {"an annotation of a vector type", "float a < float2 b = 1; >;", 1, 11,
         "unsupported annotation type 'float2'"},
        {"an int annotation with a fraction", "float a < int b = 1.5; >;", 1, 19,
         "expected an integer, found '1.5'"},
        {"a string annotation with a number", "float a < string b = 1; >;", 1, 22,
         "expected a string, found '1'"},
        {"an annotation declared twice", "float a < int b = 1; int b = 2; >;", 1, 26,
         "redefinition of annotation 'b'"},
        {"a string over a line end", "texture t < string a = \"x\n\"; >;", 1, 24, "unterminated string"},
        {"control characters in a quoted string", std::string("float a < int b = \"x\0\ty\x7F\"; >;", 29), 1,
         19, "expected an integer, found \"x??y?\""},
        {"a sampler of a number", "float a;\nsampler s = sampler_state { Texture = <a>; };", 2, 40,
         "'a' is not a texture parameter"},
        {"a sampler of a texture declared later", "sampler s = sampler_state { Texture = <t>; };\ntexture t;",
         1, 40, "'t' is not a texture parameter"},
        {"another sampler state", "texture t;\nsampler s = sampler_state { MinFilter = Linear; };", 2, 29,
         "unsupported sampler state 'MinFilter'"},
        {"a sampler's texture set twice",
         "texture t;\nsampler s = sampler_state { Texture = <t>; Texture = (t); };", 2, 44,
         "sampler state 'Texture' is set twice"},
        {"a mismatched texture bracket", "texture t;\nsampler s = sampler_state { Texture = <t); };", 2, 41,
         "expected '>', found ')'"},
        {"a function returning a texture", "texture f() { }", 1, 1, "a function cannot return 'texture'"},
        {"an unclosed function body", "float4 PS() : COLOR0 { return 0;", 1, 33,
         "unexpected end of the file: '{' at (1,22) is not closed"},
        {"an unclosed parameter list", "float4 VS(float a { }", 1, 22,
         "unexpected end of the file: '(' at (1,10) is not closed"},
        {"an unterminated comment", "float a; /* x", 1, 10, "unterminated comment"},
        {"a preprocessor line", "float a;\n  #include \"a.fx\"", 2, 3,
         "preprocessor directives are not supported"},
        {"a stray character", "float a; @", 1, 10, "unexpected character '@'"},
        {"a zero byte", std::string("float a;\0", 9), 1, 9, "unexpected character 0x00"},
        {"a byte above ASCII", "float a;\n\xC3\xA9", 2, 1, "unexpected character 0xC3"},
        {"a technique declared twice", "technique T { }\ntechnique T { }", 2, 11,
         "redefinition of technique 'T'"},
        {"a pass without a name", "technique T { pass { } }", 1, 20, "expected a pass name, found '{'"},
        {"a technique cut short", "technique T { pass P {", 1, 23,
         "expected a pass state or '}', found the end of the file"},
        {"another pass state", "technique T { pass P { ZEnable = true; } }", 1, 24,
         "unsupported pass state 'ZEnable'"},
        {"an undeclared function", "technique T { pass P { VertexShader = compile vs_2_0 VS(); } }", 1, 54,
         "undeclared function 'VS'"},
        {"a function declared after the pass",
         "technique T { pass P { VertexShader = compile vs_2_0 VS(); } }\n" + vs, 1, 54,
         "undeclared function 'VS'"},
        {"an unknown profile", vs + "technique T { pass P { VertexShader = compile vs_4_0 VS(); } }", 2, 47,
         "unknown shader profile 'vs_4_0'"},
        {"a vertex profile for a pixel shader",
         vs + "technique T { pass P { PixelShader = compile vs_2_0 VS(); } }", 2, 46,
         "'vs_2_0' is not a pixel shader profile"},
        {"a shader without compile", vs + "technique T { pass P { VertexShader = VS; } }", 2, 39,
         "expected 'compile', found 'VS'"},
        {"a shader set twice",
         vs + "technique T { pass P { VertexShader = compile vs_1_1 VS(); vertexshader = compile vs_1_1 "
              "VS(); } }",
         2, 60, "pass state 'VertexShader' is set twice"},
    };
}

// Binary mode keeps the bytes as given: text mode on Windows would turn each "\n" into "\r\n". An
// existing file is replaced, and an empty source gives an empty file and true. After a failed
// write a partial file may remain.
bool WriteFxFile(const std::string& path, const std::string& source) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(source.data(), 1, source.size(), file) == source.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered data may only reach the disk, and fail to, at this point.
    return std::fclose(file) == 0 && written;
}
