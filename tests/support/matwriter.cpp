/*
 * Builds a material file as one string. MatMaterial fills in the defaults for a type, the caller
 * changes the fields it wants, and MatSource writes them in a fixed order without checking them.
 * There the env flag, not the type, decides whether the two environment items are written.
 */
#include "tests/support/matwriter.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Line(const std::string& label, const std::string& text) { return label + " " + text + "\r\n"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Lower(std::string text) {
    // The characters pass as unsigned char because std::tolower is undefined for most negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

SMatMaterial MatMaterial(const std::string& type, const std::string& diffuse) {
    SMatMaterial material;
    material.type = type;
    material.diffuse = diffuse;
    // Any letter case of the type matches, though the type itself is written as given.
    material.env = Lower(type) == "envmapskin";
    return material;
}

std::string MatSource(const SMatMaterial& m) {
    std::string text = m.magic + " " + m.version + "\r\n" + Quoted(m.comment) + "\r\n" + m.type + "\r\n";
    text += Line(m.diffuseLabel, Quoted(m.diffuse));
    if (!m.gloss.empty()) text += Line(m.glossLabel, m.gloss);
    text += Line(m.addressULabel, m.addressU);
    text += Line(m.addressVLabel, m.addressV);
    text += Line(m.borderLabel, m.border);
    text += Line(m.filterLabel, m.filter);
    text += Line(m.uRowLabel, m.uRow);
    text += Line(m.vRowLabel, m.vRow);
    if (m.env) {
        text += Line(m.envLabel, Quoted(m.envTexture));
        text += Line(m.envMixLabel, m.envMix);
    }
    return text;
}
