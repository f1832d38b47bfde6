/*
 * Checks the terrain mesh from its empty grid to a filled landscape. createTerrainMesh lays out a
 * flat unit grid, and TerrainMeshBuilder::build then overwrites its vertices with metre offsets,
 * heights, normals and colours sampled from a terrain tree. Mesh and builder get the same config
 * in each test, so their grid sizes agree. The builder also remembers the last position between
 * builds, so the order of build and forgetPosition calls decides where the next mesh is centred.
 */
#include "maps/TerrainMesh.h"

#include "TerrainFixtures.h"
#include "core/Geo.h"
#include "maps/TerrainColor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace altivue;

namespace {

// Height in metres that rises 50 m per degree eastwards and ignores latitude: 100 at longitude 8,
// 150 at 9.
double ramp(double lon, double) {
    return 100.0 + 50.0 * (lon - 8.0);
}

// Owns the reference that createTerrainMesh returns and drops it once, so a copy of the holder
// would drop it twice. Pointers from buffer() are valid only while the holder lives.
struct MeshHolder {
    explicit MeshHolder(const TerrainMeshConfig& config) : mesh(createTerrainMesh(config)) {}
    ~MeshHolder() { mesh->drop(); }
    irr::scene::SMeshBuffer* buffer() const { return static_cast<irr::scene::SMeshBuffer*>(mesh->getMeshBuffer(0)); }
    irr::scene::SMesh* mesh;
};

}  // namespace

TEST(TerrainMesh, GridAndTriangleOrder) {
    const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(0, false);
    ASSERT_EQ(config.gridSize, 128);
    EXPECT_EQ(TerrainMeshConfig::forDetailLevel(1, false).gridSize, 181);
    EXPECT_EQ(TerrainMeshConfig::forDetailLevel(2, false).gridSize, 182);
    MeshHolder holder(config);
    irr::scene::SMeshBuffer* buffer = holder.buffer();
    const int n = config.gridSize;
    ASSERT_EQ(buffer->getVertexCount(), static_cast<irr::u32>(n * n));
    // Each of the 127 x 127 cells has two triangles of three indices: 96774 in all.
    ASSERT_EQ(buffer->getIndexCount(), static_cast<irr::u32>((n - 1) * (n - 1) * 6));
    const irr::video::S3DVertex& v = buffer->Vertices[static_cast<irr::u32>(n + 2)];  // row 1, column 2
    // Before a build, positions span -1 to 1, with columns running towards +X and rows towards -Z.
    // For n = 128 this vertex lies at X = 4/127 - 1 and Z = 1 - 2/127.
    EXPECT_FLOAT_EQ(v.Pos.X, 2.0f * 2 / (n - 1) - 1);
    EXPECT_FLOAT_EQ(v.Pos.Z, 1 - 2.0f / (n - 1));
    EXPECT_EQ(v.Normal, irr::core::vector3df(0, 1, 0));
    EXPECT_FLOAT_EQ(v.TCoords.X, 2.0f / (n - 1));
    EXPECT_EQ(buffer->getHardwareMappingHint_Vertex(), irr::scene::EHM_STATIC);
    // Farthest triangles first: the centroid distance never grows along the index buffer.
    float previous = 1e9f;
    for (irr::u32 i = 0; i < buffer->getIndexCount(); i += 3) {
        const irr::core::vector3df centroid =
            (buffer->Vertices[buffer->Indices[i]].Pos + buffer->Vertices[buffer->Indices[i + 1]].Pos +
             buffer->Vertices[buffer->Indices[i + 2]].Pos) /
            3.0f;
        ASSERT_LE(centroid.getLength(), previous + 1e-6f) << i;
        previous = centroid.getLength();
    }
    // With an even grid size the origin falls inside the middle cell, so the last triangle drawn
    // must lie within one cell width of it.
    EXPECT_LT(previous, 2.0f / (n - 1));
}

TEST(TerrainMesh, RadiusGrowsWithHeightAboveGround) {
    const TerrainMeshBuilder low(TerrainMeshConfig::forDetailLevel(0, false));
    const TerrainMeshBuilder high(TerrainMeshConfig::forDetailLevel(2, false));
    // 10000 m is the lower limit: at the factor seen on the next line, about 11.25 m of radius per
    // metre of height, 100 m would give only some 1125 m.
    EXPECT_DOUBLE_EQ(low.radiusFor(100), 10000.0);
    EXPECT_NEAR(low.radiusFor(1000), 11249, 1);
    EXPECT_NEAR(high.radiusFor(1000), 15984, 1);
    // Height stops adding to the radius at 4000 m or below.
    EXPECT_DOUBLE_EQ(high.radiusFor(10000), high.radiusFor(4000));
    EXPECT_DOUBLE_EQ(low.radiusFor(-50), 10000.0);
}

