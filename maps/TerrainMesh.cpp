/*
 * Makes a flat square grid once, then rewrites its vertices each time the terrain around a new
 * position is wanted. A build picks a centre and a radius, draws the vertices in towards the
 * centre, asks the tile tree for a height per vertex at the density the grid has there, and
 * finally colours and lights the result. The vertex count and the indices stay as they were made,
 * so build needs a mesh created with the same grid size. Between builds only the last position is
 * remembered.
 */
#include "maps/TerrainMesh.h"

#include "core/Geo.h"
#include "maps/TerrainColor.h"
#include "maps/TerrainNode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace altivue {

namespace {

constexpr double kGroundDensity = 200.0;  // samples per km2 for the ground height under the aircraft
constexpr double kMaxHeightAboveGround = 4000.0;
constexpr double kMinRadius = 10000.0;

irr::scene::SMeshBuffer* bufferOf(irr::scene::SMesh* mesh) {
    return static_cast<irr::scene::SMeshBuffer*>(mesh->getMeshBuffer(0));
}

}  // namespace

TerrainMeshConfig TerrainMeshConfig::forDetailLevel(int level, bool shaders) {
    TerrainMeshConfig config;
    config.gridSize = level == 2 ? 182 : level == 1 ? 181 : 128;
    config.viewAngle = level == 2 || level == 1 ? 86.42f : 84.92f;
    config.shaders = shaders;
    return config;
}

// Lays the grid out over -1 to 1 in x and z, row 0 at z = 1. Indices have 16 bits, so gridSize
// must stay within 2 to 256; 182 gives 33,124 vertices and 65,522 triangles.
irr::scene::SMesh* createTerrainMesh(const TerrainMeshConfig& config) {
    using namespace irr;
    const int n = config.gridSize;
    auto* buffer = new scene::SMeshBuffer();
    buffer->Vertices.set_used(static_cast<u32>(n * n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const float x = 2.0f * c / (n - 1) - 1.0f, z = 1.0f - 2.0f * r / (n - 1);
            buffer->Vertices[static_cast<u32>(r * n + c)] = video::S3DVertex(
                x, 0.0f, z, 0.0f, 1.0f, 0.0f, video::SColor(0xFFFFFFFF), float(c) / (n - 1), float(r) / (n - 1));
        }

    struct Triangle {
        float distance;
        u16 a, b, c;
    };
    std::vector<Triangle> triangles;
    triangles.reserve(static_cast<std::size_t>((n - 1) * (n - 1) * 2));
    // Measured on the flat, even grid. build moves vertices but leaves the indices alone, so this
    // order is never computed again.
    const auto centroidDistance = [&](int a, int b, int c) {
        const core::vector3df sum = buffer->Vertices[static_cast<u32>(a)].Pos +
                                    buffer->Vertices[static_cast<u32>(b)].Pos +
                                    buffer->Vertices[static_cast<u32>(c)].Pos;
        return (sum / 3.0f).getLength();
    };
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int k = r * n + c;
            triangles.push_back({centroidDistance(k, k + 1, k + n), u16(k), u16(k + 1), u16(k + n)});
            triangles.push_back({centroidDistance(k + 1, k + n + 1, k + n), u16(k + 1), u16(k + n + 1), u16(k + n)});
        }
    // Farthest first, so the near triangles are drawn last (they fade over the far ones without depth trouble).
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const Triangle& x, const Triangle& y) { return x.distance > y.distance; });
    buffer->Indices.set_used(static_cast<u32>(triangles.size() * 3));
    u32 i = 0;
    for (const Triangle& t : triangles) {
        buffer->Indices[i++] = t.a;
        buffer->Indices[i++] = t.b;
        buffer->Indices[i++] = t.c;
    }
    buffer->recalculateBoundingBox();
    buffer->setHardwareMappingHint(scene::EHM_STATIC);
    buffer->setDirty();

    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    // The mesh took its own reference in addMeshBuffer; dropping this one leaves the mesh as the
    // buffer's only owner.
    buffer->drop();
    mesh->setBoundingBox(buffer->getBoundingBox());
    mesh->setDirty();
    return mesh;
}

// The height is capped above at 4000 m and the radius below at 10 km. With 84.92 degrees the
// tangent is about 11.25, so the radius stays at 10 km up to some 889 m and ends at about 45 km. A
// negative height also gives 10 km.
double TerrainMeshBuilder::radiusFor(double heightAboveGround) const {
    const double h = std::min(heightAboveGround, kMaxHeightAboveGround);
    return std::max(h * std::tan(toRadians(config_.viewAngle)), kMinRadius);
}

