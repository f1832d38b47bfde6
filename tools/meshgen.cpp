// Writes the program's meshes as .b3d files into a folder; the build puts them in the bundle's media/.
//
// Usage: meshgen OUTPUT_FOLDER. Each mesh is one function that fills a b3d::Model; kMeshes names them.

#include "tools/b3d/B3dWriter.h"

#include <algorithm>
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

// A box of one colour between two corners.
void addBoxAt(Model& model, std::int32_t group, const Point& low, const Point& high, const Color& color) {
    const float hx = (high[0] - low[0]) / 2, hy = (high[1] - low[1]) / 2, hz = (high[2] - low[2]) / 2;
    const std::size_t first = model.vertices.size();
    addBox(model, group, hx, hy, hz, {color, color, color, color, color, color});
    for (std::size_t i = first; i < model.vertices.size(); ++i)
        for (int k = 0; k < 3; ++k) model.vertices[i].position[k] += (low[k] + high[k]) / 2;
}

// A light aircraft from boxes, nose along noseZ (+1 or -1), wings along x with a span of 1, fin up. Body in
// the first brush, trim in the second.
void addAircraft(Model& model, float noseZ) {
    auto z = [noseZ](float v) { return v * noseZ; };
    auto box = [&](std::int32_t group, Point low, Point high) {
        const float z0 = z(low[2]), z1 = z(high[2]);
        addBoxAt(model, group, {low[0], low[1], std::min(z0, z1)}, {high[0], high[1], std::max(z0, z1)}, {1, 1, 1, 1});
    };
    box(0, {-0.06f, -0.06f, -0.42f}, {0.06f, 0.06f, 0.38f});   // fuselage
    box(0, {-0.5f, 0.0f, -0.02f}, {0.5f, 0.025f, 0.14f});      // wing
    box(0, {-0.18f, 0.0f, -0.42f}, {0.18f, 0.02f, -0.32f});    // tail plane
    box(0, {-0.012f, 0.02f, -0.42f}, {0.012f, 0.2f, -0.32f});  // fin
    box(1, {-0.045f, 0.02f, 0.12f}, {0.045f, 0.075f, 0.3f});   // canopy
    box(1, {-0.07f, -0.07f, 0.38f}, {0.07f, 0.07f, 0.42f});    // spinner
}

// The own aircraft: nose +z (the attitude's forward axis), up +y, span 1. The white body takes the status
// colour; the canopy and spinner stay dark blue.
Model plane() {
    Model model;
    model.nodeName = "plane";
    model.colors = false;
    model.brushes.push_back({"body", {1, 1, 1, 1}, 0.0f, 1, 0});
    model.brushes.push_back({"trim", {0.1f, 0.15f, 0.35f, 1}, 0.0f, 1, 0});
    model.groups.push_back({0, {}});
    model.groups.push_back({1, {}});
    addAircraft(model, 1.0f);
    return model;
}

// Other traffic: the same shape with its nose along -z, light blue, unlit.
Model traffic() {
    Model model;
    model.nodeName = "traffic";
    model.colors = false;
    model.brushes.push_back({"body", {0.53f, 0.64f, 1, 1}, 0.0f, 1, altivue::b3d::kFxFullBright});
    model.brushes.push_back({"trim", {0.2f, 0.25f, 0.5f, 1}, 0.0f, 1, altivue::b3d::kFxFullBright});
    model.groups.push_back({0, {}});
    model.groups.push_back({1, {}});
    addAircraft(model, -1.0f);
    return model;
}

// One route dot: a square frame of side 1 in the x-y plane, 0.05 deep, to be scaled to the route's
// tolerances and flown through.
Model rect() {
    constexpr float kBar = 0.08f, kDepth = 0.025f;
    Model model;
    model.nodeName = "rect";
    model.colors = false;
    model.textures.push_back({"white.png"});
    model.brushes.push_back({"dot", {1, 1, 1, 1}, 0.0f, 1, altivue::b3d::kFxNoCulling, 0});
    model.groups.push_back({0, {}});
    const Color white{1, 1, 1, 1};
    addBoxAt(model, 0, {-0.5f, 0.5f - kBar, -kDepth}, {0.5f, 0.5f, kDepth}, white);
    addBoxAt(model, 0, {-0.5f, -0.5f, -kDepth}, {0.5f, -0.5f + kBar, kDepth}, white);
    addBoxAt(model, 0, {-0.5f, -0.5f + kBar, -kDepth}, {-0.5f + kBar, 0.5f - kBar, kDepth}, white);
    addBoxAt(model, 0, {0.5f - kBar, -0.5f + kBar, -kDepth}, {0.5f, 0.5f - kBar, kDepth}, white);
    return model;
}

// A runway of width 1 and length 1 lying from z = -1 (the end it is landed from) to z = 0, 0.1 high; the
// second brush carries the runway number texture on a quad at the z = -1 end, to be read on the way in.
Model airport() {
    constexpr float kHeight = 0.1f, kLift = 0.002f;
    Model model;
    model.nodeName = "runway";
    model.colors = false;
    model.textures.push_back({"white.png"});
    model.brushes.push_back({"asphalt", {0.35f, 0.35f, 0.37f, 1}, 0.0f, 1, altivue::b3d::kFxFullBright});
    model.brushes.push_back({"number", {1, 1, 1, 1}, 0.0f, 1, altivue::b3d::kFxFullBright, 0});
    model.groups.push_back({0, {}});
    model.groups.push_back({1, {}});
    addBoxAt(model, 0, {-0.5f, 0.0f, -1.0f}, {0.5f, kHeight, 0.0f}, {0.35f, 0.35f, 0.37f, 1});
    const float y = kHeight + kLift;
    altivue::b3d::addQuad(
        model, 1, {Point{-0.4f, y, -0.86f}, Point{0.4f, y, -0.86f}, Point{0.4f, y, -0.97f}, Point{-0.4f, y, -0.97f}},
        {0, 1, 0}, {1, 1, 1, 1});
    return model;
}

// An obstacle: a square pyramid of base 1 standing on y = 0 with its top at y = 1, textured and coloured by
// the program.
Model obstruction() {
    Model model;
    model.nodeName = "obstruction";
    model.colors = false;
    model.textures.push_back({"white.png"});
    model.brushes.push_back({"obstacle", {1, 1, 1, 1}, 0.0f, 1, altivue::b3d::kFxNoCulling, 0});
    model.groups.push_back({0, {}});
    const Point top{0, 1, 0};
    const Point base[4] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        const Point& a = base[i];
        const Point& b = base[(i + 1) % 4];
        const float nx = (a[0] + b[0]) / 2, nz = (a[2] + b[2]) / 2;
        const auto first = static_cast<std::int32_t>(model.vertices.size());
        model.vertices.push_back({top, {nx, 0.5f, nz}, {1, 1, 1, 1}, {0.5f, 0.0f}});
        model.vertices.push_back({b, {nx, 0.5f, nz}, {1, 1, 1, 1}, {1.0f, 1.0f}});
        model.vertices.push_back({a, {nx, 0.5f, nz}, {1, 1, 1, 1}, {0.0f, 1.0f}});
        model.groups[0].triangles.push_back({first, first + 1, first + 2});
    }
    return model;
}

struct MeshEntry {
    const char* name;
    Model (*make)();
};

const MeshEntry kMeshes[] = {
    {"tablet", tablet}, {"plane", plane},     {"traffic", traffic},
    {"rect", rect},     {"airport", airport}, {"obstruction", obstruction},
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
