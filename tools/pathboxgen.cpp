// Writes media/rect.b3d, the template of the boxes of the 3D procedure path: four rails along the edges of a
// unit box around the origin (x across, y up, z along the course), which the path worker scales to the
// tolerances and the box length.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/ByteStream.h"

namespace {

using altivue::ByteWriter;
using Bytes = std::vector<std::uint8_t>;

constexpr float kRail = 0.06f;  // cross-section of a rail, in box units

Bytes chunk(const char* tag, const Bytes& payload) {
    ByteWriter out;
    for (int i = 0; i < 4; ++i) out.u8(static_cast<std::uint8_t>(tag[i]));
    out.s32(static_cast<std::int32_t>(payload.size()));
    Bytes bytes = out.data();
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pathboxgen OUTPUT.b3d\n");
        return 2;
    }
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    std::vector<Vertex> vertices;
    std::vector<std::int32_t> triangles;
    // One rail: a box from (x0, y0, -0.5) to (x1, y1, 0.5), six faces with their own normals.
    auto addBox = [&](float x0, float y0, float x1, float y1) {
        const float z0 = -0.5f, z1 = 0.5f;
        const float faces[6][4][3] = {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
                                      {{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}},
                                      {{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}},
                                      {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
                                      {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
                                      {{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}};
        const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        for (int f = 0; f < 6; ++f) {
            const auto base = static_cast<std::int32_t>(vertices.size());
            for (int v = 0; v < 4; ++v)
                vertices.push_back(
                    {faces[f][v][0], faces[f][v][1], faces[f][v][2], normals[f][0], normals[f][1], normals[f][2]});
            for (int i : {0, 1, 2, 0, 2, 3}) triangles.push_back(base + i);
        }
    };
    const float o = 0.5f, i = 0.5f - kRail;
    addBox(-o, -o, -i, o);  // left
    addBox(i, -o, o, o);    // right
    addBox(-i, i, i, o);    // top
    addBox(-i, -o, i, -i);  // bottom

    ByteWriter vrts;
    vrts.s32(1);  // flags: normals
    vrts.s32(0);  // no texture coordinate sets
    vrts.s32(0);
    for (const Vertex& v : vertices)
        for (float value : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) vrts.f32(value);
    ByteWriter tris;
    tris.s32(-1);  // no brush
    for (std::int32_t index : triangles) tris.s32(index);

    ByteWriter mesh;
    mesh.s32(-1);
    Bytes meshPayload = mesh.data();
    for (const Bytes& part : {chunk("VRTS", vrts.data()), chunk("TRIS", tris.data())})
        meshPayload.insert(meshPayload.end(), part.begin(), part.end());

    ByteWriter node;
    for (char c : std::string("rect")) node.u8(static_cast<std::uint8_t>(c));
    node.u8(0);
    for (float value : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) node.f32(value);
    Bytes nodePayload = node.data();
    const Bytes meshChunk = chunk("MESH", meshPayload);
    nodePayload.insert(nodePayload.end(), meshChunk.begin(), meshChunk.end());

    ByteWriter header;
    header.s32(1);  // version
    Bytes filePayload = header.data();
    const Bytes nodeChunk = chunk("NODE", nodePayload);
    filePayload.insert(filePayload.end(), nodeChunk.begin(), nodeChunk.end());
    const Bytes file = chunk("BB3D", filePayload);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
