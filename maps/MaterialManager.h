#pragma once
// Engine material types by name, so that drawing code never depends on whether shaders exist. On the OpenGL
// driver with GLSL the seven names are shader materials; on any other driver, or where a shader does not
// compile, they are the engine's fixed-function types.

#include "maps/ShaderCallbacks.h"

#include <irrlicht.h>

#include <map>
#include <memory>
#include <string>

namespace altivue {

class MapContext;
class TerrainManager;

class MaterialManager {
public:
    // The Terrain material reads the altitude of the sensors and the mesh radius of the terrain manager.
    explicit MaterialManager(MapContext* context);
    // Inputs left unset read the registered terrain manager (radius) or their defaults.
    MaterialManager(irr::video::IVideoDriver* driver, ShaderInputs inputs);
    ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    // The material type registered under the name; EMT_SOLID (0) for an unknown name.
    irr::s32 getMaterialType(const std::string& name) const;
    // True when the Terrain material is a shader (it then tints terrain near the aircraft itself).
    bool usesShaders() const { return terrainShader_; }
    // The terrain manager whose mesh the Terrain material draws (there is one at a time); until one is
    // registered the radius is 10000 m.
    void setTerrainManager(const TerrainManager* terrain) { terrainManager_ = terrain; }
    void forgetTerrainManager(const TerrainManager* terrain);

private:
    void addShaders(irr::video::IVideoDriver* driver, const ShaderInputs& inputs);

    std::map<std::string, irr::s32> types_;
    OGLES2SimpleCB* simpleCallback_ = nullptr;  // engine reference counted; one reference held here
    OGLES2PlaneCB* aircraftCallback_ = nullptr;
    OGLES2TerrainCB* terrainCallback_ = nullptr;
    bool terrainShader_ = false;
    const TerrainManager* terrainManager_ = nullptr;
};

}  // namespace altivue
