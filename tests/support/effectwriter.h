// Writer of effect files (".fx") for tests and fuzz seeds: the engine's five effects with
// the parameters that its drawing classes take, effects described as plain data, and
// malformed sources with the message the reader gives for each.
// Depends on nothing but the standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SFxAnnotation {
    std::string type;  // string, float, int or bool
    std::string name;
    std::string value;  // written as given: a string with its quotes, a number, true
};

struct SFxParameter {
    std::string type;  // float4x4, texture, sampler2D, ...
    std::string name;
    uint32_t elements = 0;  // written as name[elements] when not 0
    std::string semantic;
    std::vector<SFxAnnotation> annotations;
    // For a sampler: the texture its state block binds (none when empty).
    std::string samplerTexture;
};

struct SFxTechnique {
    std::string name;
    uint32_t passes = 1;
    // The profiles every pass compiles; an empty one leaves that shader out.
    std::string vertexProfile = "vs_1_1";
    std::string pixelProfile = "ps_1_1";
};

struct SFxEffect {
    std::vector<SFxParameter> parameters;
    std::vector<SFxTechnique> techniques;
};

// The source: the parameters, the functions VS and PS, then the techniques, each pass
// named P0, P1, ... and compiling VS and PS.
std::string FxSource(const SFxEffect& effect);

// The engine's effect files.
enum EFxEngineEffect { FX_TEX1, FX_TEX1SKIN, FX_ENVSKIN, FX_SIMPLE, FX_SIMPLEDIFFUSE, FX_ENGINE_EFFECTS };
// "Tex1.fx", "Tex1Skin.fx", "EnvSkin.fx", "Simple.fx", "SimpleDiffuse.fx".
const char* FxEngineFileName(EFxEngineEffect which);
// The effect with the parameters its drawing classes take by name, in the order they
// fetch them, each texture with a sampler after it, and one technique "T0" of the
// given number of passes.
SFxEffect FxEngineEffect(EFxEngineEffect which, uint32_t passes = 1);
// The names that the drawing classes take handles of, in their order.
std::vector<std::string> FxEngineParameterNames(EFxEngineEffect which);

// A source that the reader refuses, with the fault it reports.
struct SFxMalformed {
    const char* what;
    std::string source;
    uint32_t line;
    uint32_t column;
    std::string message;
};
std::vector<SFxMalformed> FxMalformedSources();

// Writes the text to the file; false when it cannot.
bool WriteFxFile(const std::string& path, const std::string& source);