TerrainMeshResult TerrainMeshBuilder::build(irr::scene::SMesh* mesh, ITerrainNode* root, const Vector2d& position,
                                            double altitude) {
    using namespace irr;
    TerrainMeshResult result;
    result.centre = position;
    // The offset points back to the previous position, so its negated half lies ahead: after 600 m
    // of flight the centre is 300 m in front. previous_ keeps the real position, not the shifted
    // centre, so the shifts do not add up.
    if (havePrevious_) {
        const Vector3d offset =
            getLocalProjection(position.X, position.Y, previous_.X, previous_.Y, 0.0, kLocalHalfSize);
        result.centre = fromLocalCoordinates(Vector3d(-offset.X / 2, 0.0, -offset.Z / 2), position.X, position.Y);
    }
    previous_ = position;
    havePrevious_ = true;

    // Where there is no data the tree answers 0, and the altitude itself then counts as the height
    // above ground.
    const double ground = root->heightAt(position, kGroundDensity, true);
    const double radius = radiusFor(altitude - ground);
    result.radius = radius;

    const int n = config_.gridSize;
    const double s = config_.spacing;
    const double a = std::exp(-1.0 / (2.0 * s));
    const double halfGrid = n / 2.0;
    const double radiusKm = radius / 1000.0;
    // Samples per km2 at the centre. With a grid of 128, s = 0.4 and a radius of 10 km this is
    // 4096 / (100 * 0.8 * 0.7135), about 72; at d = 1 the factor a, about 0.287, brings it down to
    // about 21.
    const double densityScale = halfGrid * halfGrid / (radiusKm * radiusKm * 2.0 * s * (1.0 - a));
    scene::SMeshBuffer* buffer = bufferOf(mesh);
    video::S3DVertex* vertices = buffer->Vertices.pointer();

    float minimum = 40000.0f, maximum = -40000.0f;
    double sum = 0.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double u = 2.0 * c / (n - 1) - 1.0, v = 1.0 - 2.0 * r / (n - 1);
            double d = std::sqrt(u * u + v * v);
            // Maps 0 to 0 and 1 to 1 but pulls in what lies between: with s = 0.4, d = 0.5 becomes
            // about 0.353. Towards the corners t drops below zero, where the logarithm has no
            // value, so vertices outside the unit circle keep their even places. The lower bound
            // on rho also keeps a vertex at d = 0 from dividing by zero.
            const double t = d * (a - 1.0) + 1.0;
            if (t > 0.0001) {
                const double rho = -2.0 * s * std::log(t);
                if (rho > 0.0001 && rho < 0.9999) {
                    u *= rho / d;
                    v *= rho / d;
                    d = rho;
                }
            }
            const double density = std::exp(-d / (2.0 * s)) * densityScale;
            const Vector2d lonLat =
                fromLocalCoordinates(Vector3d(radius * u, 0.0, radius * v), result.centre.X, result.centre.Y);
            const float h = root->heightAt(Vector2d(wrap360(lonLat.X), foldLatitude(lonLat.Y)), density, true);
            vertices[r * n + c].Pos.set(float(radius * u), h, float(radius * v));
            minimum = std::min(minimum, h);
            maximum = std::max(maximum, h);
            sum += h;
        }
    const float mean = static_cast<float>(sum / (double(n) * n));
    // The colour ramp gets a span of at least 1 m and a top of at least 1: a plain at 300 m gives
    // 301, open sea gives 1.
    float top = maximum - minimum >= 1.0f ? maximum : minimum + 1.0f;
    top = std::max(top, 1.0f);

    // A pass of its own, since mean and top are known only once every height has been read.
    for (int k = 0; k < n * n; ++k)
        vertices[k].Color =
            video::SColor(terrainColor(float(altitude), vertices[k].Pos.Y, mean, top, false, false, config_.shaders));

    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int k = r * n + c;
            const core::vector3df& p = vertices[k].Pos;
            const int up = r > 0 ? k - n : k, left = c > 0 ? k - 1 : k;
            const int down = r + 1 < n ? k + n : k, right = c + 1 < n ? k + 1 : k;
            // The four faces around the vertex. A neighbour beyond the border is replaced by k
            // itself and its pairs are skipped, which leaves two faces on an edge and one in a
            // corner. Each face is normalized first, so large and small ones count the same.
            const int pairs[4][2] = {{up, left}, {left, down}, {down, right}, {right, up}};
            core::vector3df normal(0.0f, 0.0f, 0.0f);
            for (const auto& pair : pairs) {
                if (pair[0] == k || pair[1] == k) continue;
                normal -= (vertices[pair[1]].Pos - p).crossProduct(vertices[pair[0]].Pos - p).normalize();
            }
            vertices[k].Normal = normal.normalize();
            // Without shaders the light is baked into the vertex colour, capped at 255 per
            // channel.
            if (!config_.shaders) {
                const float b = terrainBrightness(vertices[k].Normal);
                video::SColor& color = vertices[k].Color;
                color.setRed(static_cast<u32>(std::min(color.getRed() * b, 255.0f)));
                color.setGreen(static_cast<u32>(std::min(color.getGreen() * b, 255.0f)));
                color.setBlue(static_cast<u32>(std::min(color.getBlue() * b, 255.0f)));
            }
        }

    buffer->BoundingBox = core::aabbox3df(float(-radius), minimum, float(-radius), float(radius), top, float(radius));
    buffer->setDirty(scene::EBT_VERTEX);
    mesh->setBoundingBox(buffer->BoundingBox);
    mesh->setDirty(scene::EBT_VERTEX);

    result.maxHeight = top;
    // Judged by the raw extremes, because top is at least 1 even over open sea.
    result.flat = std::fabs(maximum) < 0.0001f && std::fabs(minimum) < 0.0001f;
    return result;
}

}  // namespace altivue
