// makesample: writes the sample level model, a walkable ground with holes.
//
//   makesample <output file>        (the repository's copy is samples/level.bmo)
//
// The ground is a 40 x 40 grid of 2 m squares, each split into two triangles, over
// gentle hills. Squares are left out for a building, a pond and two pillars, so the
// ground has walls inside as well as its outer border. The squares of a paved path form
// a second mesh with its own material. The output is the same on every run.
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/support/modelwriter.h"

namespace {

const int s_nSquares = 40;
const float s_fSquareSize = 2.0f;

bool IsHole(int x, int y) {
    if (x >= 6 && x < 14 && y >= 22 && y < 31) return true;  // building
    const float dx = static_cast<float>(x) + 0.5f - 27.0f;
    const float dy = static_cast<float>(y) + 0.5f - 14.0f;
    if (dx * dx + dy * dy < 5.5f * 5.5f) return true;  // pond
    if ((x == 20 || x == 21) && (y == 30 || y == 31)) return true;  // pillar
    if ((x == 32 || x == 33) && (y == 32 || y == 33)) return true;  // pillar
    return false;
}

bool IsPath(int x, int y) { return y == 19 || y == 20 || x == 18; }

float Height(float x, float y) { return 0.6f * std::sin(x / 9.0f) * std::cos(y / 11.0f); }

std::array<float, 3> Corner(int x, int y) {
    const float fx = static_cast<float>(x) * s_fSquareSize;
    const float fy = static_cast<float>(y) * s_fSquareSize;
    return {fx, fy, Height(fx, fy)};
}

SBmoVertex Vertex(int x, int y) {
    SBmoVertex v;
    v.afPosition = Corner(x, y);
    // Normal of the height field from its slope.
    const float e = 0.01f;
    const float fx = v.afPosition[0];
    const float fy = v.afPosition[1];
    const float sx = (Height(fx + e, fy) - Height(fx - e, fy)) / (2.0f * e);
    const float sy = (Height(fx, fy + e) - Height(fx, fy - e)) / (2.0f * e);
    const float r = 1.0f / std::sqrt(sx * sx + sy * sy + 1.0f);
    v.afNormal = {-sx * r, -sy * r, r};
    v.afUV = {fx / 8.0f, fy / 8.0f};
    return v;
}

// The two triangles of square (x, y), counter-clockwise seen from above.
void AddSquare(SBmoMesh& mesh, int x, int y) {
    const int a[6][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y}, {x + 1, y + 1}, {x, y + 1}};
    for (const auto& c : a) mesh.aVertices.push_back(Vertex(c[0], c[1]));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesample <output file>\n");
        return 2;
    }

    SBmoModel model;
    model.nVersion = 0x203;
    model.strName = "level";
    SBmoNode root;
    root.strName = "Level";
    SBmoNode ground;
    ground.strName = "Ground";
    SBmoNode paths;
    paths.strName = "Paths";
    root.aChildren = {ground, paths};
    model.aRoots = {root};

    SBmoMesh grass;
    grass.strMaterial = "Grass";
    grass.aNodeIndices = {1};
    SBmoMesh stone;
    stone.strMaterial = "Stone";
    stone.aNodeIndices = {2};
    for (int y = 0; y < s_nSquares; ++y)
        for (int x = 0; x < s_nSquares; ++x)
            if (!IsHole(x, y)) AddSquare(IsPath(x, y) ? stone : grass, x, y);
    model.aMeshes = {grass, stone};

    if (!WriteBmoFile(argv[1], model)) {
        std::fprintf(stderr, "makesample: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu triangles\n", argv[1], (grass.aVertices.size() + stone.aVertices.size()) / 3);
    return 0;
}
