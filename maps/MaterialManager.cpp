/*
 * Keeps the table from material names to engine material types that renderers look up. The table
 * is first filled with fixed-function types, and on an OpenGL driver with GLSL the entries are
 * then overwritten by shader materials, one by one as the driver accepts them. The shaders get
 * their per-draw values from callbacks, which read altitude, terrain radius and ambient light
 * through the functions in ShaderInputs.
 */
#include "maps/MaterialManager.h"

#include "maps/MapContext.h"
#include "maps/Shaders.h"
#include "maps/TerrainManager.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"

namespace altivue {

namespace {

using namespace irr::video;

struct ShaderMaterial {
    const char* name;
    const char* vertex;
    const char* fragment;
    E_MATERIAL_TYPE base;
};

}  // namespace

// Reads the inputs at draw time, not here, so the context must outlive the callbacks. The altitude
// falls back to 0 without a record. The ambient light function uses the device unchecked, which
// holds because callbacks are created only when a driver, and so a device, was found.
MaterialManager::MaterialManager(MapContext* context)
    : MaterialManager(
          context->device ? context->device->getVideoDriver() : nullptr,
          ShaderInputs{[context]() -> float {
                           const Altitude_Data* record = ownShipOf(context->sensorManager.get()).altitude().record();
                           return record ? static_cast<float>(record->altitude) : 0.0f;
                       },
                       {},
                       [context]() -> SColorf { return context->device->getSceneManager()->getAmbientLight(); }}) {}

MaterialManager::MaterialManager(IVideoDriver* driver, ShaderInputs inputs) {
    types_ = {
        {"Solid", EMT_SOLID},
        {"VertexAlpha", EMT_TRANSPARENT_VERTEX_ALPHA},
        {"TextureAlpha", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"Alpha", EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"AlphaRef", EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {"Aircraft", EMT_SOLID},
        {"Terrain", EMT_SOLID},
    };
    if (driver && driver->getDriverType() == EDT_OPENGL && driver->queryFeature(EVDF_ARB_GLSL) &&
        driver->getGPUProgrammingServices()) {
        // The context constructor leaves the radius empty on purpose: this default needs the
        // manager itself. It captures this, so the manager must stay in place while terrain is
        // drawn.
        if (!inputs.radius)
            inputs.radius = [this]() -> float {
                return terrainManager_ ? static_cast<float>(terrainManager_->getMeshRadius()) : 10000.0f;
            };
        addShaders(driver, inputs);
    }
}

void MaterialManager::forgetTerrainManager(const TerrainManager* terrain) {
    // Only the manager currently held is cleared, so a late call for an older one leaves its
    // replacement alone.
    if (terrainManager_ == terrain) terrainManager_ = nullptr;
}

MaterialManager::~MaterialManager() {
    // Each drop gives up the reference that new created; the driver holds its own. The checks
    // cover the path on which addShaders never ran.
    if (simpleCallback_) simpleCallback_->drop();
    if (aircraftCallback_) aircraftCallback_->drop();
    if (terrainCallback_) terrainCallback_->drop();
}

void MaterialManager::addShaders(IVideoDriver* driver, const ShaderInputs& inputs) {
    IGPUProgrammingServices* gpu = driver->getGPUProgrammingServices();
    const auto add = [&](const ShaderMaterial& m, IShaderConstantSetCallBack* callback) {
        const irr::s32 type = gpu->addHighLevelShaderMaterial(m.vertex, "main", EVST_VS_2_0, m.fragment, "main",
                                                              EPST_PS_2_0, callback, m.base, 0);
        // A shader the driver refused keeps the fixed-function type: -1 is no material to draw with.
        if (type >= 0) types_[m.name] = type;
        return type >= 0;
    };
    simpleCallback_ = new OGLES2SimpleCB(true, inputs.ambientLight);
    const ShaderMaterial simple[] = {
        {"Solid", shaders::kSimpleVertex, shaders::kSolidFragment, EMT_SOLID},
        {"VertexAlpha", shaders::kSimpleVertex, shaders::kVertexAlphaFragment, EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"TextureAlpha", shaders::kSimpleVertex, shaders::kTextureAlphaFragment, EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"Alpha", shaders::kSimpleVertex, shaders::kAlphaFragment, EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"AlphaRef", shaders::kSimpleVertex, shaders::kAlphaRefFragment, EMT_SOLID},
    };
    // The five simple materials share one callback. Their base type sets the blending: AlphaRef
    // sits on the solid type and is drawn unblended.
    for (const ShaderMaterial& m : simple) add(m, simpleCallback_);
    aircraftCallback_ = new OGLES2PlaneCB(inputs.ambientLight);
    add({"Aircraft", shaders::kAircraftVertex, shaders::kAircraftFragment, EMT_SOLID}, aircraftCallback_);
    terrainCallback_ = new OGLES2TerrainCB(inputs);
    terrainShader_ = add({"Terrain", shaders::kTerrainVertex, shaders::kTerrainFragment, EMT_TRANSPARENT_ALPHA_CHANNEL},
                         terrainCallback_);
}

irr::s32 MaterialManager::getMaterialType(const std::string& name) const {
    const auto found = types_.find(name);
    return found == types_.end() ? EMT_SOLID : found->second;
}

}  // namespace altivue
