#pragma once
// Writes static meshes in the Blitz3D .b3d chunk format that the engine's mesh loader reads.
//
// A chunk is a four-character tag, a little-endian int32 with the byte count of its content and the content.
// Layout written here:
//   BB3D  int32 version (1)
//     TEXS  { cstring file; int32 flags, blend; float x, y, scaleX, scaleY, rotation }*
//     BRUS  int32 textureCount; { cstring name; float r, g, b, a, shininess; int32 blend, fx;
//                                 int32 textureId[textureCount] }*
//     NODE  cstring name; float position[3], scale[3], rotation[4] (w, x, y, z)
//       MESH  int32 brushId
//         VRTS  int32 flags (1 normals, 2 colours), texCoordSets, texCoordSetSize;
//               { float x, y, z; [nx, ny, nz]; [r, g, b, a]; float u, v }*
//         TRIS  int32 brushId; { int32 a, b, c }*   (one chunk per brush)
// Coordinates are the engine's: left-handed, y up; a triangle is front-facing when its corners run clockwise
// as seen by the viewer.

#include "core/ByteStream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace altivue::b3d {

// Brush effect flags.
constexpr std::int32_t kFxFullBright = 1;    // not lit
constexpr std::int32_t kFxVertexColors = 2;  // vertex colours instead of the brush colour
constexpr std::int32_t kFxNoCulling = 16;

struct Vertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a in 0..1
    std::array<float, 2> uv{};
};

struct Texture {
    std::string file;
    std::int32_t flags = 1;  // colour
    std::int32_t blend = 2;  // multiply
};

struct Brush {
    std::string name;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    float shininess = 0.0f;
    std::int32_t blend = 1;
    std::int32_t fx = 0;
    std::int32_t texture = -1;  // index into Model::textures, -1 for none
};

// The triangles drawn with one brush.
struct TriangleGroup {
    std::int32_t brush = -1;
    std::vector<std::array<std::int32_t, 3>> triangles;
};

struct Model {
    std::string nodeName = "root";
    std::vector<Texture> textures;
    std::vector<Brush> brushes;
    std::vector<Vertex> vertices;
    std::vector<TriangleGroup> groups;
    bool normals = true;
    bool colors = true;
};

// Appends chunks to a byte buffer; end() writes the content size into the header of the innermost open chunk.
class ChunkWriter {
public:
    ByteWriter out{Endian::Little};

    void begin(const char (&tag)[5]) {
        out.bytes(tag, 4);
        open_.push_back(out.size());
        out.u32(0);
    }
    void end() {
        const std::size_t sizeAt = open_.back();
        open_.pop_back();
        const auto size = static_cast<std::uint32_t>(out.size() - sizeAt - 4);
        for (std::size_t i = 0; i < 4; ++i) out.data()[sizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    void cstring(const std::string& text) {
        out.string(text);
        out.u8(0);
    }
    template <std::size_t N>
    void floats(const std::array<float, N>& values) {
        for (float v : values) out.f32(v);
    }

private:
    std::vector<std::size_t> open_;
};

inline std::vector<std::uint8_t> write(const Model& model) {
    ChunkWriter w;
    w.begin("BB3D");
    w.out.s32(1);

    if (!model.textures.empty()) {
        w.begin("TEXS");
        for (const Texture& t : model.textures) {
            w.cstring(t.file);
            w.out.s32(t.flags);
            w.out.s32(t.blend);
            w.floats(std::array<float, 5>{0.0f, 0.0f, 1.0f, 1.0f, 0.0f});
        }
        w.end();
    }

    if (!model.brushes.empty()) {
        const std::int32_t textureCount = model.textures.empty() ? 0 : 1;
        w.begin("BRUS");
        w.out.s32(textureCount);
        for (const Brush& b : model.brushes) {
            w.cstring(b.name);
            w.floats(b.color);
            w.out.f32(b.shininess);
            w.out.s32(b.blend);
            w.out.s32(b.fx);
            if (textureCount) w.out.s32(b.texture);
        }
        w.end();
    }

    w.begin("NODE");
    w.cstring(model.nodeName);
    w.floats(std::array<float, 3>{0.0f, 0.0f, 0.0f});
    w.floats(std::array<float, 3>{1.0f, 1.0f, 1.0f});
    w.floats(std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f});

    w.begin("MESH");
    w.out.s32(-1);
    w.begin("VRTS");
    w.out.s32((model.normals ? 1 : 0) | (model.colors ? 2 : 0));
    w.out.s32(1);
    w.out.s32(2);
    for (const Vertex& v : model.vertices) {
        w.floats(v.position);
        if (model.normals) w.floats(v.normal);
        if (model.colors) w.floats(v.color);
        w.floats(v.uv);
    }
    w.end();
    for (const TriangleGroup& group : model.groups) {
        w.begin("TRIS");
        w.out.s32(group.brush);
        for (const auto& t : group.triangles)
            for (std::int32_t index : t) w.out.s32(index);
        w.end();
    }
    w.end();  // MESH
    w.end();  // NODE
    w.end();  // BB3D
    return w.out.data();
}

// Writes the model to a file; false when the file cannot be written completely.
inline bool save(const Model& model, const std::string& path) {
    const std::vector<std::uint8_t> bytes = write(model);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
}

// Adds a flat quad of one colour: corners a, b, c, d clockwise as seen from the side it faces.
inline void addQuad(Model& model, std::int32_t group, const std::array<std::array<float, 3>, 4>& corners,
                    const std::array<float, 3>& normal, const std::array<float, 4>& color) {
    const auto first = static_cast<std::int32_t>(model.vertices.size());
    static const std::array<std::array<float, 2>, 4> kUv{{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    for (std::size_t i = 0; i < 4; ++i) model.vertices.push_back(Vertex{corners[i], normal, color, kUv[i]});
    auto& triangles = model.groups[static_cast<std::size_t>(group)].triangles;
    triangles.push_back({first, first + 1, first + 2});
    triangles.push_back({first, first + 2, first + 3});
}

}  // namespace altivue::b3d