TEST(TerrainMesh, OverSeaTheMeshIsFlatAndLitFromAbove) {
    test::TerrainFolder terrain;
    terrain.open();
    for (const bool shaders : {false, true}) {
        const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(0, shaders);
        MeshHolder holder(config);
        TerrainMeshBuilder builder(config);
        const TerrainMeshResult result = builder.build(holder.mesh, terrain.root.get(), Vector2d(30, 10), 100);
        EXPECT_TRUE(result.flat);
        // Although every height is 0, the reported maximum is 1, which keeps the bounding box from
        // having zero thickness.
        EXPECT_EQ(result.maxHeight, 1.0f);
        EXPECT_DOUBLE_EQ(result.radius, 10000.0);
        const irr::core::aabbox3df box = holder.mesh->getBoundingBox();
        EXPECT_EQ(box.MinEdge, irr::core::vector3df(-10000, 0, -10000));
        EXPECT_EQ(box.MaxEdge, irr::core::vector3df(10000, 1, 10000));
        // Sea is blue, tinted since the aircraft is within 183 m of it unless the shader tints it.
        const irr::u32 ramp = terrainColor(100, 0, 0, 1, false, false, shaders);
        // Row 64, column 64 of the 128-wide grid, one of the four vertices around the centre.
        const irr::video::S3DVertex& middle = holder.buffer()->Vertices[64 * 128 + 64];
        EXPECT_EQ(middle.Pos.Y, 0.0f);
        EXPECT_TRUE(middle.Normal.equals(irr::core::vector3df(0, -1, 0)));
        const float b = terrainBrightness(irr::core::vector3df(0, -1, 0));
        const irr::video::SColor expected(ramp);
        // Without shaders the brightness is multiplied into the vertex colour, cut to a whole
        // number and capped at 255; with shaders the colour stays unlit.
        EXPECT_EQ(middle.Color.getRed(), shaders ? expected.getRed() : std::min(255u, irr::u32(expected.getRed() * b)));
        EXPECT_EQ(middle.Color.getGreen(),
                  shaders ? expected.getGreen() : std::min(255u, irr::u32(expected.getGreen() * b)));
        EXPECT_EQ(middle.Color.getAlpha(), 255u);
    }
}

TEST(TerrainMesh, HeightsFollowTheTerrainAndTheCentreLeadsTheAircraft) {
    test::TerrainFolder terrain;
    // Four leaves meeting at (9, 47) cover longitudes 8 to 10 and latitudes 46 to 48, so the whole
    // mesh around that corner has data.
    for (int west : {8, 9})
        for (int north : {47, 48}) terrain.writer.addLeaf(west, north, ramp);
    terrain.open(true);
    const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(0, true);
    MeshHolder holder(config);
    TerrainMeshBuilder builder(config);
    const Vector2d first(9.0, 47.0);
    TerrainMeshResult result = builder.build(holder.mesh, terrain.root.get(), first, 2000.0);
    EXPECT_EQ(result.centre, first);
    // Height counts from the ground below the centre: 2000 - 150 = 1850 m, giving a radius of
    // about 20.8 km, well above the lower limit.
    EXPECT_NEAR(result.radius, (2000.0 - ramp(9.0, 47.0)) * std::tan(toRadians(84.92)), 1.0);
    EXPECT_FALSE(result.flat);
    float maximum = -1e9f;
    int west = 0, east = 0;
    for (irr::u32 k = 0; k < holder.buffer()->getVertexCount(); ++k) {
        const irr::core::vector3df& p = holder.buffer()->Vertices[k].Pos;
        // Vertex X and Z are metres from the mesh centre, so they convert back to the longitude
        // and latitude whose height is expected.
        const Vector2d lonLat = fromLocalCoordinates(Vector3d(p.X, 0, p.Z), first.X, first.Y);
        ASSERT_NEAR(p.Y, ramp(lonLat.X, lonLat.Y), 3.0) << k;
        maximum = std::max(maximum, p.Y);
        // Terrain rising to the east: normals point down and lean west (where the whole metres of the heights
        // of a vertex's neighbours differ at all).
        const irr::core::vector3df& normal = holder.buffer()->Vertices[k].Normal;
        EXPECT_LT(normal.Y, -0.9f) << k;
        // A downward normal on ground rising towards +X has a positive X. Vertices whose
        // neighbours have equal heights give 0 and count for neither side.
        if (normal.X > 0.0f) ++west;
        if (normal.X < 0.0f) ++east;
    }
    EXPECT_GT(west, 1000);
    EXPECT_LT(east, west / 20);
    EXPECT_EQ(result.maxHeight, maximum);
    EXPECT_EQ(holder.mesh->getBoundingBox().MaxEdge.Y, maximum);
    // Vertices crowd towards the centre: the step from the centre outwards is smaller than near the edge.
    const auto x = [&](int c) { return holder.buffer()->Vertices[static_cast<irr::u32>(64 * 128 + c)].Pos.X; };
    EXPECT_LT(x(65) - x(64), (x(127) - x(126)) / 2);

    const Vector2d second(9.01, 47.0);
    result = builder.build(holder.mesh, terrain.root.get(), second, 2000.0);
    // The centre runs ahead by half the last move: 0.01 degrees east from 9.0 to 9.01 puts it at
    // 9.015.
    EXPECT_NEAR(result.centre.X, 9.015, 1e-6);
    EXPECT_NEAR(result.centre.Y, 47.0, 1e-6);
    builder.forgetPosition();
    result = builder.build(holder.mesh, terrain.root.get(), second, 2000.0);
    // With no remembered position there is no move to extend, so the centre is the given position
    // again, as in the first build.
    EXPECT_EQ(result.centre, second);
}
