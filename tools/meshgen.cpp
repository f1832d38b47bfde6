// Writes the program's meshes as .b3d files into a folder; the build puts them in the bundle's media/.
//
// Usage: meshgen OUTPUT_FOLDER. Each mesh is one function that fills a b3d::Model; kMeshes names them.

#include "tools/b3d/B3dWriter.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

using altivue::b3d::Model;
using Color = std::array<float, 4>;
using Point = std::array<float, 3>;

// A box of half sizes hx, hy, hz around the origin, one colour per face (front is -z, facing a viewer on the
// negative z axis), every face clockwise as seen from outside.
struct BoxColors {
    Color front, back, right, left, top, bottom;
};

void addBox(Model& model, std::int32_t group, float hx, float hy, float hz, const BoxColors& c) {
    using altivue::b3d::addQuad;
    addQuad(model, group, {Point{-hx, hy, -hz}, Point{hx, hy, -hz}, Point{hx, -hy, -hz}, Point{-hx, -hy, -hz}},
            {0, 0, -1}, c.front);
    addQuad(model, group, {Point{hx, hy, hz}, Point{-hx, hy, hz}, Point{-hx, -hy, hz}, Point{hx, -hy, hz}}, {0, 0, 1},
            c.back);
    addQuad(model, group, {Point{hx, hy, -hz}, Point{hx, hy, hz}, Point{hx, -hy, hz}, Point{hx, -hy, -hz}}, {1, 0, 0},
            c.right);
    addQuad(model, group, {Point{-hx, hy, hz}, Point{-hx, hy, -hz}, Point{-hx, -hy, -hz}, Point{-hx, -hy, hz}},
            {-1, 0, 0}, c.left);
    addQuad(model, group, {Point{-hx, hy, hz}, Point{hx, hy, hz}, Point{hx, hy, -hz}, Point{-hx, hy, -hz}}, {0, 1, 0},
            c.top);
    addQuad(model, group, {Point{hx, -hy, hz}, Point{-hx, -hy, hz}, Point{-hx, -hy, -hz}, Point{hx, -hy, -hz}},
            {0, -1, 0}, c.bottom);
}

// The device: a flat box in the x-y plane, its screen on the -z face showing sky over ground, so that the
// model's facing, up side and turns can be told apart.
Model tablet() {
    constexpr float kHalfWidth = 1.0f, kHalfHeight = 0.7f, kHalfDepth = 0.06f, kBezel = 0.08f, kLift = 0.005f;
    const Color bezel{0.05f, 0.05f, 0.05f, 1.0f};
    const Color back{0.85f, 0.85f, 0.85f, 1.0f};
    const Color edge{0.6f, 0.65f, 0.75f, 1.0f};
    const Color sky{0.2f, 0.5f, 0.9f, 1.0f};
    const Color ground{0.55f, 0.35f, 0.15f, 1.0f};

    Model model;
    model.nodeName = "tablet";
    model.brushes.push_back(
        {"tablet", {1, 1, 1, 1}, 0.0f, 1, altivue::b3d::kFxFullBright | altivue::b3d::kFxVertexColors});
    model.groups.push_back({0, {}});
    addBox(model, 0, kHalfWidth, kHalfHeight, kHalfDepth, {bezel, back, edge, edge, edge, edge});

    const float x = kHalfWidth - kBezel, y = kHalfHeight - kBezel, z = -kHalfDepth - kLift;
    altivue::b3d::addQuad(model, 0, {Point{-x, y, z}, Point{x, y, z}, Point{x, 0, z}, Point{-x, 0, z}}, {0, 0, -1},
                          sky);
    altivue::b3d::addQuad(model, 0, {Point{-x, 0, z}, Point{x, 0, z}, Point{x, -y, z}, Point{-x, -y, z}}, {0, 0, -1},
                          ground);
    return model;
}

struct MeshEntry {
    const char* name;
    Model (*make)();
};

const MeshEntry kMeshes[] = {
    {"tablet", tablet},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const MeshEntry& mesh : kMeshes) {
        const std::string path = folder + "/" + mesh.name + ".b3d";
        if (!altivue::b3d::save(mesh.make(), path)) {
            std::fprintf(stderr, "meshgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
