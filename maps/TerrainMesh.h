#pragma once
// The 3D terrain mesh around the aircraft: an n x n grid whose vertices crowd towards the centre, heights
// from the tile tree, colours from the terrain ramp and normals for lighting. Meshes are made on the main
// thread; the terrain worker only rewrites the vertices of a mesh that nobody draws.

#include "core/Vector.h"

#include <irrlicht.h>

namespace altivue {

class ITerrainNode;

struct TerrainMeshConfig {
    int gridSize = 128;        // vertices per side
    float viewAngle = 84.92f;  // degrees
    float spacing = 0.4f;      // the crowding parameter s
    bool shaders = false;      // the Terrain material tints per fragment

    // Detail level 2 (HIGH), 1 (MEDIUM), anything else LOW.
    static TerrainMeshConfig forDetailLevel(int level, bool shaders);
};

// A mesh of one buffer with the configured grid, its triangles ordered farthest first; the caller owns one
// reference. Main thread only.
irr::scene::SMesh* createTerrainMesh(const TerrainMeshConfig& config);

struct TerrainMeshResult {
    float maxHeight = 0.0f;   // the top T
    bool flat = true;         // sea level or no data everywhere
    double radius = 10000.0;  // metres
    Vector2d centre;          // longitude, latitude
};

// Builds meshes for one sequence of positions: each build after the first is centred ahead of the aircraft
// by half the distance flown since the previous one.
class TerrainMeshBuilder {
public:
    explicit TerrainMeshBuilder(const TerrainMeshConfig& config) : config_(config) {}

    // Rewrites the mesh's vertices (positions, colours, normals) and bounding boxes; altitude in metres.
    TerrainMeshResult build(irr::scene::SMesh* mesh, ITerrainNode* root, const Vector2d& position, double altitude);
    // The next build is centred on the aircraft.
    void forgetPosition() { havePrevious_ = false; }
    const TerrainMeshConfig& getConfig() const { return config_; }
    // The mesh radius for a height above ground, metres.
    double radiusFor(double heightAboveGround) const;

private:
    TerrainMeshConfig config_;
    bool havePrevious_ = false;
    Vector2d previous_;
};

}  // namespace altivue
