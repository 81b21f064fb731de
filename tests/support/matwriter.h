// Writer of material files (".mat") for tests and fuzz seeds: text with CR LF line ends,
// a header of magic, version, comment and shader type, then the body of the effect-file
// shaders, one labelled item a line. Every item is written as its text, so a case can
// write any value, label or fault.
// Depends on nothing but the standard library.
#pragma once

#include <string>

struct SMatMaterial {
    std::string magic = "MAT";
    std::string version = "1.00";
    std::string comment = "written by the material writer";
    std::string type = "Texture1";
    // Each item's label and text; the texture names are written between double quotes.
    std::string diffuseLabel = "Texture:";
    std::string diffuse = "Stone.bmp";
    // The item that versions from 1.005 on carry; not written when empty.
    std::string glossLabel = "Gloss:";
    std::string gloss;
    std::string addressULabel = "AddressU:";
    std::string addressU = "Wrap";
    std::string addressVLabel = "AddressV:";
    std::string addressV = "Wrap";
    std::string borderLabel = "Border:";
    std::string border = "0 0 0";  // blue, green, red
    std::string filterLabel = "Filter:";
    std::string filter = "1";
    std::string uRowLabel = "MatrixU:";
    std::string uRow = "1 0 0";
    std::string vRowLabel = "MatrixV:";
    std::string vRow = "0 1 0";
    // The two items of "EnvMapSkin" materials; written when env is set.
    bool env = false;
    std::string envLabel = "Env:";
    std::string envTexture = "Sky.bmp";
    std::string envMixLabel = "EnvMix:";
    std::string envMix = "0.5";
};

// The material of the type with the diffuse texture, and for "EnvMapSkin" its two
// further items.
SMatMaterial MatMaterial(const std::string& type, const std::string& diffuse = "Stone.bmp");

// The text of the file.
std::string MatSource(const SMatMaterial& material);
