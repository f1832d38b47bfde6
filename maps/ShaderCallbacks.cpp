/*
 * Feeds the shader programs their uniforms in two steps. OnSetMaterial keeps the values of the
 * material being set, and OnSetConstants then sends them together with the driver's current
 * transforms. Ambient light, altitude and radius are asked for through the stored functions at
 * each call, so the shaders follow the program without being told of changes. The uniform names
 * here have to match those declared in the shader sources.
 */
#include "maps/ShaderCallbacks.h"

namespace altivue {

namespace {

using irr::core::matrix4;
using irr::video::ETS_PROJECTION;
using irr::video::ETS_VIEW;
using irr::video::ETS_WORLD;

void toFloats(irr::video::SColor color, float out[4]) {
    out[0] = color.getRed() / 255.0f;
    out[1] = color.getGreen() / 255.0f;
    out[2] = color.getBlue() / 255.0f;
    out[3] = color.getAlpha() / 255.0f;
}

}  // namespace

// Under uneven scaling the world matrix itself would tilt normals off their surfaces: a stretch by
// 2 along x has to halve a normal's x. A world that cannot be inverted, such as one scaled to zero
// on an axis, is returned as it is.
matrix4 normalMatrix(const matrix4& world) {
    matrix4 inverse;
    if (!world.getInverse(inverse)) return world;
    return inverse.getTransposed();
}

void OGLES2SimpleCB::OnSetMaterial(const irr::video::SMaterial& material) {
    // Thickness becomes the point size, so zero or a negative value falls back to 1.
    thickness_ = material.Thickness > 0.0f ? material.Thickness : 1.0f;
    toFloats(material.AmbientColor, ambient_);
    toFloats(material.EmissiveColor, emissive_);
}

void OGLES2SimpleCB::OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32) {
    irr::video::IVideoDriver* driver = services->getVideoDriver();
    // The rightmost matrix acts first: a vertex goes from model to world, then to view, then to
    // clip space.
    const matrix4 wvp =
        driver->getTransform(ETS_PROJECTION) * driver->getTransform(ETS_VIEW) * driver->getTransform(ETS_WORLD);
    services->setVertexShaderConstant("uWVPMatrix", wvp.pointer(), 16);
    const irr::video::SColorf light = ambientLight_ ? ambientLight_() : irr::video::SColorf(0, 0, 0, 1);
    const float globalAmbient[4] = {light.r, light.g, light.b, light.a};
    services->setVertexShaderConstant("uGlobalAmbient", globalAmbient, 4);
    services->setVertexShaderConstant("uMaterialAmbient", ambient_, 4);
    services->setVertexShaderConstant("uMaterialEmissive", emissive_, 4);
    services->setVertexShaderConstant("uThickness", &thickness_, 1);
    // Skipped for the aircraft material, whose fragment shader declares no sampler.
    if (usesTexture_) services->setPixelShaderConstant("uTextureUnit0", &textureUnit_, 1);
}

void OGLES2PlaneCB::OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32 userData) {
    OGLES2SimpleCB::OnSetConstants(services, userData);
    // Built from the world transform alone, without the view, because the aircraft shader's light
    // direction is fixed in world space.
    const matrix4 normals = normalMatrix(services->getVideoDriver()->getTransform(ETS_WORLD));
    services->setVertexShaderConstant("uNMatrix", normals.pointer(), 16);
}

void OGLES2TerrainCB::OnSetMaterial(const irr::video::SMaterial& material) {
    thickness_ = material.Thickness > 0.0f ? material.Thickness : 1.0f;
}

void OGLES2TerrainCB::OnSetConstants(irr::video::IMaterialRendererServices* services, irr::s32) {
    const float altitude = source_.altitude ? source_.altitude() : 0.0f;
    const float radius = source_.radius ? source_.radius() : 10000.0f;
    irr::video::IVideoDriver* driver = services->getVideoDriver();
    const matrix4& world = driver->getTransform(ETS_WORLD);
    // Kept apart from the full product because the shader measures the fade distance in view
    // space.
    const matrix4 wv = driver->getTransform(ETS_VIEW) * world;
    const matrix4 wvp = driver->getTransform(ETS_PROJECTION) * wv;
    const matrix4 normals = normalMatrix(world);
    services->setVertexShaderConstant("uAltitude", &altitude, 1);
    services->setPixelShaderConstant("uRadius", &radius, 1);
    services->setVertexShaderConstant("uWVPMatrix", wvp.pointer(), 16);
    services->setVertexShaderConstant("uWVMatrix", wv.pointer(), 16);
    services->setVertexShaderConstant("uWMatrix", world.pointer(), 16);
    services->setVertexShaderConstant("uNMatrix", normals.pointer(), 16);
    services->setVertexShaderConstant("uThickness", &thickness_, 1);
}

}  // namespace altivue
